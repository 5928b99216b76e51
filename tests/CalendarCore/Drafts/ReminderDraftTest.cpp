// The reminder draft: from quick entry, carried over from an event draft,
// normalising, issues, and the due time on a day (also on days when clocks
// change; New York skips 02:00-03:00 on 10 March 2024 and repeats 01:00-02:00
// on 3 November 2024).

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "CalendarCore/Drafts/ReminderDraft.h"
#include "support/QuickEntryTestSupport.h"
#include "support/TestDates.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using quickentrytest::at;
using quickentrytest::local;
using Issue = ReminderDraft::Issue;
using TimeOfDay = ReminderDraft::TimeOfDay;

// The lookup result is dereferenced at once, so the named zone must exist in the platform's time
// zone data.
PlatformCalendar newYork()
{
    return PlatformCalendar("en_US", *PlatformTimeZone::named("America/New_York"), "gregorian");
}

using testsupport::day;

// Takes the two explicit flags as arguments, so a row can pair a full start with flags saying that
// the day or the time was never typed. endDay is set to the start's day although the end is an
// hour later, so a timed start has to lie before 23:00 for the two to agree.
ParsedEvent parsed(const PlatformCalendar& calendar, const char* start, bool explicitDate, bool explicitTime,
                   bool allDay = false)
{
    ParsedEvent p;
    p.title = " Pay rent ";
    p.start = at(calendar, start);
    p.end = addingSeconds(p.start, std::int64_t{3600});
    p.startDay = p.endDay = DayDate::containing(p.start, calendar);
    p.hasExplicitDate = explicitDate;
    p.hasExplicitTime = explicitTime;
    p.isAllDay = allDay;
    // The whole of startDay replaces the clock time read above, so startDay has to be set first.
    // hasExplicitTime keeps the value passed in.
    if (allDay) {
        p.start = p.startDay.startOfDay(calendar);
        p.end = p.startDay.endOfDay(calendar);
    }
    return p;
}

