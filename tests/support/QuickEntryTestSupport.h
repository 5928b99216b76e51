#pragma once
// Helpers for the quick-entry tests: their table row, a fixed calendar
// (day-first English locale, London), instants from local wall-clock text, and
// a one-line summary of a parse so that table rows read like the behaviour
// they pin down.

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "CalendarCore/QuickEntry/ParsedEvent.h"
#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "support/TestCaseName.h"

#include <gtest/gtest.h>

namespace vantrel::quickentrytest {

// The `now` most rows are typed at: Wednesday 20 March 2024, 10:20.
inline constexpr const char* wednesday = "2024-03-20 10:20";

// One table row: the line typed, the local time it is typed at, and the
// summary() the parse should give.
struct Row {
    const char* line;
    const char* now;
    const char* expected;
};

inline void PrintTo(const Row& row, std::ostream* os)
{
    *os << '"' << row.line << "\" at " << row.now;
}

// The case name of a row: its index and the line typed.
inline std::string rowName(const testing::TestParamInfo<Row>& row)
{
    return test::indexedCaseName(row.index, row.param.line);
}

inline PlatformCalendar londonCalendar(std::string_view locale = "en_GB")
{
    return PlatformCalendar(locale, *PlatformTimeZone::named("Europe/London"), "gregorian");
}

// "2024-03-20 10:20" or "2024-03-20 10:21:10", local time in the calendar.
inline Instant at(const PlatformCalendar& calendar, std::string_view text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const std::string copy(text);
    std::sscanf(copy.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    return *calendar.instant(y, mo, d, h, mi, s);
}

inline std::string local(const PlatformCalendar& calendar, Instant t)
{
    const auto c = calendar.components(t);
    char buffer[64];
    if (c->second != 0 || c->millisecond != 0)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c->year, c->month, c->day, c->hour,
                      c->minute, c->second, c->millisecond);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", c->year, c->month, c->day, c->hour, c->minute);
    return buffer;
}

inline std::string number(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

// 'title' 2024-03-21 13:00 -> 2024-03-21 13:45 {date,time,end} dur=2700 hint=Work | date'tomorrow' time'1pm'
// All-day entries show their days: 'Trip' all-day 2024-03-12..2024-03-14 {date,end}.
// Fields that are absent are left out. Start/end days that disagree with the
// instants are shown as "!startDay=" / "!endDay=".
inline std::string summary(const PlatformCalendar& calendar, const std::optional<ParsedEvent>& parsed)
{
    if (!parsed)
        return "none";
    const ParsedEvent& p = *parsed;
    std::string out = "'" + p.title + "' ";
    if (p.isAllDay) {
        out += "all-day " + p.startDay.description() + ".." + p.endDay.description();
        if (p.start != p.startDay.startOfDay(calendar))
            out += " !start=" + local(calendar, p.start);
        if (p.end != p.endDay.endOfDay(calendar))
            out += " !end=" + local(calendar, p.end);
    } else {
        out += local(calendar, p.start) + " -> " + local(calendar, p.end);
        if (p.startDay != DayDate::containing(p.start, calendar))
            out += " !startDay=" + p.startDay.description();
        const DayDate lastDay = std::max(DayDate::containing(addingSeconds(p.end, std::int64_t{-1}), calendar),
                                         DayDate::containing(p.start, calendar));
        if (p.endDay != lastDay)
            out += " !endDay=" + p.endDay.description();
    }
    std::string flags;
    auto flag = [&](bool on, const char* name) {
        if (on)
            flags += flags.empty() ? name : std::string(",") + name;
    };
    flag(p.hasExplicitDate, "date");
    flag(p.hasExplicitTime, "time");
    flag(p.hasExplicitEnd, "end");
    out += " {" + flags + "}";
    if (p.duration)
        out += " dur=" + number(*p.duration);
    if (p.calendarHint)
        out += " hint=" + *p.calendarHint;
    if (p.location)
        out += " loc=" + *p.location;
    if (p.alertOffset)
        out += " alert=" + number(*p.alertOffset);
    if (!p.tokens.empty()) {
        out += " |";
        for (const auto& token : p.tokens) {
            out += " " + std::string(rawValue(token.kind)) + "'" + token.text + "'";
        }
    }
    return out;
}

} // namespace vantrel::quickentrytest
