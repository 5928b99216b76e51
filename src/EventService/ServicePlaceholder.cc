namespace vantrel::service_detail { int placeholder = 0; }
