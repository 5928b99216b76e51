/*
 * Checks the row list that AgendaBuilder produces, mostly through tables of inputs and expected
 * rows. Small factories build DayItem values around one fixed day and one fixed moment, run()
 * hands them to rows(), and describe() flattens the result into short strings that are compared in
 * order. The expected strings therefore pin identifiers, order and flags together. Later tests
 * call the builder directly for time zones, row heights, option hashing and very large ranges, and
 * the last one checks general rules over seeded random input.
 */
#include "CalendarCore/Planning/AgendaBuilder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Options = AgendaBuilder::Options;

// The calendar has to stay on UTC: at() counts hours from UTC midnight, so in another zone the
// items would no longer line up with the day they are given.
const PlatformCalendar kCalendar = PlatformCalendar::gregorian(); // UTC
const DayDate kToday = *DayDate::make(2024, 3, 7);                // Julian day 2460377
const DayDate kYesterday = kToday.addingDays(-1);                 // 2460376
const DayDate kTomorrow = kToday.addingDays(1);                   // 2460378
// The tables are written around this moment: on kToday an hour below 10 has passed and one above
// 10 is still to come.
const Instant kNow = kToday.date(kCalendar, std::nullopt, 10, 0); // 10:00 UTC

// Takes fractional hours, so 9.5 adds 34200 seconds and gives 09:30 UTC. The hour is not limited
// to the day: 24 gives the next UTC midnight.
Instant at(DayDate day, double hour)
{
    return addingSeconds(day.utcMidnight(), hour * 3600);
}

// The expected row identifiers join the source identifier and the Julian day, so event("A",
// kToday, ...) is listed as "A#2460377". Both day flags are set whatever the hours are, even when
// the end falls after midnight.
DayItem event(std::string id, DayDate day, double from, double to, std::string title = "Event")
{
    return DayItem{.sourceIdentifier = std::move(id),
                   .title = std::move(title),
                   .calendarIdentifier = "work",
                   .calendarTitle = "Work",
                   .day = day,
                   .start = at(day, from),
                   .end = at(day, to),
                   .startsToday = true,
                   .endsToday = true};
}

DayItem allDay(std::string id, DayDate day)
{
    DayItem item = event(std::move(id), day, 0, 24, "Holiday");
    item.isAllDay = true;
    return item;
}

// A reminder is a zero-length item: start and end are both the due moment.
DayItem reminder(std::string id, DayDate day, double due, std::string title = "Task")
{
    DayItem item = event(std::move(id), day, due, due, std::move(title));
    item.isReminder = true;
    item.calendarIdentifier = "tasks";
    item.calendarTitle = "Tasks";
    return item;
}

// Takes its item by value, so it can wrap a factory call directly and leaves a caller's own item
// unchanged.
DayItem completed(DayItem item)
{
    item.isCompleted = true;
    return item;
}

DayItem declined(DayItem item)
{
    item.participationStatus = DayItem::ParticipationStatus::declined;
    return item;
}

DayItem allDayReminder(std::string id, DayDate day)
{
    // The due moment becomes midnight, which is before kNow. The all-day flag is what keeps such a
    // reminder from counting as overdue on its own day.
    DayItem item = reminder(std::move(id), day, 0);
    item.isAllDay = true;
    return item;
}

// The rows in short form: identifiers, with payload details where they matter.
std::vector<std::string> describe(const std::vector<AgendaRow>& rows)
{
    std::vector<std::string> out;
    for (const AgendaRow& row : rows) {
        std::string text = row.id();
        // At most one branch applies, because get_if returns null for the alternatives the variant
        // does not hold. Day headings and the now line match no branch and appear as their bare
        // identifier. A collapsed heading for three items reads "overdue(3)", an open one
        // "overdue(3, expanded)".
        if (const auto* heading = std::get_if<AgendaRow::OverdueHeading>(&row.kind())) {
            text.append("(").append(std::to_string(heading->count)).append(heading->isExpanded ? ", expanded)" : ")");
        } else if (const auto* item = std::get_if<AgendaRow::Item>(&row.kind())) {
            if (item->isOverdue)
                text += " overdue";
            if (item->hasEnded)
                text += " ended";
        } else if (const auto* nothing = std::get_if<AgendaRow::NothingInRange>(&row.kind())) {
            text.append("(").append(std::to_string(nothing->dayCount)).append(")");
            if (nothing->unread)
                text += " unread";
            if (nothing->reading)
                text += " reading";
        } else if (const auto* empty = std::get_if<AgendaRow::EmptyDay>(&row.kind())) {
            if (empty->unread)
                text += " unread";
            if (empty->reading)
                text += " reading";
        }
        out.push_back(text);
    }
    return out;
}

