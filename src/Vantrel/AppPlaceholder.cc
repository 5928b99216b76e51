namespace vantrel::app_detail { int placeholder = 0; }
