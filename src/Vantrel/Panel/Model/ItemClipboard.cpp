/*
 * Builds the one-line text of an item from title, time and location, leaving out a location that
 * is blank after trimming.
 */
#include "Vantrel/Panel/Model/ItemClipboard.h"

#include "CalendarCore/Support/UnicodeSpaces.h"

#include <vector>

namespace vantrel {

std::string ItemClipboard::text(const DayItem& item, const DateRangeFormatting& formatting, DayDate today)
{
    std::vector<std::string> parts;
    parts.push_back(item.title.empty() ? "Untitled" : item.title);
    std::string when = formatting.shortDateString(item.day, today);
    // The all-day test comes first, so a reminder without a time of day reads "all-day"; other
    // reminders show their start alone, events their whole range.
    if (item.isAllDay || item.spansDay)
        when += ", all-day";
    else if (item.isReminder)
        when += " " + formatting.timeString(item.start, false);
    else
        when += " " + formatting.timeRangeString(item.start, item.end);
    parts.push_back(std::move(when));
    if (item.location) {
        const std::string_view location = unicode_spaces::trimmedText(*item.location);
        if (!location.empty())
            parts.push_back(unicode_spaces::linesJoined(location, ", "));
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
