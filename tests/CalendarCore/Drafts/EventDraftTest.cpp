// The event draft: new drafts for a day, drafts from quick entry, editing
// (also across clock changes), all-day switching, normalising, the issues
// that block saving and the reading of typed links. New York is used where
// clocks change: 10 March 2024 skips 02:00-03:00, 3 November 2024 repeats
// 01:00-02:00.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <unordered_set>

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/Links/URLParts.h"
#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "support/QuickEntryTestSupport.h"
#include "support/TestDates.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using quickentrytest::at;
using quickentrytest::local;
using Issue = EventDraft::Issue;

// The zone is fixed in code instead of being read from the machine, because the expected midnights
// and clock changes in these tests hold only for New York. The optional from the zone lookup is
// dereferenced at once, so the tests need a platform that knows this zone.
PlatformCalendar newYork()
{
    return PlatformCalendar("en_US", *PlatformTimeZone::named("America/New_York"), "gregorian");
}

using testsupport::day;

// The values are positional: 60 minutes of length, the timed alert in seconds (-600 is ten minutes
// before the start), the all-day alert in seconds (32400 is nine hours), the fallback calendar,
// and no zone. Expected values such as "cal-1" and -600.0 further down come from here, so a change
// here must be carried there.
EventDraft::Defaults standardDefaults()
{
    return {60, -600.0, 32400.0, std::string("cal-1"), std::nullopt};
}

// The text shows wall-clock times without an offset from UTC, so both passes through 01:30 on 3
// November read the same. Tests that must tell them apart compare seconds instead.
std::string span(const PlatformCalendar& calendar, const EventDraft& draft)
{
    return local(calendar, draft.start) + " -> " + local(calendar, draft.end);
}

// MARK: New drafts

struct NewCase {
    const char* name;
    // The current moment as New York wall-clock time; whether its day equals the requested day
    // decides which starting rule applies.
    const char* now;
    const char* day;
    const char* expected;
};

TEST(EventDraftTest, NewDraftStartsAtTheNextWholeHourTodayAndAtNineElsewhere)
{
    const auto calendar = newYork();
    // On today's date the start is strictly after now: 14:00 gives 15:00, not 14:00. At 23:40 the
    // next whole hour is midnight, so the draft leaves the requested day. At 01:30 on 10 March the
    // next whole hour reads 03:00, because 02:00 does not exist. In the last row now is still 9
    // March, so 10 March counts as another day and gets nine o'clock.
    const NewCase cases[] = {
        {"today mid-hour", "2024-03-20 14:20", "2024-03-20", "2024-03-20 15:00 -> 2024-03-20 16:00"},
        {"today on the hour", "2024-03-20 14:00", "2024-03-20", "2024-03-20 15:00 -> 2024-03-20 16:00"},
        {"today late evening", "2024-03-20 23:40", "2024-03-20", "2024-03-21 00:00 -> 2024-03-21 01:00"},
        {"future day", "2024-03-20 14:20", "2024-04-02", "2024-04-02 09:00 -> 2024-04-02 10:00"},
        {"past day", "2024-03-20 14:20", "2023-12-31", "2023-12-31 09:00 -> 2023-12-31 10:00"},
        {"before the skipped hour", "2024-03-10 01:30", "2024-03-10", "2024-03-10 03:00 -> 2024-03-10 04:00"},
        {"on the day clocks go forward", "2024-03-09 12:00", "2024-03-10", "2024-03-10 09:00 -> 2024-03-10 10:00"},
    };
    for (const auto& c : cases) {
        const auto draft = EventDraft::newDraft(day(c.day), at(calendar, c.now), calendar, standardDefaults());
        EXPECT_EQ(span(calendar, draft), c.expected) << c.name;
    }
}

TEST(EventDraftTest, NewDraftFieldsComeFromTheDefaults)
{
    const auto calendar = newYork();
    auto draft =
        EventDraft::newDraft(day("2024-03-21"), at(calendar, "2024-03-20 10:00"), calendar, standardDefaults());
    EXPECT_EQ(draft.title, "");
    EXPECT_EQ(draft.calendarIdentifier, "cal-1");
    EXPECT_FALSE(draft.isAllDay);
    EXPECT_EQ(draft.timeZoneIdentifier, "America/New_York"); // the calendar's zone when the defaults name none
    EXPECT_EQ(draft.alertOffset, -600.0);                    // the timed alert, not the all-day one
    EXPECT_FALSE(draft.recurrence || draft.location || draft.url || draft.notes);

    // The timed alert is none while the all-day alert is set, so the draft must end up without an
    // alert instead of borrowing the other value. The 90 minutes come back as 5400 seconds.
    const EventDraft::Defaults zoned(90, std::nullopt, 32400.0, std::nullopt, std::string("Europe/Paris"));
    draft = EventDraft::newDraft(day("2024-03-21"), at(calendar, "2024-03-20 10:00"), calendar, zoned);
    EXPECT_EQ(draft.timeZoneIdentifier, "Europe/Paris");
    EXPECT_EQ(draft.alertOffset, std::nullopt);
    EXPECT_EQ(draft.calendarIdentifier, std::nullopt);
    EXPECT_EQ(draft.duration(), 5400);
}