// Sets all six switches explicitly, so the expected rows do not depend on initialisers in Options.
// Overdue rows are on but collapsed, and the rest is off.
Options defaults()
{
    return Options{.showOverdue = true,
                   .overdueExpanded = false,
                   .showEmptyDays = false,
                   .hideFinished = false,
                   .showDeclined = false,
                   .showCompletedReminders = false};
}

// Starts from defaults() so that a case names only what it changes. The parameter is a plain
// function pointer, so the lambdas passed here must not capture anything.
Options with(void (*change)(Options&))
{
    Options o = defaults();
    change(o);
    return o;
}

// The tables fill this by position, so reordering or inserting a field means editing every entry.
// Today and now are not fields, since run() supplies kToday and kNow for all cases.
struct Case {
    const char* name;
    Options options;
    std::vector<DayItem> items;
    std::vector<DayItem> overdue;
    DayDate start;
    std::int64_t dayCount;
    std::unordered_set<std::string> lingering;
    std::vector<std::string> expected;
};

void run(const std::vector<Case>& cases)
{
    // Options belong to the builder's constructor, so each case gets its own builder. EXPECT_EQ
    // rather than ASSERT_EQ lets the remaining cases run after a failure, and the streamed name
    // tells which one failed.
    for (const Case& c : cases) {
        const AgendaBuilder builder(kCalendar, c.options);
        EXPECT_EQ(describe(builder.rows(c.items, c.overdue, c.start, c.dayCount, kToday, kNow, c.lingering)),
                  c.expected)
            << c.name;
    }
}

// The line goes before the first timed row of today that starts after now, or after the last row
// if there is none. All-day items stay above it, and today must have rows of its own for it to
// appear beside other days.
TEST(AgendaBuilderTest, TheNowLine)
{
    // In the first case the input is shuffled: the all-day D comes first, then A (8 to 9, ended),
    // then B (9 to 11, still running), the line at 10, and C at 14. In the case placed by
    // position, the completed reminder due at 9 sorts behind the open one due at 11, so the line
    // before "Later" also leaves "Done" below it.
    run({
        {"around now",
         defaults(),
         {event("C", kToday, 14, 15), event("A", kToday, 8, 9), event("E", kTomorrow, 9, 10), allDay("D", kToday),
          event("B", kToday, 9, 11)},
         {},
         kToday,
         3,
         {},
         {"day-2460377", "D#2460377", "A#2460377 ended", "B#2460377", "now", "C#2460377", "day-2460378", "E#2460378"}},
        {"an item starting exactly now stays above the line",
         defaults(),
         {event("A", kToday, 10, 11), event("B", kToday, 10.5, 11)},
         {},
         kToday,
         1,
         {},
         {"day-2460377", "A#2460377", "now", "B#2460377"}},
        {"everything started: the line follows the last item",
         defaults(),
         {event("A", kToday, 8, 9), event("B", kToday, 9.5, 12)},
         {},
         kToday,
         1,
         {},
         {"day-2460377", "A#2460377 ended", "B#2460377", "now"}},
        {"placed by position, not by time",
         with([](Options& o) { o.showCompletedReminders = true; }),
         {completed(reminder("Done", kToday, 9)), reminder("Later", kToday, 11)},
         {},
         kToday,
         1,
         {},
         {"day-2460377", "now", "Later#2460377", "Done#2460377"}},
        {"other days have no line",
         defaults(),
         {event("A", kYesterday, 8, 9), event("B", kTomorrow, 8, 9)},
         {},
         kYesterday,
         3,
         {},
         {"day-2460376", "A#2460376 ended", "day-2460378", "B#2460378"}},
        {"empty today without empty days adds no line",
         defaults(),
         {event("B", kTomorrow, 8, 9)},
         {},
         kToday,
         2,
         {},
         {"day-2460378", "B#2460378"}},
    });
}

