// The pure-logic library: calendar model, drafts, recurrence, text
// understanding and planners.
namespace vantrel::core_detail { int placeholder = 0; }