TEST(EventDraftTest, DefaultsRaiseTheDurationToOneMinute)
{
    // The smallest 64-bit value shows that the raise to one minute has to come before the
    // conversion to seconds: multiplied by 60 it would no longer fit in 64 bits.
    for (std::int64_t minutes : {std::int64_t{0}, std::int64_t{-5}, std::numeric_limits<std::int64_t>::min()}) {
        const EventDraft::Defaults defaults(minutes);
        EXPECT_EQ(defaults.durationMinutes, 1);
        EXPECT_EQ(defaults.duration(), 60);
        const auto calendar = newYork();
        const auto draft =
            EventDraft::newDraft(day("2024-05-01"), at(calendar, "2024-04-01 08:00"), calendar, defaults);
        EXPECT_EQ(draft.duration(), 60);
    }
    const EventDraft::Defaults defaults = standardDefaults();
    // The argument says whether the draft is an all-day one, and so picks between the two default
    // alerts.
    EXPECT_EQ(defaults.alert(false), -600.0);
    EXPECT_EQ(defaults.alert(true), 32400.0);
}

TEST(EventDraftTest, NewDraftInTheRepeatedHourStillStartsAfterNow)
{
    const auto calendar = newYork();
    const Instant firstPass = at(calendar, "2024-11-03 01:30");              // EDT, the first 01:30
    const Instant secondPass = addingSeconds(firstPass, std::int64_t{3600}); // EST, the second 01:30
    // Both instants read 01:30 but need different starts. From the first, 1800 seconds lead to the
    // second 01:00, which looks earlier on the clock than now; from the second they lead to 02:00.
    // Working from clock fields alone could choose the first 01:00, which is already past.
    for (const Instant now : {firstPass, secondPass}) {
        const auto draft = EventDraft::newDraft(day("2024-11-03"), now, calendar, standardDefaults());
        EXPECT_EQ(secondsBetween(now, draft.start), 1800) << local(calendar, now);
        EXPECT_EQ(calendar.components(draft.start)->minute, 0);
    }
}

// MARK: From quick entry

ParsedEvent parsedTimed(const PlatformCalendar& calendar)
{
    ParsedEvent parsed;
    // The spaces around the title are there to show that building a draft does not trim; that is
    // left to normalising. The 45-minute length differs from the default 60, so a draft that
    // ignored the parsed end would be noticed.
    parsed.title = "  Lunch ";
    parsed.start = at(calendar, "2024-03-21 13:00");
    parsed.end = at(calendar, "2024-03-21 13:45");
    parsed.startDay = parsed.endDay = day("2024-03-21");
    parsed.location = "Cafe";
    parsed.calendarHint = "Work";
    return parsed;
}

TEST(EventDraftTest, DraftFromAParseTakesItsValuesAsTheyAre)
{
    const auto calendar = newYork();
    const ParsedEvent parsed = parsedTimed(calendar);
    auto draft = EventDraft::fromParsed(parsed, std::string("work-id"), calendar, standardDefaults());
    EXPECT_EQ(draft.title, "  Lunch ");
    EXPECT_EQ(draft.calendarIdentifier, "work-id");
    EXPECT_EQ(draft.start, parsed.start);
    EXPECT_EQ(draft.end, parsed.end);
    EXPECT_EQ(draft.timeZoneIdentifier, "America/New_York");
    EXPECT_EQ(draft.alertOffset, -600.0); // default timed alert
    EXPECT_EQ(draft.location, "Cafe");
    EXPECT_FALSE(draft.recurrence || draft.url || draft.notes);

    draft = EventDraft::fromParsed(parsed, std::nullopt, calendar, standardDefaults());
    // The parse still carries the hint "Work", yet the default calendar is used. Turning a hint
    // into an identifier is the caller's job, and without an identifier the hint has no effect.
    EXPECT_EQ(draft.calendarIdentifier, "cal-1");

    ParsedEvent withAlert = parsed;
    // The parse holds the alert as a positive number of seconds, while the draft holds a negative
    // offset for a time before the start.
    withAlert.alertOffset = 600;
    EXPECT_EQ(EventDraft::fromParsed(withAlert, std::nullopt, calendar, standardDefaults()).alertOffset, -600.0);
    withAlert.alertOffset = 0;
    const auto atStart = EventDraft::fromParsed(withAlert, std::nullopt, calendar, standardDefaults()).alertOffset;
    ASSERT_TRUE(atStart);
    // Negating a floating-point zero gives -0.0, which compares equal to 0, so an equality check
    // would not notice it. The sign bit does, and it would also be set if the default of -600 had
    // been kept.
    EXPECT_FALSE(std::signbit(*atStart));

    ParsedEvent allDay = parsed;
    allDay.isAllDay = true;
    allDay.start = day("2024-03-21").startOfDay(calendar);
    // The end of an all-day span is exclusive: midnight at the start of 22 March closes an event
    // that covers only 21 March.
    allDay.end = day("2024-03-22").startOfDay(calendar);
    EventDraft::Defaults zoned = standardDefaults();
    // A default zone is set on purpose, to show that an all-day draft stays without a zone even
    // when the defaults name one.
    zoned.timeZoneIdentifier = "Europe/Paris";
    draft = EventDraft::fromParsed(allDay, std::nullopt, calendar, zoned);
    EXPECT_TRUE(draft.isAllDay);
    EXPECT_EQ(draft.timeZoneIdentifier, std::nullopt);
    EXPECT_EQ(draft.alertOffset, 32400.0);
}