// When no day in the range has rows to show and empty days are off, one placeholder stands for the
// whole range, followed by the now line if today lies inside it.
TEST(AgendaBuilderTest, EmptyDaysAndNothingInRange)
{
    const Options emptyDays = with([](Options& o) { o.showEmptyDays = true; });
    // The placeholder repeats the count that was asked for: starting one day before
    // DayDate::maximum only two days exist, yet the row says 10. A count of zero or less gives no
    // rows at all, not even the overdue block.
    run({
        {"empty days shown",
         emptyDays,
         {event("B", kTomorrow, 8, 9)},
         {},
         kToday,
         3,
         {},
         {"day-2460377", "empty-2460377", "now", "day-2460378", "B#2460378", "day-2460379", "empty-2460379"}},
        {"nothing, today in range", defaults(), {}, {}, kYesterday, 3, {}, {"nothing(3)", "now"}},
        {"nothing, today outside", defaults(), {}, {}, kTomorrow, 3, {}, {"nothing(3)"}},
        {"nothing keeps the requested count",
         defaults(),
         {},
         {},
         DayDate::maximum.addingDays(-1),
         10,
         {},
         {"nothing(10)"}},
        {"overdue rows come before nothing",
         defaults(),
         {},
         {reminder("R", kYesterday, 9)},
         kToday,
         7,
         {},
         {"overdue(1)", "nothing(7)", "now"}},
        {"no days", emptyDays, {event("A", kToday, 8, 9)}, {reminder("R", kYesterday, 9)}, kToday, 0, {}, {}},
        {"negative days", emptyDays, {}, {reminder("R", kYesterday, 9)}, kToday, -5, {}, {}},
        {"items outside the range are ignored",
         defaults(),
         {event("Before", kYesterday, 8, 9), event("After", kToday.addingDays(2), 8, 9)},
         {},
         kToday,
         2,
         {},
         {"nothing(2)", "now"}},
    });
}

