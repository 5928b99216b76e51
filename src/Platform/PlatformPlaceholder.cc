namespace vantrel::platform_detail { int placeholder = 0; }