TEST(EventDraftTest, ZeroLengthEntryIsSavedAsTyped)
{
    const auto calendar = quickentrytest::londonCalendar();
    const QuickEntryParser parser(calendar, {3600, 300, std::nullopt});
    const auto parsed = parser.parse("Sleep 11pm for 0h", at(calendar, "2024-03-20 10:20"));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->start, parsed->end);
    // The five-minute minimum belongs to setting the end by hand. Neither building from a parse
    // nor normalising may apply it, or an entry typed with no length would be saved longer than it
    // was written.
    const auto draft = EventDraft::fromParsed(*parsed, std::nullopt, calendar, standardDefaults()).normalised(calendar);
    EXPECT_TRUE(draft.issues(calendar).empty());
    EXPECT_EQ(draft.start, draft.end);
    EXPECT_EQ(draft.lastDay(calendar), day("2024-03-20"));
}

TEST(EventDraftTest, CalendarIndexPrefersAnEqualTitleOverAPrefix)
{
    // Both titles begin with "work" and the longer one comes first, so taking the first prefix
    // match would return 0. The equal title has to be looked for across the whole list before
    // prefixes are considered. Outer blanks and letter case do not count.
    const std::vector<std::string> workshopWork = {"Workshop", "Work"};
    EXPECT_EQ(EventDraft::calendarIndex("  work\t", workshopWork), 1u);
    // The text begins both titles and equals neither, so the answer is none and not simply the
    // first of the two.
    EXPECT_EQ(EventDraft::calendarIndex("wo", {"Work", "World"}), std::nullopt);
    // Accents are ignored in the comparison, so plain "cafe" is a prefix of the accented title.
    // Matching starts at the front of a title only, which is why "shop" does not find "Workshop"
    // below.
    EXPECT_EQ(EventDraft::calendarIndex("cafe", {"Home", "Caf\u00e9 club"}), 1u);
    EXPECT_EQ(EventDraft::calendarIndex(" \t ", workshopWork), std::nullopt);
    EXPECT_EQ(EventDraft::calendarIndex("shop", workshopWork), std::nullopt);
}

// MARK: Days and editing

EventDraft timed(const PlatformCalendar& calendar, const char* start, const char* end)
{
    // The end is not checked against the start, so callers can also build reversed or zero-length
    // drafts. The zone is filled in because a timed draft is expected to carry one, and the round
    // trip through all-day compares it. The alert, calendar and recurrence stay unset.
    EventDraft draft;
    draft.title = "Event";
    draft.start = at(calendar, start);
    draft.end = at(calendar, end);
    draft.timeZoneIdentifier = calendar.timeZoneId();
    return draft;
}

// The second day is exclusive: 2024-03-09 with 2024-03-11 covers 9 and 10 March. No zone is set,
// as all-day drafts carry none.
EventDraft allDay(const PlatformCalendar& calendar, const char* first, const char* dayAfterLast)
{
    EventDraft draft;
    draft.title = "Trip";
    draft.start = day(first).startOfDay(calendar);
    draft.end = day(dayAfterLast).startOfDay(calendar);
    draft.isAllDay = true;
    return draft;
}

TEST(EventDraftTest, LastDayIsTheDayOfTheLastSecondButNeverBeforeTheStart)
{
    const auto calendar = newYork();
    EXPECT_EQ(allDay(calendar, "2024-03-09", "2024-03-11").lastDay(calendar), day("2024-03-10"));
    // An end at 00:00 on 10 March has its last second at 23:59:59 on 9 March, so 10 March is not
    // touched; one minute more and it is. For a reversed or empty span the last second would lie
    // before the start, and the start's day is used instead.
    EXPECT_EQ(timed(calendar, "2024-03-09 22:00", "2024-03-10 00:00").lastDay(calendar), day("2024-03-09"));
    EXPECT_EQ(timed(calendar, "2024-03-09 22:00", "2024-03-10 00:01").lastDay(calendar), day("2024-03-10"));
    EXPECT_EQ(timed(calendar, "2024-03-09 22:00", "2024-03-08 10:00").lastDay(calendar), day("2024-03-09"));
    EXPECT_EQ(timed(calendar, "2024-03-09 22:00", "2024-03-09 22:00").lastDay(calendar), day("2024-03-09"));
}