// A day that could not be read, or is still being read, is not known to be
// empty: its placeholder says which, and without empty days it still gets
// its rows beside days that have some; alone, the range's placeholder says it.
TEST(AgendaBuilderTest, DaysNotKnownToBeEmpty)
{
    const Options emptyDays = with([](Options& o) { o.showEmptyDays = true; });
    // Marks the days one at a time, so a window may have gaps, such as today and the day after
    // tomorrow without the day between. An empty {} in the table is a window with no day marked.
    const auto window = [](std::initializer_list<DayDate> days) {
        FetchWindow w;
        for (const DayDate d : days)
            w.markFetched(DayRange::single(d));
        return w;
    };
    // Julian day 2460379, the last day of the three-day range that the loop below asks for.
    const DayDate later = kToday.addingDays(2);
    // Differs from Case by its two fetch windows; range, overdue items and lingering set are fixed
    // in the loop.
    struct UnknownCase {
        const char* name;
        Options options;
        std::vector<DayItem> items;
        FetchWindow unread;
        FetchWindow reading;
        std::vector<std::string> expected;
    };
    // In the first case today is known to be empty and is dropped, and its now line goes with it,
    // while 2460379 keeps a heading and an unread placeholder. In the second, today is still being
    // read, so it gets its heading and placeholder back and the now line follows.
    const std::vector<UnknownCase> cases{
        {"unread day beside a day with items, empty days off",
         defaults(),
         {event("B", kTomorrow, 8, 9)},
         window({later}),
         {},
         {"day-2460378", "B#2460378", "day-2460379", "empty-2460379 unread"}},
        {"reading day beside a day with items, empty days off",
         defaults(),
         {event("B", kTomorrow, 8, 9)},
         {},
         window({kToday, later}),
         {"day-2460377", "empty-2460377 reading", "now", "day-2460378", "B#2460378", "day-2460379",
          "empty-2460379 reading"}},
        {"an unread day that has items lists them only",
         defaults(),
         {event("B", kTomorrow, 8, 9)},
         window({kTomorrow}),
         {},
         {"day-2460378", "B#2460378"}},
        {"unknown days outside the range add nothing",
         defaults(),
         {event("B", kTomorrow, 8, 9)},
         window({kToday.addingDays(5)}),
         window({kYesterday}),
         {"day-2460378", "B#2460378"}},
        {"empty days on: each placeholder says what is known",
         emptyDays,
         {event("B", kTomorrow, 8, 9)},
         window({later}),
         window({kToday}),
         {"day-2460377", "empty-2460377 reading", "now", "day-2460378", "B#2460378", "day-2460379",
          "empty-2460379 unread"}},
        {"nothing read yet: the range's one placeholder",
         defaults(),
         {},
         {},
         window({kToday, later}),
         {"nothing(3) reading", "now"}},
        {"nothing could be read: the range's one placeholder",
         defaults(),
         {},
         window({later}),
         {},
         {"nothing(3) unread", "now"}},
        {"read and empty", defaults(), {}, {}, {}, {"nothing(3)", "now"}},
    };
    for (const UnknownCase& c : cases) {
        const AgendaBuilder builder(kCalendar, c.options);
        // The empty set before the windows is the lingering argument, needed here to reach the
        // last two parameters, which run() leaves at their defaults.
        EXPECT_EQ(describe(builder.rows(c.items, {}, kToday, 3, kToday, kNow, {}, c.unread, c.reading)), c.expected)
            << c.name;
    }
}

// The block needs showOverdue and a range that starts today. Its item rows carry an "overdue-"
// prefix in their identifiers, which keeps them distinct from the row of the same item under its
// day.
TEST(AgendaBuilderTest, OverdueBlock)
{
    const Options expanded = with([](Options& o) { o.overdueExpanded = true; });
    // Deliberately not in due order: the days are 9, 1 and 3 before today, so the expanded block
    // must sort them to 2460376, 2460374, 2460368.
    const std::vector<DayItem> three{reminder("Old", kToday.addingDays(-9), 9), reminder("Newest", kYesterday, 17),
                                     reminder("Middle", kToday.addingDays(-3), 12)};
    // The heading counts what is left after filtering: of the four items in the last case, the
    // completed one, the event and the one due today drop out, giving overdue(1). For equal due
    // moments the title comparison ignores case, since by plain character codes "Beta" would come
    // before "alpha".
    run({
        {"collapsed", defaults(), {}, three, kToday, 1, {}, {"overdue(3)", "nothing(1)", "now"}},
        {"expanded, latest due first",
         expanded,
         {event("A", kToday, 11, 12)},
         three,
         kToday,
         1,
         {},
         {"overdue(3, expanded)", "overdue-Newest#2460376 overdue", "overdue-Middle#2460374 overdue",
          "overdue-Old#2460368 overdue", "day-2460377", "now", "A#2460377"}},
        {"switched off",
         with([](Options& o) { o.showOverdue = false; }),
         {},
         three,
         kToday,
         1,
         {},
         {"nothing(1)", "now"}},
        {"only on a range that starts today", expanded, {}, three, kYesterday, 3, {}, {"nothing(3)", "now"}},
        {"same due moment: by title",
         expanded,
         {},
         {reminder("R2", kYesterday, 9, "Beta"), reminder("R1", kYesterday, 9, "alpha")},
         kToday,
         1,
         {},
         {"overdue(2, expanded)", "overdue-R1#2460376 overdue", "overdue-R2#2460376 overdue", "nothing(1)", "now"}},
        {"only incomplete reminders before the range",
         expanded,
         {},
         {completed(reminder("Done", kYesterday, 9)), event("Event", kYesterday, 9, 10), reminder("Today", kToday, 8),
          reminder("Kept", kYesterday, 9)},
         kToday,
         1,
         {},
         {"overdue(1, expanded)", "overdue-Kept#2460376 overdue", "nothing(1)", "now"}},
    });
}

