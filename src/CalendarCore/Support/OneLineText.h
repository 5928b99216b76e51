#pragma once

// Text from outside (arguments, settings keys, file names) echoed in a
// message line: the result is one line of valid UTF-8 that shows what was
// given. Control characters (C0, DEL, C1) and the Unicode line and paragraph
// separators are escaped as \n, \r, \t or \uXXXX, a backslash is doubled so
// the escapes stay unambiguous, and each byte that is not part of valid UTF-8
// becomes U+FFFD. Everything else is kept as it is.

#include <string>
#include <string_view>

namespace vantrel {

std::string oneLineText(std::string_view text);

} // namespace vantrel