TEST(EventDraftTest, MovingTheStartKeepsTheLengthAcrossAClockChange)
{
    const auto calendar = newYork();
    auto draft = timed(calendar, "2024-03-09 10:00", "2024-03-09 11:30");
    // The length is kept in elapsed seconds, not in clock time. From 01:30, thirty minutes reach
    // the jump to 03:00 and the other sixty reach 04:00. Moving the clock reading along would give
    // 03:00, an event of only thirty minutes.
    draft.moveStart(at(calendar, "2024-03-10 01:30"));
    EXPECT_EQ(span(calendar, draft), "2024-03-10 01:30 -> 2024-03-10 04:00"); // 90 minutes, one hour skipped
    EXPECT_EQ(draft.duration(), 5400);

    auto zeroLength = timed(calendar, "2024-03-09 10:00", "2024-03-09 10:00");
    // Moving must not apply the five-minute minimum: an event without length stays without length.
    zeroLength.moveStart(at(calendar, "2024-03-09 12:00"));
    EXPECT_EQ(zeroLength.start, zeroLength.end);
}

TEST(EventDraftTest, SetEndOnATimedDraftNeverGoesBelowFiveMinutes)
{
    const auto calendar = newYork();
    auto draft = timed(calendar, "2024-03-09 10:00", "2024-03-09 11:00");
    // An end at or before the start is replaced by the start plus 300 seconds; the start itself
    // does not move. Later ends are taken as given, even on another day, as the last step here
    // shows.
    draft.setEnd(draft.start, calendar);
    EXPECT_EQ(draft.duration(), EventDraft::minimumTimedDuration);
    draft.setEnd(at(calendar, "2024-03-09 09:00"), calendar);
    EXPECT_EQ(draft.duration(), 300);
    draft.setEnd(at(calendar, "2024-03-10 04:00"), calendar);
    EXPECT_EQ(span(calendar, draft), "2024-03-09 10:00 -> 2024-03-10 04:00");
}

TEST(EventDraftTest, SetEndOnAnAllDayDraftCoversWholeDays)
{
    const auto calendar = newYork();
    auto draft = allDay(calendar, "2024-03-09", "2024-03-10");
    // The last second before this end lies on 8 March, before the draft begins. The last day is
    // therefore raised to the start day, and the end becomes midnight of 10 March.
    draft.setEnd(day("2024-03-09").startOfDay(calendar), calendar); // exclusive end at the start of the start day
    EXPECT_EQ(draft.end, day("2024-03-10").startOfDay(calendar));
    // An end within a day takes in that whole day, so 15:00 on 10 March becomes midnight of 11
    // March. An end exactly at midnight is not rounded up further: 12 March at 00:00 leaves 11
    // March as the last day.
    draft.setEnd(at(calendar, "2024-03-10 15:00"), calendar);
    EXPECT_EQ(draft.end, day("2024-03-11").startOfDay(calendar));
    EXPECT_EQ(draft.lastDay(calendar), day("2024-03-10"));
    draft.setEnd(day("2024-03-12").startOfDay(calendar), calendar);
    EXPECT_EQ(draft.lastDay(calendar), day("2024-03-11"));
}

TEST(EventDraftTest, SetLastDayIsNeverBeforeTheStartDay)
{
    const auto calendar = newYork();
    auto draft = timed(calendar, "2024-03-09 10:00", "2024-03-09 11:00");
    // The requested day is raised to 9 March, the start day. The end then becomes the midnight
    // that follows the last day, so on a timed draft the earlier 11:00 is replaced.
    draft.setLastDay(day("2024-03-01"), calendar);
    EXPECT_EQ(draft.end, day("2024-03-10").startOfDay(calendar));
    draft.setLastDay(day("2024-03-10"), calendar);
    EXPECT_EQ(draft.end, day("2024-03-11").startOfDay(calendar));
}

// MARK: All-day switching

TEST(EventDraftTest, AllDayOnAndOffRestoresTheRememberedTimes)
{
    const auto calendar = newYork();
    // Across the skipped hour: 01:00 to 04:00 is two hours of real time.
    for (const auto& [start, end] :
         {std::pair{"2024-03-10 01:00", "2024-03-10 04:00"}, std::pair{"2024-11-03 00:30", "2024-11-03 03:00"},
          std::pair{"2024-06-01 14:00", "2024-06-01 15:00"}}) {
        auto draft = timed(calendar, start, end);
        draft.alertOffset = -600;
        const EventDraft before = draft;
        // The times have to be saved before switching, because turning all-day on overwrites start
        // and end with midnights. The draft does not keep them itself; whoever switches must hold
        // them and hand them back.
        const EventDraft::TimeRange remembered{draft.start, draft.end};

        draft.setAllDay(true, calendar, std::nullopt, 3600, std::nullopt);
        EXPECT_TRUE(draft.isAllDay);
        EXPECT_EQ(draft.timeZoneIdentifier, std::nullopt);
        EXPECT_EQ(draft.start, DayDate::containing(before.start, calendar).startOfDay(calendar));
        // The end of the day is the instant at which the next day begins. Each pair lies within a
        // single day, so the start's day gives both limits.
        EXPECT_EQ(draft.end, DayDate::containing(before.start, calendar).endOfDay(calendar));
        EXPECT_EQ(draft.alertOffset, -600); // left to the composer

        draft.setAllDay(false, calendar, remembered, 3600, std::string("America/New_York"));
        // Full equality also covers the zone, which turning all-day on had cleared and which comes
        // back from the last argument, and the alert, which neither switch touches.
        EXPECT_EQ(draft, before) << start;
    }
}