// The reference day is used only when the parse names neither a day nor a time; one explicit flag
// is enough for the parse's own day to win. A due time needs an explicit time on a parse that is
// not all-day.
TEST(ReminderDraftTest, FromAParseIsDueOnTheNamedDayOrTheReferenceDay)
{
    const auto calendar = newYork();
    const auto reference = day("2024-03-05");
    struct Case {
        const char* name;
        ParsedEvent parse;
        std::optional<DayDate> reference;
        std::optional<DayDate> dueDay;
        std::optional<TimeOfDay> dueTime;
    };
    // With nothing explicit, a parse on 20 March and a reference of 5 March give 5 March; without
    // a reference, 20 March is the fallback. The all-day row sets both flags, so its missing due
    // time can only come from isAllDay.
    const Case cases[] = {
        {"neither date nor time", parsed(calendar, "2024-03-20 11:00", false, false), reference, reference,
         std::nullopt},
        {"neither, no reference", parsed(calendar, "2024-03-20 11:00", false, false), std::nullopt, day("2024-03-20"),
         std::nullopt},
        {"time only", parsed(calendar, "2024-03-20 16:45", false, true), reference, day("2024-03-20"),
         TimeOfDay{16, 45}},
        {"date only", parsed(calendar, "2024-03-22 09:00", true, false), reference, day("2024-03-22"), std::nullopt},
        {"date and time", parsed(calendar, "2024-03-22 07:05", true, true), reference, day("2024-03-22"),
         TimeOfDay{7, 5}},
        {"all-day", parsed(calendar, "2024-03-22 07:05", true, true, true), reference, day("2024-03-22"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto draft = ReminderDraft::fromParsed(c.parse, std::string("list"), c.reference, calendar);
        // The blanks around the title survive here because trimming is left to normalised().
        EXPECT_EQ(draft.title, " Pay rent ") << c.name;
        EXPECT_EQ(draft.listIdentifier, "list") << c.name;
        EXPECT_EQ(draft.dueDay, c.dueDay) << c.name;
        EXPECT_EQ(draft.dueTime, c.dueTime) << c.name;
        EXPECT_EQ(draft.notes, std::nullopt) << c.name;
    }
}

TEST(ReminderDraftTest, CarryingAnEventKeepsTitleNotesAndStart)
{
    const auto calendar = newYork();
    EventDraft event;
    event.title = "Dentist";
    event.notes = "  bring forms ";
    event.start = at(calendar, "2024-03-20 14:30");
    event.end = at(calendar, "2024-03-20 15:30");
    event.location = "Main St";
    event.alertOffset = -600;
    auto reminder = ReminderDraft::carrying(event, std::string("list"), calendar);
    EXPECT_EQ(reminder, (ReminderDraft{"Dentist", "list", day("2024-03-20"), TimeOfDay{14, 30}, "  bring forms "}));

    event.isAllDay = true;
    // An all-day start could be read as 00:00, so the expected due time is none instead of
    // TimeOfDay{0, 0}. The due day is the event's first day, whatever its end.
    event.start = day("2024-03-21").startOfDay(calendar);
    event.end = day("2024-03-23").startOfDay(calendar);
    reminder = ReminderDraft::carrying(event, std::nullopt, calendar);
    EXPECT_EQ(reminder, (ReminderDraft{"Dentist", std::nullopt, day("2024-03-21"), std::nullopt, "  bring forms "}));
}

TEST(ReminderDraftTest, IssuesInOrder)
{
    const auto fresh = ReminderDraft::newDraft(std::nullopt, std::nullopt);
    EXPECT_EQ(fresh, (ReminderDraft{"", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    // Whole vectors are compared, so the order is part of the contract: title, then list, then
    // time.
    EXPECT_EQ(fresh.issues(), (std::vector<Issue>{Issue::titleMissing, Issue::listMissing}));

    // Hours run from 0 to 23 and minutes from 0 to 59, so 24:00 is rejected and not read as the
    // next midnight.
    ReminderDraft draft{"Call", std::string(""), day("2024-03-20"), TimeOfDay{24, 0}, std::nullopt};
    EXPECT_EQ(draft.issues(), std::vector<Issue>{Issue::invalidTime});
    EXPECT_FALSE(draft.isValid());
    draft.dueTime = TimeOfDay{23, 59};
    EXPECT_TRUE(draft.isValid()); // an empty list identifier counts as chosen
    draft.dueTime = TimeOfDay{-1, 0};
    EXPECT_EQ(draft.issues(), std::vector<Issue>{Issue::invalidTime});
    draft.dueTime = TimeOfDay{10, 60};
    EXPECT_EQ(draft.issues(), std::vector<Issue>{Issue::invalidTime});

    draft.dueDay = std::nullopt; // a time without a day is not checked, and saving drops it
    EXPECT_TRUE(draft.issues().empty());
    EXPECT_EQ(draft.normalised().dueTime, std::nullopt);

    // A title of nothing but white space counts as missing even before normalised() has trimmed
    // it.
    draft = {" \n", std::nullopt, day("2024-03-20"), TimeOfDay{99, 99}, std::nullopt};
    EXPECT_EQ(draft.issues(), (std::vector<Issue>{Issue::titleMissing, Issue::listMissing, Issue::invalidTime}));
}

TEST(ReminderDraftTest, NormalisedTrimsTheTitleButNotTheNotes)
{
    const ReminderDraft draft{"\t Water plants\n", std::string("l"), day("2024-03-20"), TimeOfDay{8, 0},
                              std::string("  keep the blanks  ")};
    const auto saved = draft.normalised();
    EXPECT_EQ(saved, (ReminderDraft{"Water plants", std::string("l"), day("2024-03-20"), TimeOfDay{8, 0},
                                    std::string("  keep the blanks  ")}));
    ReminderDraft blank = draft;
    // U+2029 is the Unicode paragraph separator, so a check for ASCII blanks alone would keep
    // these notes instead of turning them into none.
    blank.notes = " \n\u2029\t ";
    EXPECT_EQ(blank.normalised().notes, std::nullopt);
}

TEST(ReminderDraftTest, TimesOfDayOrderAndValidity)
{
    EXPECT_LT((TimeOfDay{9, 59}), (TimeOfDay{10, 0}));
    EXPECT_LT((TimeOfDay{10, 0}), (TimeOfDay{10, 1}));
    EXPECT_TRUE((TimeOfDay{0, 0}).isValid());
    EXPECT_TRUE((TimeOfDay{23, 59}).isValid());
    EXPECT_FALSE((TimeOfDay{24, 0}).isValid());
    EXPECT_FALSE((TimeOfDay{0, -1}).isValid());
    const auto calendar = newYork();
    // Seconds are cut off, not rounded up to 14:31.
    EXPECT_EQ(TimeOfDay::of(at(calendar, "2024-03-20 14:30:59"), calendar), (TimeOfDay{14, 30}));
}

TEST(ReminderDraftTest, DueDateIsTheTimeOnTheDayInTheCalendarsZone)
{
    const auto calendar = newYork();
    ReminderDraft draft{"Call", std::string("l"), std::nullopt, TimeOfDay{9, 15}, std::nullopt};
    // A time without a day gives no due date, while a day without a time, further down, gives the
    // start of that day.
    EXPECT_EQ(draft.dueDate(calendar), std::nullopt);
    draft.dueDay = day("2024-03-20");
    EXPECT_EQ(draft.dueDate(calendar), at(calendar, "2024-03-20 09:15"));
    draft.dueTime = std::nullopt;
    EXPECT_EQ(draft.dueDate(calendar), day("2024-03-20").startOfDay(calendar));
}

TEST(ReminderDraftTest, TimesOnClockChangeDays)
{
    const auto calendar = newYork();
    // A skipped time moves forward by the gap, as every local time does
    // (WallTime.h), so a reminder's time reads as its event's would.
    EXPECT_EQ(local(calendar, (TimeOfDay{2, 30}).date(day("2024-03-10"), calendar)), "2024-03-10 03:30");
    // 03:30 exists on that day and stays put, so 02:30 and 03:30 end up as the same instant.
    EXPECT_EQ(local(calendar, (TimeOfDay{3, 30}).date(day("2024-03-10"), calendar)), "2024-03-10 03:30");
    const PlatformCalendar berlin("en_US", *PlatformTimeZone::named("Europe/Berlin"));
    EXPECT_EQ((TimeOfDay{2, 30}).date(day("2027-03-28"), berlin), *berlin.instant(2027, 3, 28, 2, 30));
    EXPECT_EQ(local(berlin, (TimeOfDay{2, 30}).date(day("2027-03-28"), berlin)), "2027-03-28 03:30");
    // Lord Howe skips half an hour (02:00 -> 02:30).
    const PlatformCalendar lordHowe("en_AU", *PlatformTimeZone::named("Australia/Lord_Howe"));
    // The gap is 30 minutes here, so 02:15 becomes 02:45; adding a fixed hour would give 03:15.
    EXPECT_EQ(local(lordHowe, (TimeOfDay{2, 15}).date(day("2027-10-03"), lordHowe)), "2027-10-03 02:45");
    EXPECT_EQ((TimeOfDay{2, 15}).date(day("2027-10-03"), lordHowe), *lordHowe.instant(2027, 10, 3, 2, 15));
    // A repeated time takes its first occurrence (still on summer time).
    const Instant repeated = (TimeOfDay{1, 30}).date(day("2024-11-03"), calendar);
    EXPECT_EQ(local(calendar, repeated), "2024-11-03 01:30");
    // Both occurrences read as 01:30, so elapsed time has to tell them apart: 5400 seconds is an
    // hour and a half after midnight, and the second occurrence would be at 9000.
    EXPECT_EQ(secondsBetween(day("2024-11-03").startOfDay(calendar), repeated), 5400);
    EXPECT_EQ(
        secondsBetween(day("2024-11-03").startOfDay(calendar), (TimeOfDay{3, 0}).date(day("2024-11-03"), calendar)),
        4 * 3600);

    // A zone whose clocks skipped midnight: the day starts at 01:00.
    const PlatformCalendar saoPaulo("pt_BR", *PlatformTimeZone::named("America/Sao_Paulo"), "gregorian");
    const DayDate skippedMidnight = day("2018-11-04");
    const Instant dayStart = skippedMidnight.startOfDay(saoPaulo);
    EXPECT_EQ(local(saoPaulo, dayStart), "2018-11-04 01:00");
    EXPECT_EQ(local(saoPaulo, (TimeOfDay{0, 30}).date(skippedMidnight, saoPaulo)), "2018-11-04 01:30");
    // Midnight itself is skipped and moves by the one-hour gap to 01:00, so 00:00 and the start of
    // the day agree.
    EXPECT_EQ((TimeOfDay{0, 0}).date(skippedMidnight, saoPaulo), dayStart);
}

// Out-of-range values count as elapsed time from the start of the day: 1 hour and 90 minutes is
// 3600 + 5400 = 9000 seconds, and -2 hours lands on the evening before.
TEST(ReminderDraftTest, InvalidTimesFallBackToHoursAfterTheStartOfTheDay)
{
    const auto calendar = newYork();
    const Instant start = day("2024-03-20").startOfDay(calendar);
    EXPECT_EQ((TimeOfDay{24, 0}).date(day("2024-03-20"), calendar), addingSeconds(start, std::int64_t{24 * 3600}));
    EXPECT_EQ((TimeOfDay{1, 90}).date(day("2024-03-20"), calendar), addingSeconds(start, std::int64_t{9000}));
    EXPECT_EQ((TimeOfDay{-2, 0}).date(day("2024-03-20"), calendar), addingSeconds(start, std::int64_t{-7200}));
    // This many hours don't fit in 64 bits once turned into seconds. The result only has to stay
    // after the start of the day, which a sum wrapped to a negative value would not.
    const auto extreme = (TimeOfDay{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()})
                             .date(day("2024-03-20"), calendar);
    EXPECT_GT(extreme, start);
}

TEST(ReminderDraftTest, EqualityAndHashCoverEveryField)
{
    const ReminderDraft base{"T", std::string("l"), day("2024-03-20"), TimeOfDay{9, 0}, std::string("n")};
    std::vector<ReminderDraft> variants(6, base);
    variants[0].title = "U";
    variants[1].listIdentifier = std::nullopt;
    variants[2].dueDay = day("2024-03-21");
    variants[3].dueTime = TimeOfDay{9, 1};
    variants[4].dueTime = std::nullopt;
    variants[5].notes = std::nullopt;
    // The set starts with the base's hash and reaches 1 + 6 = 7 only if no two hashes coincide, so
    // a field left out of the hash would show as a smaller size.
    std::unordered_set<std::size_t> hashes{std::hash<ReminderDraft>{}(base)};
    for (const auto& variant : variants) {
        EXPECT_NE(variant, base);
        hashes.insert(std::hash<ReminderDraft>{}(variant));
    }
    EXPECT_EQ(hashes.size(), 7u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
