// The rule walker gives, for any window, the instances libical's iterator
// gives walking the rule from DTSTART (what EDS's own expander gives), though
// it starts its walk near the window: rules by the second, minute and hour,
// with intervals and BYSECOND, BYMINUTE or BYHOUR lists, and daily and weekly
// rules at times of their own, started days before windows that begin on the
// hour, half a minute before it and at odd seconds; in UTC, in
// America/New_York across its change to summer time, in Asia/Kolkata (a half
// hour from UTC) and floating (the calendar's zone). Plain rules are checked
// against stepping from the start by the interval too.
#include "EventService/Eds/EdsRuleWalker.h"

#include "EventService/Eds/EdsGlib.h"
#include "support/EdsTestSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

struct WalkCase {
    const char* name;
    const char* rule;
    // "UTC", "floating" or a TZID.
    const char* zone;
    // DTSTART and the window's start, on the wall clock of the zone.
    const char* start;
    const char* from;
    int windowMinutes;
    // DTEND - DTSTART.
    int lengthSeconds = 0;
    // The instances are the start moved on by whole intervals on the wall
    // clock, not libical's walk from the start (see below).
    bool onTheWallClock = false;
};

void PrintTo(const WalkCase& walk, std::ostream* out)
{
    *out << walk.name;
}

eds::ReadContext context()
{
    return {"test", edsTestCalendar(), {}, [](const char* tzid) { return eds::builtinZone(tzid); }};
}

// The zone a case's wall-clock times are read in (the calendar's for floating).
icaltimezone* zoneOf(const std::string& zone)
{
    if (zone == "UTC")
        return icaltimezone_get_utc_timezone();
    if (zone == "floating")
        return eds::builtinZone(edsTestCalendar().timeZone().identifier());
    return eds::builtinZone(zone);
}

std::int64_t secondsOf(icaltimetype time, icaltimezone* zone)
{
    return static_cast<std::int64_t>(icaltime_as_timet_with_zone(time, zone));
}

icaltimetype wallTime(const std::string& text, icaltimezone* zone)
{
    icaltimetype time = icaltime_from_string(text.c_str());
    time.zone = zone;
    return time;
}

std::string wallText(std::int64_t seconds, icaltimezone* zone)
{
    return icaltime_as_ical_string(icaltime_from_timet_with_zone(static_cast<time_t>(seconds), 0, zone));
}

std::string masterText(const WalkCase& walk, icaltimezone* zone)
{
    const std::string zone_(walk.zone);
    const auto property = [&](const char* name, const std::string& wall) {
        if (zone_ == "UTC")
            return std::string(name) + ":" + wall + "Z\r\n";
        if (zone_ == "floating")
            return std::string(name) + ":" + wall + "\r\n";
        return std::string(name) + ";TZID=" + zone_ + ":" + wall + "\r\n";
    };
    icaltimetype end = wallTime(walk.start, zone);
    icaltime_adjust(&end, 0, 0, 0, walk.lengthSeconds);
    char endText[32];
    std::snprintf(endText, sizeof endText, "%04d%02d%02dT%02d%02d%02d", end.year, end.month, end.day, end.hour,
                  end.minute, end.second);
    return "BEGIN:VEVENT\r\nUID:walked\r\nSUMMARY:Walked\r\n" + property("DTSTART", walk.start) +
           property("DTEND", endText) + "RRULE:" + walk.rule + "\r\nEND:VEVENT\r\n";
}

// The starts of the instances overlapping [from, to), by libical's iterator
// walked from DTSTART to the window's end, DTSTART included: what EDS gives.
std::vector<std::int64_t> walkedFromStart(const WalkCase& walk, icaltimezone* zone, std::int64_t from, std::int64_t to)
{
    const icaltimetype start = wallTime(walk.start, zone);
    const std::int64_t startSeconds = secondsOf(start, zone);
    const auto overlaps = [&](std::int64_t at) { return at < to && (at + walk.lengthSeconds > from || at >= from); };
    std::vector<std::int64_t> result;
    if (overlaps(startSeconds))
        result.push_back(startSeconds);
    icalrecur_iterator* iterator = icalrecur_iterator_new(icalrecurrencetype_from_string(walk.rule), start);
    EXPECT_NE(iterator, nullptr);
    if (iterator == nullptr)
        return result;
    for (std::size_t steps = 0;; ++steps) {
        if (steps == 5'000'000) {
            ADD_FAILURE() << "the reference walk does not reach the window's end";
            break;
        }
        const icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next))
            break;
        const std::int64_t at = secondsOf(next, zone);
        if (at >= to)
            break;
        if (at != startSeconds && overlaps(at))
            result.push_back(at);
    }
    icalrecur_iterator_free(iterator);
    return result;
}