TEST(EventDraftTest, AllDaySpansOfClockChangeDaysAreTheirRealLength)
{
    const auto calendar = newYork();
    auto spring = timed(calendar, "2024-03-10 09:00", "2024-03-10 10:00");
    spring.setAllDay(true, calendar, std::nullopt, 3600, std::nullopt);
    // The length is measured between two real midnights. Adding 24 hours would overshoot to 01:00
    // on 11 March in spring and stop short at 23:00 on 3 November in autumn.
    EXPECT_EQ(spring.duration(), 23 * 3600);
    auto autumn = timed(calendar, "2024-11-03 09:00", "2024-11-03 10:00");
    autumn.setAllDay(true, calendar, std::nullopt, 3600, std::nullopt);
    EXPECT_EQ(autumn.duration(), 25 * 3600);
    EXPECT_EQ(autumn.lastDay(calendar), day("2024-11-03"));
}

TEST(EventDraftTest, AllDayOnCoversEveryDayTheTimesTouch)
{
    const auto calendar = newYork();
    // The end lies past midnight, so 10 March is covered as well although the event began the
    // evening before. The exclusive end is therefore midnight of 11 March.
    auto draft = timed(calendar, "2024-03-09 22:00", "2024-03-10 02:00");
    draft.setAllDay(true, calendar, std::nullopt, 3600, std::nullopt);
    EXPECT_EQ(draft.start, day("2024-03-09").startOfDay(calendar));
    EXPECT_EQ(draft.end, day("2024-03-11").startOfDay(calendar));
}

TEST(EventDraftTest, AllDayOffWithoutUsableTimesStartsAtNine)
{
    const auto calendar = newYork();
    struct Case {
        const char* name;
        std::optional<EventDraft::TimeRange> restoring;
        double duration;
        const char* expected;
    };
    // Remembered times are used only if they fall on the draft's own day and have a length. The
    // pair on 12 March fails the first condition and the empty pair at 14:00 fails the second.
    // Both cases fall back to nine o'clock plus the given duration, so 5400 seconds end at 10:30.
    const Instant otherDay = at(calendar, "2024-03-12 14:00");
    const Instant sameDay = at(calendar, "2024-03-10 14:00");
    // Durations under five minutes are raised to five, so 60 seconds end at 09:05. NaN needs its
    // own care, because a plain less-than comparison with it is false and would let it through
    // into the end time.
    const Case cases[] = {
        {"nothing remembered", std::nullopt, 3600, "2024-03-10 09:00 -> 2024-03-10 10:00"},
        {"remembered on another day", EventDraft::TimeRange{otherDay, addingSeconds(otherDay, std::int64_t{60})}, 5400,
         "2024-03-10 09:00 -> 2024-03-10 10:30"},
        {"remembered pair without length", EventDraft::TimeRange{sameDay, sameDay}, 3600,
         "2024-03-10 09:00 -> 2024-03-10 10:00"},
        {"short duration", std::nullopt, 60, "2024-03-10 09:00 -> 2024-03-10 09:05"},
        {"no duration", std::nullopt, std::nan(""), "2024-03-10 09:00 -> 2024-03-10 09:05"},
    };
    for (const auto& c : cases) {
        auto draft = allDay(calendar, "2024-03-10", "2024-03-11");
        draft.setAllDay(false, calendar, c.restoring, c.duration, std::nullopt);
        EXPECT_FALSE(draft.isAllDay) << c.name;
        EXPECT_EQ(draft.timeZoneIdentifier, "America/New_York") << c.name;
        EXPECT_EQ(span(calendar, draft), c.expected) << c.name;
    }
}

TEST(EventDraftTest, AllDayToTheSameStateChangesNothing)
{
    const auto calendar = newYork();
    auto draft = timed(calendar, "2024-03-10 14:00", "2024-03-10 15:00");
    const EventDraft before = draft;
    // The empty range, the 60 seconds and the other zone would each alter the draft if they were
    // applied. The draft is already timed, so none of them may be used.
    draft.setAllDay(false, calendar, EventDraft::TimeRange{draft.end, draft.end}, 60, std::string("UTC"));
    EXPECT_EQ(draft, before);
}

// MARK: Normalising and issues

