#pragma once
// Literal, case-sensitive placeholder replacement for text templates.

#include <string>
#include <string_view>

namespace vantrel {

// `text` with every occurrence of `token` replaced by `value`, left to right.
inline std::string replacingAll(std::string_view text, std::string_view token, std::string_view value)
{
    if (token.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(token); at != std::string_view::npos; at = text.find(token, from)) {
        out.append(text, from, at - from);
        out.append(value);
        from = at + token.size();
    }
    out.append(text, from, std::string_view::npos);
    return out;
}

} // namespace vantrel