// The period in seconds of a rule of only FREQ and INTERVAL, to check the
// walk against adding the interval to the start.
std::optional<std::int64_t> plainPeriod(const WalkCase& walk)
{
    const icalrecurrencetype rule = icalrecurrencetype_from_string(walk.rule);
    if (eds::isSet(rule.by_second) || eds::isSet(rule.by_minute) || eds::isSet(rule.by_hour) ||
        eds::isSet(rule.by_day) || eds::isSet(rule.by_month_day))
        return std::nullopt;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        return rule.interval;
    case ICAL_MINUTELY_RECURRENCE:
        return 60 * rule.interval;
    case ICAL_HOURLY_RECURRENCE:
        return 3600 * rule.interval;
    default:
        return std::nullopt;
    }
}

// The start moved on by whole periods on the wall clock of the zone.
std::vector<std::int64_t> steppedFromStart(const WalkCase& walk, icaltimezone* zone, std::int64_t period,
                                           std::int64_t from, std::int64_t to)
{
    std::vector<std::int64_t> result;
    const icaltimetype start = wallTime(walk.start, zone);
    for (std::int64_t periods = 0;; ++periods) {
        icaltimetype next = start;
        const std::int64_t seconds = periods * period;
        icaltime_adjust(&next, static_cast<int>(seconds / 86'400), 0, 0, static_cast<int>(seconds % 86'400));
        const std::int64_t at = secondsOf(next, zone);
        if (at >= to)
            break;
        if (at + walk.lengthSeconds > from || at >= from)
            result.push_back(at);
    }
    return result;
}

std::string listed(const std::vector<std::int64_t>& starts, icaltimezone* zone)
{
    std::string text;
    for (std::size_t i = 0; i < starts.size() && i < 6; ++i)
        text += wallText(starts[i], zone) + " ";
    if (starts.size() > 6)
        text += "... " + wallText(starts.back(), zone);
    return text + " (" + std::to_string(starts.size()) + ")";
}

// The walker's instances of a case against the reference walk (and the plain
// stepping where it applies).
void expectWalkedAsFromStart(const WalkCase& walk, bool someInWindow = true)
{
    icaltimezone* zone = zoneOf(walk.zone);
    ASSERT_NE(zone, nullptr) << walk.zone;
    const std::string text = masterText(walk, zone);
    SCOPED_TRACE(text);
    eds::NativeComponent master(icalparser_parse_string(text.c_str()));
    ASSERT_TRUE(master);
    const auto walker = eds::RuleWalker::make(master.get(), context());
    ASSERT_TRUE(walker.has_value());

    const std::int64_t from = secondsOf(wallTime(walk.from, zone), zone);
    const std::int64_t to = from + 60 * std::int64_t{walk.windowMinutes};
    const auto instant = [](std::int64_t seconds) { return Instant(std::chrono::seconds(seconds)); };
    const auto walked = walker->instances(instant(from), instant(to), 1'000'000);
    EXPECT_FALSE(walked.cut);
    std::vector<std::int64_t> starts;
    for (const auto& [start, end] : walked.instances) {
        starts.push_back(secondsOf(start, zone));
        EXPECT_EQ(secondsOf(end, zone) - starts.back(), walk.lengthSeconds) << wallText(starts.back(), zone);
    }

    const auto period = plainPeriod(walk);
    const auto reference = walk.onTheWallClock && period ? steppedFromStart(walk, zone, *period, from, to)
                                                         : walkedFromStart(walk, zone, from, to);
    if (someInWindow) {
        EXPECT_FALSE(reference.empty());
    }
    EXPECT_EQ(starts, reference) << "walker:    " << listed(starts, zone) << "\nreference: " << listed(reference, zone);
    // Where the clocks never change the two agree.
    const std::string zoneName(walk.zone);
    if (period && !walk.onTheWallClock && (zoneName == "UTC" || zoneName == "Asia/Kolkata")) {
        EXPECT_EQ(reference, steppedFromStart(walk, zone, *period, from, to));
    }
}

class EdsRuleWalkerTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(EdsRuleWalkerTest, GivesTheInstancesOfAWalkFromTheStart)
{
    expectWalkedAsFromStart(GetParam());
}