TEST(EventDraftTest, NormalisedTrimsTextsAndAlignsAllDaySpans)
{
    const auto calendar = newYork();
    EventDraft draft = allDay(calendar, "2024-03-10", "2024-03-11");
    // The no-break space and the line separator in the notes check that trimming knows Unicode
    // whitespace, not just ASCII blanks. Notes that hold nothing else become none instead of an
    // empty text.
    draft.title = " \u00a0Trip\n";
    draft.start = at(calendar, "2024-03-10 13:00");
    // The end at 13:00 on 12 March goes up to midnight of 13 March so that the day stays covered,
    // while the start goes back to the midnight before it. Rounding the end down would lose a day.
    draft.end = at(calendar, "2024-03-12 13:00");
    draft.timeZoneIdentifier = "Europe/Paris";
    draft.location = "  Lake house  ";
    draft.notes = " \n\t \u2028";
    draft.url = " not trimmed ";
    draft.alertOffset = 32400;
    draft.calendarIdentifier = "cal";
    draft.recurrence = EventDraft::rule(EventDraft::RecurrencePreset::weekly, RecurrenceRule::End::never());
    draft.recurrence->interval = -3;

    const EventDraft saved = draft.normalised(calendar);
    EXPECT_EQ(saved.title, "Trip");
    EXPECT_EQ(saved.location, "Lake house");
    EXPECT_EQ(saved.notes, std::nullopt);
    EXPECT_EQ(saved.url, " not trimmed ");
    EXPECT_EQ(saved.alertOffset, 32400);
    EXPECT_EQ(saved.calendarIdentifier, "cal");
    EXPECT_EQ(saved.start, day("2024-03-10").startOfDay(calendar));
    EXPECT_EQ(saved.end, day("2024-03-13").startOfDay(calendar));
    EXPECT_EQ(saved.timeZoneIdentifier, std::nullopt);
    EXPECT_EQ(saved.recurrence->interval, 1);
    // Normalising an already normalised draft must change nothing, so it can be applied again
    // without shifting the end by another day.
    EXPECT_EQ(saved.normalised(calendar), saved);

    EventDraft plain = timed(calendar, "2024-03-10 13:00", "2024-03-10 14:00");
    // A timed draft without a zone receives the calendar's, the opposite of the all-day case,
    // where a zone is removed. Its start and end stay as they are.
    plain.timeZoneIdentifier = std::nullopt;
    plain.notes = "  keep  ";
    const EventDraft timedSaved = plain.normalised(calendar);
    EXPECT_EQ(timedSaved.timeZoneIdentifier, "America/New_York");
    EXPECT_EQ(timedSaved.start, plain.start);
    EXPECT_EQ(timedSaved.end, plain.end);
    EXPECT_EQ(timedSaved.notes, "keep");
}

RecurrenceRule endingOn(const char* text)
{
    // The last day of the rule is inclusive: a rule ending on the event's own start day is
    // accepted, and one ending the day before is reported.
    return *EventDraft::rule(EventDraft::RecurrencePreset::daily, RecurrenceRule::End::until(day(text)));
}

TEST(EventDraftTest, IssuesComeInDeclarationOrder)
{
    const auto calendar = newYork();
    // This draft has four problems at once: a title of blanks only, an end an hour before the
    // start, a 40th day of the month and a rule that ends the day before the event. Comparing the
    // whole list fixes the order as well as the contents.
    EventDraft draft = timed(calendar, "2024-03-10 13:00", "2024-03-10 12:00");
    draft.title = " \n";
    draft.recurrence = endingOn("2024-03-09");
    draft.recurrence->daysOfTheMonth = {40};
    EXPECT_EQ(draft.issues(calendar), (std::vector<Issue>{Issue::titleMissing, Issue::endBeforeStart,
                                                          Issue::invalidRecurrence, Issue::recurrenceEndsBeforeStart}));
    EXPECT_FALSE(draft.isValid(calendar));

    draft.title = "Named";
    draft.end = draft.start; // a zero-length event is allowed
    draft.recurrence = endingOn("2024-03-10");
    EXPECT_TRUE(draft.issues(calendar).empty());
    EXPECT_TRUE(draft.isValid(calendar));

    draft.recurrence = endingOn("2024-03-09");
    EXPECT_EQ(draft.issues(calendar), std::vector<Issue>{Issue::recurrenceEndsBeforeStart});
    draft.recurrence = endingOn("2024-03-11");
    draft.recurrence->interval = 0; // not a valid rule, but saving raises it to 1
    EXPECT_EQ(draft.issues(calendar), std::vector<Issue>{Issue::invalidRecurrence});
    EXPECT_TRUE(draft.normalised(calendar).isValid(calendar));
    // Normalising raises the interval but does not repair the rest of a rule. The numbered Monday
    // in a daily rule remains, so the issue is still reported after normalising.
    draft.recurrence->daysOfTheWeek = {{Weekday::monday, 2}};
    EXPECT_EQ(draft.normalised(calendar).issues(calendar), std::vector<Issue>{Issue::invalidRecurrence});
}

TEST(EventDraftTest, TimeZoneIsNoneForUnknownIdentifiers)
{
    EventDraft draft;
    // No identifier and an unknown identifier both give none, so the result alone does not tell
    // the two apart.
    EXPECT_EQ(draft.timeZone(), std::nullopt);
    draft.timeZoneIdentifier = "Europe/Paris";
    EXPECT_EQ(draft.timeZone()->identifier(), "Europe/Paris");
    draft.timeZoneIdentifier = "Mars/Olympus";
    EXPECT_EQ(draft.timeZone(), std::nullopt);
}

