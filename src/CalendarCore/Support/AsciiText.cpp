/*
 * Narrows two indexes from both ends until each meets a byte to keep; blank or empty text gives
 * "".
 */
#include "CalendarCore/Support/AsciiText.h"

namespace vantrel {

std::string AsciiText::trimmed(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

} // namespace vantrel