// Hiding applies to timed events of today whose end is not after now, so "EndsNow" (9 to 10) goes
// at exactly 10:00. Reminders are exempt although their end has passed too, and a finished event
// of yesterday stays and is marked as ended.
TEST(AgendaBuilderTest, HideFinished)
{
    const Options hide = with([](Options& o) { o.hideFinished = true; });
    run({
        {"finished events of today go",
         hide,
         {event("Ended", kToday, 8, 9), event("EndsNow", kToday, 9, 10), event("Running", kToday, 9.5, 11),
          allDay("Holiday", kToday), reminder("Due", kToday, 8), event("Past", kYesterday, 8, 9)},
         {},
         kYesterday,
         2,
         {},
         {"day-2460376", "Past#2460376 ended", "day-2460377", "Holiday#2460377", "Due#2460377 overdue",
          "Running#2460377", "now"}},
        {"all of today finished: today is an empty day",
         hide,
         {event("Ended", kToday, 8, 9)},
         {},
         kToday,
         1,
         {},
         {"nothing(1)", "now"}},
        {"all of today finished, empty days shown",
         with([](Options& o) { o.hideFinished = o.showEmptyDays = true; }),
         {event("Ended", kToday, 8, 9)},
         {},
         kToday,
         1,
         {},
         {"day-2460377", "empty-2460377", "now"}},
        {"off: finished events stay, marked",
         defaults(),
         {event("Ended", kToday, 8, 9)},
         {},
         kToday,
         1,
         {},
         {"day-2460377", "Ended#2460377 ended", "now"}},
    });
}

TEST(AgendaBuilderTest, DeclinedAndCompleted)
{
    // The two "Done" items share a source identifier but lie on different days, as pieces of one
    // item would. Their row identifiers still differ, so the lingering entry "Done#2460378" keeps
    // tomorrow's piece and leaves today's hidden.
    const std::vector<DayItem> items{declined(event("No", kToday, 11, 12)), completed(reminder("Done", kToday, 11)),
                                     completed(reminder("Done", kTomorrow, 11))};
    run({
        {"hidden by default", defaults(), items, {}, kToday, 2, {}, {"nothing(2)", "now"}},
        {"declined shown",
         with([](Options& o) { o.showDeclined = true; }),
         items,
         {},
         kToday,
         2,
         {},
         {"day-2460377", "now", "No#2460377"}},
        {"completed shown",
         with([](Options& o) { o.showCompletedReminders = true; }),
         items,
         {},
         kToday,
         2,
         {},
         {"day-2460377", "now", "Done#2460377", "day-2460378", "Done#2460378"}},
        {"lingering keeps one day's piece",
         defaults(),
         items,
         {},
         kToday,
         2,
         {"Done#2460378"},
         {"day-2460378", "Done#2460378"}},
    });
}

// A reminder gets the overdue mark where an event would get the ended mark. Completed reminders
// get neither and sort to the end of their day, here behind "Late" although "Done" was due at 8.
TEST(AgendaBuilderTest, ReminderFlags)
{
    run({
        {"due before now is overdue, on today and past days",
         with([](Options& o) { o.showCompletedReminders = true; }),
         {reminder("Early", kToday, 9), reminder("Late", kToday, 12), allDayReminder("AllDay", kToday),
          reminder("Past", kYesterday, 15), completed(reminder("Done", kToday, 8))},
         {},
         kYesterday,
         2,
         {},
         {"day-2460376", "Past#2460376 overdue", "day-2460377", "AllDay#2460377", "Early#2460377 overdue", "now",
          "Late#2460377", "Done#2460377"}},
    });
}