TEST(EventDraftTest, EqualityAndHashCoverEveryField)
{
    const auto calendar = newYork();
    const EventDraft base = timed(calendar, "2024-03-10 13:00", "2024-03-10 14:00");
    // Each variant differs from the base in one field, so a field left out of the comparison or
    // the hash shows up. A new field needs another variant, and both this count and the expected
    // 12 hashes (eleven variants and the base) must grow with it.
    std::vector<EventDraft> variants(11, base);
    variants[0].title = "Other";
    variants[1].calendarIdentifier = "c";
    variants[2].start = addingSeconds(base.start, std::int64_t{1});
    variants[3].end = addingSeconds(base.end, std::int64_t{1});
    variants[4].isAllDay = true;
    variants[5].timeZoneIdentifier = std::nullopt;
    variants[6].recurrence = endingOn("2024-04-01");
    variants[7].alertOffset = 0;
    // An alert at the start, offset 0, is not the same as having no alert, which is what the base
    // has.
    variants[8].location = "";
    variants[9].url = "https://a.b";
    variants[10].notes = "n";
    std::unordered_set<std::size_t> hashes{std::hash<EventDraft>{}(base)};
    for (const auto& variant : variants) {
        EXPECT_NE(variant, base);
        hashes.insert(std::hash<EventDraft>{}(variant));
    }
    // Hashes of different values may collide in general. The expectation is stricter than hashing
    // promises and applies to these fixed values only.
    EXPECT_EQ(hashes.size(), 12u);
    EXPECT_EQ(std::hash<EventDraft>{}(EventDraft(base)), std::hash<EventDraft>{}(base));
    EXPECT_EQ(std::hash<EventDraft::Defaults>{}(standardDefaults()),
              std::hash<EventDraft::Defaults>{}(standardDefaults()));
}

// MARK: Links

struct URLCase {
    const char* text;
    // None means that the text gives no link; otherwise this is the exact text of the link, with
    // typed letter case kept.
    std::optional<std::string> expected;
};

TEST(EventDraftTest, LinksKeepWhatWasTypedButNeverRunnableSchemes)
{
    const URLCase cases[] = {
        {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
        {"  http://example.com \n", "http://example.com"},
        {"HTTPS://Example.COM/Path", "HTTPS://Example.COM/Path"},
        {"https://user@example.com/x", "https://user@example.com/x"},
        {"example.com/path", "https://example.com/path"},
        {"www.example.com", "https://www.example.com"},
        {"example.com:8080/x", "https://example.com:8080/x"},
        {"192.168.1.10/admin", "https://192.168.1.10/admin"},
        // Any scheme with a host, and mail, phone and text addresses, as typed.
        {"mailto:name@example.com", "mailto:name@example.com"},
        {"MAILTO:team@example.com?subject=Hi", "MAILTO:team@example.com?subject=Hi"},
        {"tel:+1-555-0100", "tel:+1-555-0100"},
        {"tel:+441234567", "tel:+441234567"},
        {"sms:5550100", "sms:5550100"},
        {"ftp://example.com/file", "ftp://example.com/file"},
        {"ftp://files.example.com", "ftp://files.example.com"},
        {"zoommtg://zoom.us/join?confno=1", "zoommtg://zoom.us/join?confno=1"},
        {"msteams://teams.microsoft.com/l/meetup-join/x", "msteams://teams.microsoft.com/l/meetup-join/x"},
        // Never schemes that run or embed content or name local files.
        {"file:///etc/passwd", std::nullopt},
        {"file://host/share/x", std::nullopt},
        {"javascript:alert(document.cookie)", std::nullopt},
        {"JavaScript://example.com/%0Aalert(1)", std::nullopt},
        {"data:text/html,<b>x</b>", std::nullopt},
        {"data://example.com/x", std::nullopt},
        {"vbscript:msgbox(1)", std::nullopt},
        // Without a host, only the three address schemes.
        {"ftp:example", std::nullopt},
        {"news:comp.lang", std::nullopt},
        {"urn:isbn:0451450523", std::nullopt},
        // A mail address without a scheme is not a host.
        {"name@example.com", std::nullopt},
        // Not a host name.
        {"localhost:3000", std::nullopt},
        {".example.com", std::nullopt},
        {"example.com.", std::nullopt},
        {"exam ple.com", std::nullopt},
        {"example.com\u00a0/x", std::nullopt},
        {"https://", std::nullopt},
        {"https:///path", std::nullopt},
        {"http//example.com", "https://http//example.com"},
        {"b\u00fccher.de", std::nullopt},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventDraft::urlFromText(c.text), c.expected) << c.text;
        const bool blank = std::string_view(c.text).find_first_not_of(" \t\n") == std::string_view::npos;
        // Blank text is acceptable although it gives no link, since leaving the link out is not a
        // mistake. This is how callers tell nothing typed from something unusable, as the link
        // itself is none in both cases.
        EXPECT_EQ(EventDraft::isAcceptableURLText(c.text), blank || c.expected.has_value()) << c.text;
    }
}

