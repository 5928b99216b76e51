// The English names of an event draft's alert offsets.

#include "CalendarCore/Drafts/EventDraft.h"

#include <cmath>
#include <cstdio>

#include "CalendarCore/Support/Saturating.h"

namespace vantrel {

namespace {

constexpr std::int64_t secondsPerDay = 86'400;
constexpr std::int64_t secondsPerHour = 3'600;

// "<n> <unit>[s] before|after".
std::string countedLabel(std::int64_t n, std::string_view unit, bool before)
{
    std::string text = std::to_string(n);
    text += ' ';
    text += unit;
    if (n != 1)
        text += 's';
    text += before ? " before" : " after";
    return text;
}

std::string timedLabel(double offset)
{
    // Whole seconds, halves away from zero; huge offsets saturate.
    const std::int64_t s = saturatingInt64(std::round(std::fabs(offset)));
    // Anything that rounds to no distance at all is the event's own time.
    if (offset == 0 || s == 0)
        return "At time of event";
    const bool before = offset < 0;
    if (s % secondsPerDay == 0)
        return countedLabel(s / secondsPerDay, "day", before);
    if (s % secondsPerHour != 0)
        return countedLabel(s < 120 ? 1 : s / 60, "minute", before);
    return countedLabel(s / secondsPerHour, "hour", before);
}

std::string allDayLabel(double offset)
{
    // The day and the time of day come from the same whole-second offset, so
    // an offset just short of midnight never reads as "24:00".
    const __int128 s = saturatingInt64(std::round(offset));
    __int128 d = s / secondsPerDay;
    if (d * secondsPerDay > s)
        --d; // towards negative infinity
    const auto r = static_cast<std::int64_t>(s - d * secondsPerDay);
    const auto days = static_cast<std::int64_t>(d); // |d| is far below the int64 limits

    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", static_cast<int>(r / secondsPerHour),
                  static_cast<int>((r % secondsPerHour) / 60));

    std::string head;
    if (days == -7)
        head = "1 week before (";
    else if (days == -1)
        head = "1 day before (";
    else if (days < 0)
        head = std::to_string(-days) + " days before (";
    else if (days == 0)
        head = "On the day (";
    else if (days == 1)
        head = "1 day after (";
    else
        head = std::to_string(days) + " days after (";
    return head + time + ")";
}

} // namespace

std::string EventDraft::alertLabel(std::optional<double> offset, bool isAllDay)
{
    if (!offset)
        return "None";
    return isAllDay ? allDayLabel(*offset) : timedLabel(*offset);
}

} // namespace vantrel
