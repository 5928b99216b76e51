// The parts of UrlCommand that the command-line program uses: they need no
// Qt, so handing URLs over loads no library of the interface.

#include "Vantrel/App/UrlCommand.h"

#include "CalendarCore/Support/AsciiCase.h"

namespace vantrel {

std::optional<std::string> UrlCommand::schemeOf(std::string_view url)
{
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string scheme;
    for (std::size_t index = 0; index < colon; ++index) {
        const char c = url[index];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && (index == 0 || !other))
            return std::nullopt;
        scheme += asciiLower(c);
    }
    return scheme;
}

std::vector<std::string> UrlCommand::urlArguments(const std::vector<std::string>& arguments)
{
    std::vector<std::string> urls;
    for (const std::string& argument : arguments) {
        if (schemeOf(argument))
            urls.push_back(argument);
    }
    return urls;
}

} // namespace vantrel