// clang-format off
const WalkCase walkCases[] = {
    // The first hour of a window after the start's hour of the day is kept.
    {"MinutelyUtcAt2300", "FREQ=MINUTELY", "UTC", "20260301T233000", "20260305T230000", 120},
    {"MinutelyUtcBefore2300", "FREQ=MINUTELY", "UTC", "20260301T235900", "20260305T225930", 120},
    {"MinutelyUtcMorning", "FREQ=MINUTELY", "UTC", "20260301T090000", "20260305T050000", 120},
    {"MinutelyUtcOddSecond", "FREQ=MINUTELY", "UTC", "20260301T234500", "20260305T151723", 90},
    {"MinutelyUtcLasting", "FREQ=MINUTELY", "UTC", "20260301T233000", "20260305T230000", 60, 600},
    {"MinutelyFrom2300", "FREQ=MINUTELY", "UTC", "20260301T000000", "20260305T230000", 120},
    {"Minutely15UtcAt2300", "FREQ=MINUTELY;INTERVAL=15", "UTC", "20260301T231000", "20260305T230000", 180},
    {"Minutely15UtcBefore2300", "FREQ=MINUTELY;INTERVAL=15", "UTC", "20260301T200000", "20260305T225930", 180},
    {"Minutely7Utc", "FREQ=MINUTELY;INTERVAL=7", "UTC", "20260301T110000", "20260305T095930", 180},
    {"HourlyUtc", "FREQ=HOURLY", "UTC", "20260301T234500", "20260305T230000", 600},
    {"Hourly5Utc", "FREQ=HOURLY;INTERVAL=5", "UTC", "20260301T021500", "20260307T130000", 24 * 60},
    {"HourlyUtcLasting", "FREQ=HOURLY;INTERVAL=2", "UTC", "20260301T223000", "20260305T230000", 600, 5400},
    {"SecondlyUtc", "FREQ=SECONDLY;INTERVAL=7", "UTC", "20260304T213000", "20260305T073751", 10},
    {"MinutelyBySecondUtc", "FREQ=MINUTELY;BYSECOND=0,30", "UTC", "20260301T223000", "20260305T185930", 30},
    {"HourlyByMinuteUtc", "FREQ=HOURLY;BYMINUTE=0,20,40", "UTC", "20260301T234000", "20260305T225930", 300},
    {"MinutelyByHourUtc", "FREQ=MINUTELY;INTERVAL=10;BYHOUR=9,23", "UTC", "20260301T233000", "20260305T225930", 24 * 60},
    {"HourlyByMinuteSecondUtc", "FREQ=HOURLY;BYMINUTE=15;BYSECOND=10", "UTC", "20260301T230000", "20260305T035930", 600},
    {"DailyByHourUtc", "FREQ=DAILY;BYHOUR=9,23", "UTC", "20260301T230000", "20260305T225930", 3 * 24 * 60},
    {"Daily2ByHourMinuteUtc", "FREQ=DAILY;INTERVAL=2;BYHOUR=9,23;BYMINUTE=0,30", "UTC", "20260301T233000",
     "20260305T225930", 3 * 24 * 60},
    {"WeeklyByHourUtc", "FREQ=WEEKLY;BYDAY=MO,TH;BYHOUR=8,23", "UTC", "20260302T230000", "20260319T225930",
     7 * 24 * 60},
    {"MonthlyByHourUtc", "FREQ=MONTHLY;BYHOUR=10,23", "UTC", "20260105T230000", "20260405T225930", 3 * 24 * 60},
    {"MonthlyByHourNewYork", "FREQ=MONTHLY;BYMONTHDAY=9;BYHOUR=1,23", "America/New_York", "20250109T230000",
     "20260309T005930", 24 * 60},
    {"YearlyByHourUtc", "FREQ=YEARLY;BYMONTH=3;BYDAY=MO;BYHOUR=9,23", "UTC", "20200302T230000", "20260309T225930",
     24 * 60},
    // New York moves to summer time on 8 March 2026 at 2:00.
    {"MinutelyNewYorkAt2300", "FREQ=MINUTELY", "America/New_York", "20260301T233000", "20260307T230000", 180},
    {"MinutelyNewYorkAcrossChange", "FREQ=MINUTELY;INTERVAL=15", "America/New_York", "20260301T231500",
     "20260307T225930", 8 * 60},
    {"HourlyNewYorkAcrossChange", "FREQ=HOURLY", "America/New_York", "20260301T234500", "20260307T230000", 8 * 60},
    // libical's own walk over the change to summer time moves later
    // instances of such a rule an hour on (22:00, 1:00, 5:00, 8:00): the
    // walker keeps them in step with the start.
    {"HourlyNewYorkAfterChange", "FREQ=HOURLY;INTERVAL=3", "America/New_York", "20260301T220000",
     "20260309T225930", 12 * 60, 0, true},
    {"HourlyByMinuteNewYork", "FREQ=HOURLY;BYMINUTE=0,30", "America/New_York", "20260301T233000",
     "20260308T005930", 6 * 60},
    {"DailyByHourNewYork", "FREQ=DAILY;BYHOUR=1,2,3,23", "America/New_York", "20260301T230000", "20260307T225930",
     2 * 24 * 60},
    {"MinutelyKolkataAt2300", "FREQ=MINUTELY", "Asia/Kolkata", "20260301T233000", "20260305T230000", 120},
    {"MinutelyKolkataBefore2300", "FREQ=MINUTELY;INTERVAL=15", "Asia/Kolkata", "20260301T061500",
     "20260307T225930", 180},
    {"HourlyKolkata", "FREQ=HOURLY;INTERVAL=2", "Asia/Kolkata", "20260301T233000", "20260305T230000", 12 * 60},
    {"MinutelyFloating", "FREQ=MINUTELY;INTERVAL=15", "floating", "20260301T234500", "20260305T230000", 180},
    {"HourlyFloatingAcrossChange", "FREQ=HOURLY", "floating", "20260322T233000", "20260328T225930", 8 * 60},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rules, EdsRuleWalkerTest, ::testing::ValuesIn(walkCases),
                         [](const ::testing::TestParamInfo<WalkCase>& test) { return std::string(test.param.name); });

