// Keeps the Evolution Data Server store library non-empty until its store lands.
namespace vantrel::eds_detail { int placeholder = 0; }