TEST(AgendaBuilderTest, AllDayEventsEndWithTheirDay)
{
    // In New York the day ends at 05:00 UTC the next morning.
    const PlatformCalendar newYork = kCalendar.withTimeZone(*PlatformTimeZone::named("America/New_York"));
    // With finished events hidden, the holiday would vanish from today's rows as soon as it
    // counted as ended, so its presence below shows that it does not.
    const AgendaBuilder builder(newYork, with([](Options& o) { o.hideFinished = true; }));
    const std::vector<DayItem> items{allDay("Holiday", kYesterday)};
    // The item's own end is 00:00 UTC on the 7th, which is already past at 04:30 UTC. Marking the
    // holiday by that timestamp would end it early; the end of the day in the builder's calendar
    // has to decide.
    const Instant lateEvening = at(kToday, 4.5); // 23:30 on the 6th in New York
    const auto rows = builder.rows(items, {}, kYesterday, 1, kYesterday, lateEvening, {});
    ASSERT_EQ(describe(rows), (std::vector<std::string>{"day-2460376", "Holiday#2460376", "now"}));
    // At exactly 05:00 UTC the New York day is over, so the holiday is marked. It is still listed
    // because today has moved on and hiding affects today only, and the now line is gone because
    // today is outside the range.
    const auto later = builder.rows(items, {}, kYesterday, 1, kToday, at(kToday, 5), {});
    EXPECT_EQ(describe(later), (std::vector<std::string>{"day-2460376", "Holiday#2460376 ended"}));
}

TEST(AgendaBuilderTest, RowsCarryTheItems)
{
    const AgendaBuilder builder(kCalendar, defaults());
    const DayItem a = event("A", kToday, 11, 12);
    const auto rows = builder.rows({a}, {}, kToday, 1, kToday, kNow, {});
    // The event starts at 11, after kNow, so the rows are heading, now line, item. A wrong count
    // must stop the test here, before the fixed indexes below are used.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].kind(), AgendaRow::Kind(AgendaRow::DayHeading{kToday}));
    ASSERT_NE(rows[2].item(), nullptr);
    EXPECT_EQ(*rows[2].item(), a);
}

TEST(AgendaBuilderTest, RowHeights)
{
    DayItem reminderWithNotes = reminder("R", kToday, 9);
    reminderWithNotes.notes = "  call back ";
    DayItem reminderBlankNotes = reminder("R", kToday, 9);
    // Nothing but white space, including Unicode spaces and separators beyond ASCII. Such notes
    // count as absent, so the row keeps the single-line height of 28 at medium size.
    reminderBlankNotes.notes = " \t\n\u00a0\u2003\u2028\u0085";
    DayItem allDayReminderWithNotes = allDayReminder("R", kToday);
    allDayReminderWithNotes.notes = "x";
    DayItem spanning = event("S", kToday, 0, 24);
    // The factory does not derive this flag from the hours 0 to 24. With it set, a timed event
    // takes the lower height of an all-day one.
    spanning.spansDay = true;
    DayItem brokenNotes = reminder("R", kToday, 9);
    // The byte 0xff never occurs in valid UTF-8. Notes that cannot be decoded still count as
    // present and give the tall row.
    brokenNotes.notes = std::string("\xff", 1);

    auto itemRow = [](DayItem item) { return AgendaRow(item.id(), AgendaRow::Item{std::move(item), false, false}); };
    // Heights for the three panel sizes. Items have a tall and a low form, 40 and 28 at medium
    // size, while the range placeholder and the now line are the same at every size.
    const struct {
        const char* name;
        AgendaRow row;
        double small, medium, large;
    } cases[] = {
        {"overdue heading", AgendaRow("overdue", AgendaRow::OverdueHeading{2, true}), 24, 26, 30},
        {"day heading", AgendaRow("day-1", AgendaRow::DayHeading{kToday}), 22, 24, 28},
        {"empty day", AgendaRow("empty-1", AgendaRow::EmptyDay{kToday}), 22, 24, 28},
        {"timed event", itemRow(event("E", kToday, 9, 10)), 36, 40, 44},
        {"all-day event", itemRow(allDay("H", kToday)), 26, 28, 32},
        {"event spanning the day", itemRow(spanning), 26, 28, 32},
        {"reminder without notes", itemRow(reminder("R", kToday, 9)), 26, 28, 32},
        {"reminder with notes", itemRow(reminderWithNotes), 36, 40, 44},
        {"reminder with blank notes", itemRow(reminderBlankNotes), 26, 28, 32},
        {"all-day reminder with notes", itemRow(allDayReminderWithNotes), 36, 40, 44},
        {"reminder with undecodable notes", itemRow(brokenNotes), 36, 40, 44},
        {"nothing", AgendaRow("nothing", AgendaRow::NothingInRange{7}), 44, 44, 44},
        {"now", AgendaRow("now", AgendaRow::NowLine{}), 8, 8, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgendaBuilder::rowHeight(c.row, PanelMetrics::small), c.small) << c.name;
        EXPECT_EQ(AgendaBuilder::rowHeight(c.row, PanelMetrics::medium), c.medium) << c.name;
        EXPECT_EQ(AgendaBuilder::rowHeight(c.row, PanelMetrics::large), c.large) << c.name;
    }
}

