#include "Vantrel/Panel/Model/ItemClipboard.h"

#include "CalendarCore/Support/AsciiText.h"

#include <vector>

namespace vantrel {

namespace {

// Every line break (CR LF, CR or LF) becomes ", ".
std::string oneLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += ", ";
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string ItemClipboard::text(const DayItem& item, const DateRangeFormatting& formatting, DayDate today)
{
    std::vector<std::string> parts;
    parts.push_back(item.title.empty() ? "Untitled" : item.title);
    std::string when = formatting.shortDateString(item.day, today);
    if (item.isAllDay || item.spansDay)
        when += ", all-day";
    else if (item.isReminder)
        when += " " + formatting.timeString(item.start, false);
    else
        when += " " + formatting.timeRangeString(item.start, item.end);
    parts.push_back(std::move(when));
    if (item.location) {
        const std::string location = AsciiText::trimmed(*item.location);
        if (!location.empty())
            parts.push_back(oneLine(location));
    }
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += ", ";
        text += part;
    }
    return text;
}

} // namespace vantrel
