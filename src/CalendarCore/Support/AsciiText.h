#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Text typed into settings and pasted values: the ASCII white space around
// it (space, tab, line breaks, vertical tab, form feed) is not part of it.
// Other bytes, UTF-8 spaces included, are kept as they are.
struct AsciiText {
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    // `text` without ASCII white space at both ends.
    static std::string trimmed(std::string_view text);
};

} // namespace vantrel