TEST(AgendaBuilderTest, ContentHeight)
{
    EXPECT_EQ(AgendaBuilder::contentHeight({}, PanelMetrics::medium), 0);
    const AgendaBuilder builder(kCalendar, defaults());
    const auto rows = builder.rows({event("A", kToday, 11, 12)}, {}, kToday, 1, kToday, kNow, {});
    // Day heading, timed event and now line: 72 in total, with no spacing added between rows.
    EXPECT_EQ(AgendaBuilder::contentHeight(rows, PanelMetrics::medium), 24 + 40 + 8);
}

TEST(AgendaBuilderTest, OptionsCompareAndHashEveryField)
{
    const Options base = defaults();
    std::unordered_set<Options> set{base};
    // Each function moves one field away from its default: showOverdue starts as true and is
    // flipped, the others start as false and are set.
    void (*changes[])(Options&) = {
        [](Options& o) { o.showOverdue = !o.showOverdue; }, [](Options& o) { o.overdueExpanded = true; },
        [](Options& o) { o.showEmptyDays = true; },         [](Options& o) { o.hideFinished = true; },
        [](Options& o) { o.showDeclined = true; },          [](Options& o) { o.showCompletedReminders = true; },
    };
    for (auto change : changes) {
        const Options changed = with(change);
        EXPECT_NE(changed, base);
        set.insert(changed);
    }
    // The base plus six variants. A field left out of the comparison would make its variant equal
    // to the base and the set smaller.
    EXPECT_EQ(set.size(), 7u);
}

// Adding such a count to the start day would overflow, so the range has to be cut off at the last
// possible day. The second call starts on that day itself, and its placeholder still shows the
// full requested count.
TEST(AgendaBuilderTest, HugeRangesStayBounded)
{
    const AgendaBuilder builder(kCalendar, defaults());
    const auto rows = builder.rows({event("A", kToday, 11, 12)}, {}, kToday, INT64_MAX, kToday, kNow, {});
    EXPECT_EQ(describe(rows), (std::vector<std::string>{"day-2460377", "now", "A#2460377"}));
    const auto nothing = builder.rows({}, {}, DayDate::maximum, INT64_MAX, kToday, kNow, {});
    EXPECT_EQ(describe(nothing), (std::vector<std::string>{"nothing(9223372036854775807)"}));
}