// Seeded random series and windows against the walk from the start.
TEST(EdsRuleWalkerRandomTest, RandomSeriesGiveTheInstancesOfAWalkFromTheStart)
{
    std::mt19937 random(20261218);
    const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    const char* const zones[] = {"UTC", "America/New_York", "Asia/Kolkata", "floating", "Australia/Lord_Howe"};
    const char* const rules[] = {"FREQ=SECONDLY;INTERVAL=",
                                 "FREQ=MINUTELY;INTERVAL=",
                                 "FREQ=HOURLY;INTERVAL=",
                                 "FREQ=MINUTELY;BYSECOND=0,15,45;INTERVAL=",
                                 "FREQ=HOURLY;BYMINUTE=5,35;INTERVAL=",
                                 "FREQ=MINUTELY;BYHOUR=0,1,2,3,22,23;INTERVAL=",
                                 "FREQ=HOURLY;BYDAY=MO,SA,SU;INTERVAL=",
                                 "FREQ=DAILY;BYHOUR=2,23;BYMINUTE=30;INTERVAL=",
                                 "FREQ=WEEKLY;BYDAY=SU,WE;BYHOUR=1,22;INTERVAL="};
    const int intervals[] = {1, 1, 2, 3, 5, 7, 15, 25};
    for (int i = 0; i < 100; ++i) {
        const int shape = pick(9);
        // libical's walk of a rule by the minute or hour that leaves out
        // hours or days restarts its count of intervals after a gap: such
        // rules repeat every minute or hour here.
        const std::string rule = rules[shape] + std::to_string(shape == 5 || shape == 6 ? 1 : intervals[pick(8)]);
        const std::string zone = zones[pick(5)];
        char start[32], from[32];
        // Windows in the first three weeks of March (New York and Lord Howe
        // change their clocks in them), a series by the second starting at
        // most a day before.
        const int fromDay = 12 + pick(16);
        const int startDay = shape == 0 ? fromDay - 1 : 9 + pick(fromDay - 9);
        std::snprintf(start, sizeof start, "202603%02dT%02d%02d%02d", startDay, pick(24), pick(60), pick(4) * 15);
        const int fromMinute = pick(60), fromSecond = pick(3) == 0 ? 0 : pick(60);
        std::snprintf(from, sizeof from, "202603%02dT%02d%02d%02d", fromDay, pick(24), fromMinute, fromSecond);
        static const int lengths[] = {0, 0, 1, 59, 600, 3600, 5400};
        const std::string name = "random " + std::to_string(i);
        const WalkCase walk{name.c_str(),    rule.c_str(), zone.c_str(),
                            start,           from,         shape == 0 ? 5 + pick(30) : 30 + pick(12 * 60),
                            lengths[pick(7)]};
        SCOPED_TRACE(name + ": " + rule + " in " + zone + " from " + start + ", window from " + from);
        expectWalkedAsFromStart(walk, false);
        if (HasFatalFailure())
            return;
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