TEST(EventDraftTest, RandomLinkTextNeverGivesARunnableOrHostlessLink)
{
    // Joining fragments of links gives texts that are nearly valid far more often than random
    // bytes would. The list includes a byte that is not valid UTF-8 and a NUL, which is built with
    // a length because a plain literal would end before it.
    const std::vector<std::string> pieces = {
        "http", "https", "://", ":",          "/",    "//",   ".",   "example", "com",  "@",      "user",
        "?",    "#",     "%",   "%20",        " ",    "\t",   "\n",  "\u00e9",  "\xff", "mailto", "8080",
        "[",    "]",     "::1", "javascript", "data", "file", "tel", "ftp",     "-",    "\\",     std::string(1, '\0')};
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    // Changing the pieces or their order changes the whole sequence.
    std::mt19937 random(20240320);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Zero to seven pieces are joined; zero gives the empty text, which exercises the blank
        // rule below.
        const int count = static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        const auto url = EventDraft::urlFromText(text);
        if (url) {
            // The returned link is parsed again, so the checks apply to what would be opened,
            // including any scheme put in front, and not to the typed text.
            const auto parts = URLParts::parse(*url);
            ASSERT_TRUE(parts) << text;
            const std::string scheme = parts->lowerScheme();
            EXPECT_TRUE(scheme != "javascript" && scheme != "data" && scheme != "file" && scheme != "vbscript") << text;
            const bool hasHost = parts->host && !parts->host->empty();
            EXPECT_TRUE(hasHost || scheme == "mailto" || scheme == "tel" || scheme == "sms") << text;
        }
        const bool blank = text.find_first_not_of(" \t\n") == std::string::npos;
        EXPECT_EQ(EventDraft::isAcceptableURLText(text), url.has_value() || blank) << text;
    }
}

// Editing, normalising and labelling never misbehave on far-off or odd
// values: every result stays ordered where the operation promises it.
TEST(EventDraftTest, RandomEditsKeepTheirPromises)
{
    const auto calendar = newYork();
    std::mt19937_64 random(7);
    // The two 64-bit extremes make careless additions or subtractions of a length overflow; the
    // other values are milliseconds far from or near to the present.
    const std::int64_t limits[] = {std::numeric_limits<std::int64_t>::min(),
                                   -62'000'000'000'000,
                                   -1,
                                   0,
                                   1'700'000'000'000,
                                   2'000'000'000'000,
                                   45'000'000'000'000,
                                   std::numeric_limits<std::int64_t>::max()};
    // About one call in four returns a limit value. The others lie between 1.6 and 1.8 trillion
    // milliseconds, roughly late 2020 to early 2027. The random part is cast to a signed type
    // before the subtraction, which keeps the arithmetic signed.
    auto instant = [&] {
        if (random() % 4 == 0)
            return instantFromMilliseconds(limits[random() % std::size(limits)]);
        return instantFromMilliseconds(1'700'000'000'000 + static_cast<std::int64_t>(random() % 200'000'000'000) -
                                       100'000'000'000);
    };
    // These serve both as durations for switching and as factors for alert labels. NaN, the
    // infinities and 1e300 cannot be converted to a 64-bit integer, so the code under test has to
    // handle them before any such conversion.
    const double odd[] = {std::nan(""),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          1e300,
                          -1e300,
                          0,
                          59.5,
                          3600};
    for (int round = 0; round < 2000; ++round) {
        EventDraft draft;
        draft.title = "x";
        draft.start = instant();
        draft.end = instant();
        draft.isAllDay = random() % 2 == 0;
        // Five of the six outcomes apply one edit; the sixth leaves the draft alone, so raw and
        // possibly reversed times reach normalising directly.
        switch (random() % 6) {
        case 0:
            draft.moveStart(instant());
            break;
        case 1:
            draft.setEnd(instant(), calendar);
            if (!draft.isAllDay) { // after the start, unless the start is the end of time
                // The minimum length needs 300,000 milliseconds after the start. Closer than that
                // to the largest instant there is no room for it, and the end is allowed not to
                // lie after the start.
                EXPECT_TRUE(draft.end > draft.start ||
                            millisecondsSince1970(draft.start) > std::numeric_limits<std::int64_t>::max() - 300'000);
            }
            break;
        case 2:
            // Julian day numbers from 0 to 2,999,999 run from 4713 BC to about the year 3501, so
            // the requested day is often far before or after the start.
            draft.setLastDay(DayDate::fromJulianDay(static_cast<std::int64_t>(random() % 3'000'000)), calendar);
            break;
        case 3:
            // The two instants of the remembered pair are drawn separately, so it may be reversed,
            // empty or on another day, which are the cases where the fallback to nine o'clock
            // matters.
            draft.setAllDay(!draft.isAllDay, calendar, EventDraft::TimeRange{instant(), instant()},
                            odd[random() % std::size(odd)], std::nullopt);
            break;
        case 4:
            // The full 64-bit value is used as minutes. About half the draws are negative and are
            // raised to one minute; most of the others would overflow if multiplied by 60 without
            // a check.
            draft =
                EventDraft::newDraft(DayDate::fromJulianDay(static_cast<std::int64_t>(random() % 3'000'000)), instant(),
                                     calendar, EventDraft::Defaults(static_cast<std::int64_t>(random())));
            break;
        default:
            break;
        }
        const EventDraft saved = draft.normalised(calendar);
        // What is promised is the order of days, not of instants: a timed draft may keep an end
        // before its start, which is reported as an issue, and its last day then counts as the
        // start day. The issue list and the alert label that follow only have to return, so their
        // results are dropped.
        EXPECT_GE(saved.lastDay(calendar), saved.startDay(calendar));
        (void)saved.issues(calendar);
        (void)EventDraft::alertLabel(odd[random() % std::size(odd)] * static_cast<double>(random() % 1000),
                                     random() % 2);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