// Seeded random days: whatever the options, identifiers are unique, headings
// ascend, there is at most one now line, and only kept items are listed.
TEST(AgendaBuilderTest, RandomDaysKeepTheInvariants)
{
    // The standard fixes the output of mt19937 for a given seed, and the code below uses plain
    // remainders instead of library distributions, whose results may vary. A failing round
    // therefore repeats on every run.
    std::mt19937 random(7031);
    auto chance = [&random](int n) { return random() % static_cast<unsigned>(n) == 0; };
    for (int round = 0; round < 300; ++round) {
        // Braced initialisers are evaluated from left to right, so the six draws go to the fields
        // in declaration order.
        const Options options{chance(2), chance(2), chance(2), chance(2), chance(2), chance(2)};
        // Gives -2 to 2. The remainder is cast to int before the subtraction because the
        // generator's type is unsigned and would wrap below zero.
        const DayDate start = kToday.addingDays(static_cast<int>(random() % 5) - 2);
        // Gives -1 to 4, so the counts that must produce no rows are covered as well.
        const std::int64_t dayCount = static_cast<std::int64_t>(random() % 6) - 1;
        std::vector<DayItem> items;
        std::vector<DayItem> overdue;
        std::unordered_set<std::string> lingering;
        const int count = static_cast<int>(random() % 12);
        for (int k = 0; k < count; ++k) {
            // Up to four days either side of today, wider than the possible start days, so some
            // items fall outside the range.
            const DayDate day = kToday.addingDays(static_cast<int>(random() % 9) - 4);
            const double hour = static_cast<double>(random() % 24);
            // The counter k makes every identifier unique within a round, across both lists. A
            // duplicate row identifier found below must then come from the builder. Events last
            // one to three hours and may run past midnight.
            DayItem item =
                chance(3) ? reminder("R" + std::to_string(k), day, hour)
                          : event("E" + std::to_string(k), day, hour, hour + 1 + static_cast<double>(random() % 3));
            item.isAllDay = chance(5);
            item.isCompleted = item.isReminder && chance(3);
            if (chance(6))
                item.participationStatus = DayItem::ParticipationStatus::declined;
            // About a quarter of the items linger, whether or not they are completed. The next
            // line sends about a quarter to the overdue list without regard to kind, so events and
            // completed items reach the builder's own filter.
            if (chance(4))
                lingering.insert(item.id());
            (chance(4) ? overdue : items).push_back(item);
        }
        const AgendaBuilder builder(kCalendar, options);
        const auto rows = builder.rows(items, overdue, start, dayCount, kToday, kNow, lingering);
        // Such a round must skip the checks below, since the one against an empty result holds
        // only for a range with at least one day.
        if (dayCount < 1) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        std::set<std::string> ids;
        int nowLines = 0;
        std::optional<DayDate> lastHeading;
        double height = 0;
        for (const AgendaRow& row : rows) {
            // The second member is false when the identifier was already in the set.
            EXPECT_TRUE(ids.insert(row.id()).second) << row.id();
            height += AgendaBuilder::rowHeight(row, PanelMetrics::large);
            if (row.kindCase() == AgendaRow::KindCase::nowLine)
                ++nowLines;
            if (const auto* heading = std::get_if<AgendaRow::DayHeading>(&row.kind())) {
                if (lastHeading) {
                    EXPECT_LT(*lastHeading, heading->day);
                }
                lastHeading = heading->day;
            }
            // Rows of the overdue block are left out because they come before the first day
            // heading and show items from earlier days.
            if (const DayItem* item = row.item(); item && !row.isOverdueRow()) {
                // Compares with an optional, so an item listed before any heading fails here too.
                EXPECT_EQ(item->day, lastHeading);
                // Lingering does not excuse a declined item, unlike a completed reminder in the
                // next check.
                EXPECT_TRUE(options.showDeclined || !item->isDeclined());
                EXPECT_TRUE(!item->isReminder || !item->isCompleted || options.showCompletedReminders ||
                            lingering.contains(item->id()));
            }
        }
        // None at all is valid, for instance when the range starts after today.
        EXPECT_LE(nowLines, 1);
        EXPECT_FALSE(rows.empty() && options.showEmptyDays);
        // Exact comparison of doubles works because the heights are whole numbers, which add up
        // without rounding.
        EXPECT_EQ(AgendaBuilder::contentHeight(rows, PanelMetrics::large), height);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
