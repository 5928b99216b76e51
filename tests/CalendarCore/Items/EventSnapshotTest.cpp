/*
 * Checks how EventSnapshot turns a flat list of items into per-day lists, an overdue list and
 * answers about calendars. Most tests make items with event() or reminder() and pass them through
 * build(), which calls assemble with fixed surroundings and a few adjustable Options. The results
 * show selection and declined filtering, optional merging of duplicates, and sorting. Others cover
 * the access and flag values, the placeholder, and the constructor that takes its lists as given.
 */
#include "CalendarCore/Items/EventSnapshot.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CalendarCore/Time/PlatformTimeZone.h"
#include "support/DefaultLocale.h"
#include "support/TestDates.h"

using namespace vantrel;
using Access = EventSnapshot::AccessState;
using Flags = EventSnapshot::ReminderFlags;

namespace {
namespace VANTREL_TEST_FILE {

// In UTC no clock change can shift an hour, so the hours passed to the helpers are plain hours of
// the day.
const PlatformCalendar utc("en_US", PlatformTimeZone::utc(), "gregorian");
const RGBAColor red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};

using testsupport::day;
const DayDate today = day(2024, 6, 12);
const DayDate yesterday = day(2024, 6, 11);
// Yesterday and today both lie inside this range. Tests that need a day outside it name one, such
// as 1 January 2025.
const DayRange week{day(2024, 6, 10), day(2024, 6, 16)};

Instant at(DayDate d, int h, int mi = 0)
{
    return *utc.instant(d.year(), d.month(), d.day(), h, mi);
}

// The defaults make two events on one day equal in title and time, even in different calendars, so
// they would fold into one if merging were on.
DayItem event(std::string source, DayDate d, std::string calendar = "work", int hour = 9, std::string title = "Meeting")
{
    DayItem i;
    i.sourceIdentifier = std::move(source);
    i.title = std::move(title);
    i.calendarIdentifier = std::move(calendar);
    // Any calendar but "home" gets red, including identifiers that the calendar list doesn't
    // contain.
    i.calendarColor = i.calendarIdentifier == "home" ? blue : red;
    i.day = d;
    i.start = at(d, hour);
    i.end = at(d, hour + 1);
    i.startsToday = i.endsToday = true;
    return i;
}

// Built on event() and then adjusted. The end is moved back to the start, and the colour is set
// last because event() has already picked one from the list identifier.
DayItem reminder(std::string source, DayDate d, int hour = 9, std::string title = "Task", std::string list = "todo")
{
    DayItem i = event(std::move(source), d, std::move(list), hour, std::move(title));
    i.isReminder = true;
    i.end = i.start;
    i.calendarColor = green;
    return i;
}

// The order matters in two ways: it decides which copy survives a merge, and the calendar queries
// answer in it. Of the two flags at the end, the first marks an entry as writable and the second
// as a reminder list.
const std::vector<CalendarInfo> calendars = {
    {"home", "Home", blue, "Acc", CalendarInfo::SourceKind::local, true, false},
    {"work", "Work", red, "Acc", CalendarInfo::SourceKind::calDAV, false, false},
    {"todo", "Todo", green, "Acc", CalendarInfo::SourceKind::local, true, true},
    {"done", "Done", green, "Acc", CalendarInfo::SourceKind::local, false, true},
};

// The first flag switches reminders on as a whole, and the third fills the overdue list. The
// second is off here, yet completed reminders still stay on their day in the snapshot.
const Flags remindersOn{true, false, true};
const EventSnapshot::Authorization granted{Access::fullAccess, Access::fullAccess};

// The inputs a test may vary. Designated initializers name just the changed ones, in the order of
// declaration, and the rest keep the defaults here.
struct Options {
    EventSnapshot::IDSet calendarIDs{"work", "home"};
    EventSnapshot::IDSet listIDs{"todo"};
    Flags flags = remindersOn;
    bool showsDeclined = false;
    // Left empty, no merging happens. A value both switches it on and supplies the calendar for
    // it.
    std::optional<PlatformCalendar> merging;
};

// Generation 7 and the default calendar "work" are fixed here, and later tests expect exactly
// these values.
EventSnapshot build(std::vector<DayItem> items, Options o = {})
{
    return EventSnapshot::assemble(7, week, today, std::move(items), calendars, o.calendarIDs, o.listIDs, granted,
                                   o.flags, o.showsDeclined, std::string("work"), std::nullopt, o.merging);
}

std::vector<std::string> sources(const std::vector<DayItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.sourceIdentifier);
    return out;
}

std::vector<std::string> ids(const std::vector<CalendarInfo>& list)
{
    std::vector<std::string> out;
    for (const auto& c : list)
        out.push_back(c.id);
    return out;
}

class EventSnapshotTest : public vantrel::testsupport::UsEnglishDefaultLocaleTest {};

TEST_F(EventSnapshotTest, AccessVocabulary)
{
    // Goes through the full list of states, so each must survive the trip to its raw value and
    // back.
    for (Access s : EventSnapshot::allAccessStates)
        EXPECT_EQ(EventSnapshot::accessStateFromRawValue(EventSnapshot::rawValue(s)), s);
    // The lookup is case-sensitive, so a wrong first letter gives no state at all.
    EXPECT_FALSE(EventSnapshot::accessStateFromRawValue("FullAccess"));
    EXPECT_TRUE(EventSnapshot::isGranted(Access::fullAccess));
    // Write-only access doesn't count as granted.
    EXPECT_FALSE(EventSnapshot::isGranted(Access::writeOnly));
    EXPECT_TRUE(EventSnapshot::canPrompt(Access::notDetermined));
    EXPECT_FALSE(EventSnapshot::canPrompt(Access::denied));
    EXPECT_EQ(EventSnapshot::Authorization::notDetermined,
              (EventSnapshot::Authorization{Access::notDetermined, Access::notDetermined}));
    // Off still has its third flag set. Code that asks about overdue reminders can't rely on that
    // flag alone.
    EXPECT_EQ(Flags::off, (Flags{false, false, true}));
}

TEST_F(EventSnapshotTest, AccessCoding)
{
    const EventSnapshot::Authorization a{Access::writeOnly, Access::denied};
    EXPECT_EQ(a.toJson(), nlohmann::json::parse(R"({"events":"writeOnly","reminders":"denied"})"));
    EXPECT_EQ(EventSnapshot::Authorization::fromJson(a.toJson()), a);
    // A missing key makes the whole value fail to decode rather than fall back to a default, and
    // so does an unknown state name below.
    EXPECT_FALSE(EventSnapshot::Authorization::fromJson(nlohmann::json::parse(R"({"events":"denied"})")));
    EXPECT_FALSE(
        EventSnapshot::Authorization::fromJson(nlohmann::json::parse(R"({"events":"x","reminders":"denied"})")));
    const Flags f{true, false, true};
    EXPECT_EQ(Flags::fromJson(f.toJson()), f);
    EXPECT_FALSE(Flags::fromJson(nlohmann::json::parse(R"({"isEnabled":true,"showsCompleted":false})")));
}

TEST_F(EventSnapshotTest, Placeholder)
{
    // The placeholder is a real snapshot with generation 0 and a one-day range, so callers can
    // query any day or range and simply get nothing back.
    const EventSnapshot p = EventSnapshot::placeholder(today);
    EXPECT_TRUE(p.isPlaceholder());
    EXPECT_EQ(p.generation(), 0);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_TRUE(p.items(today).empty());
    EXPECT_TRUE(p.items(week).empty());
    EXPECT_FALSE(p.hasSelectedCalendars());
    EXPECT_EQ(p.range(), DayRange::single(today));
    EXPECT_EQ(p.authorization(), EventSnapshot::Authorization::notDetermined);
    EXPECT_EQ(p.reminders(), Flags::off);
    EXPECT_FALSE(p.defaultCalendarID());
    EXPECT_TRUE(p.days().empty());
}

TEST_F(EventSnapshotTest, SelectionsFilter)
{
    // The item "o" sits in a calendar and "d" in a list that no case selects, so neither may
    // appear in any row.
    const std::vector<DayItem> items = {event("w", today, "work"), event("h", today, "home"),
                                        event("o", today, "other"), reminder("r", today),
                                        reminder("d", today, 9, "Done", "done")};
    struct Case {
        const char* what;
        Options options;
        std::vector<std::string> kept;
    };
    // Writing = {} passes an empty selection, while leaving the member out keeps the default one.
    // An empty selection means nothing is shown, not everything.
    const Case cases[] = {
        {"both selections; unselected calendar and list dropped", {}, {"h", "r", "w"}},
        {"no calendars selected: no events at all", {.calendarIDs = {}}, {"r"}},
        {"no lists selected: no reminders", {.listIDs = {}}, {"h", "w"}},
        {"reminders switched off", {.flags = Flags::off}, {"h", "w"}},
        {"one calendar", {.calendarIDs = {"home"}}, {"h", "r"}},
    };
    for (const Case& c : cases) {
        auto kept = sources(build(items, c.options).allItems());
        // Sorting by source makes the check independent of the display order, which other tests
        // cover.
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

TEST_F(EventSnapshotTest, DeclinedEvents)
{
    DayItem declined = event("x", today);
    declined.participationStatus = DayItem::ParticipationStatus::declined;
    DayItem tentative = event("t", today);
    tentative.participationStatus = DayItem::ParticipationStatus::tentative;
    // Only a declined answer hides an event; a tentative one stays.
    EXPECT_EQ(sources(build({declined, tentative}).allItems()), (std::vector<std::string>{"t"}));
    EXPECT_EQ(build({declined, tentative}, {.showsDeclined = true}).allItems().size(), 2u);
}

TEST_F(EventSnapshotTest, OverdueReminders)
{
    DayItem completed = reminder("c", yesterday);
    completed.isCompleted = true;
    DayItem future = reminder("f", yesterday);
    future.isFutureOccurrence = true;
    const std::vector<DayItem> items = {reminder("due", yesterday), completed, future, reminder("now", today)};

    const EventSnapshot s = build(items);
    // To be overdue a reminder must lie before today, be unfinished and not be a future
    // occurrence. Of the four, only "due" meets all of these.
    EXPECT_EQ(sources(s.overdue()), (std::vector<std::string>{"due"}));
    // An overdue reminder also stays on its own day; completed ones are not filtered.
    EXPECT_EQ(s.items(yesterday).size(), 3u);
    EXPECT_EQ(s.items(today).size(), 1u);

    // With the third flag off the overdue list is empty, but the three reminders stay on
    // yesterday's list.
    const EventSnapshot noOverdue = build(items, {.flags = {true, false, false}});
    EXPECT_TRUE(noOverdue.overdue().empty());
    EXPECT_EQ(noOverdue.items(yesterday).size(), 3u);
}

TEST_F(EventSnapshotTest, OverdueOrder)
{
    // The latest start comes first: 15:00 yesterday, then the three at 9:00, then 1 June, whose
    // late hour doesn't help it. Equal starts are ordered by title without regard to case, so
    // "apple" goes before "Banana".
    const EventSnapshot s = build({reminder("nine", yesterday, 9, "Zed"), reminder("three", yesterday, 15, "Alpha"),
                                   reminder("older", day(2024, 6, 1), 23), reminder("b", yesterday, 9, "Banana"),
                                   reminder("a", yesterday, 9, "apple")});
    EXPECT_EQ(sources(s.overdue()), (std::vector<std::string>{"three", "a", "b", "nine", "older"}));
    EXPECT_TRUE(
        EventSnapshot::precedesInOverdue(reminder("x", yesterday, 9, "same"), reminder("y", yesterday, 9, "Same")));
    const DayItem r = reminder("x", yesterday);
    // A comparison used for sorting must never place an item before itself, or std::sort has
    // undefined behaviour.
    EXPECT_FALSE(EventSnapshot::precedesInOverdue(r, r));
}

TEST_F(EventSnapshotTest, DaysAreSortedAndKeysOutsideTheRangeStay)
{
    const DayDate far = day(2025, 1, 1);
    // The input is out of order on purpose. Days come back ascending, and items within a day by
    // start, 8:00 before 15:00.
    const EventSnapshot s =
        build({event("b", today, "work", 15), event("far", far), event("a", today, "work", 8), event("y", yesterday)});
    EXPECT_EQ(s.days(), (std::vector<DayDate>{yesterday, today, far}));
    EXPECT_EQ(sources(s.items(today)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(sources(s.items(far)), (std::vector<std::string>{"far"}));
    EXPECT_EQ(sources(s.allItems()), (std::vector<std::string>{"y", "a", "b", "far"}));
    EXPECT_EQ(sources(s.items(week)), (std::vector<std::string>{"y", "a", "b"}));
    // A query may reach past the snapshot's own range, and it then finds the item stored in 2025
    // too.
    EXPECT_EQ(sources(s.items(DayRange{today, day(2030, 1, 1)})), (std::vector<std::string>{"a", "b", "far"}));
    // Days without items add nothing to the result.
    EXPECT_TRUE(s.items(DayRange{today.addingDays(1), today.addingDays(2)}).empty());
    EXPECT_FALSE(s.isEmpty());
    EXPECT_EQ(s.generation(), 7);
    EXPECT_EQ(s.range(), week);
    EXPECT_EQ(s.today(), today);
}

TEST_F(EventSnapshotTest, MergingOnlyWhenAsked)
{
    const std::vector<DayItem> items = {event("w", today, "work"), event("h", today, "home")};
    EXPECT_EQ(build(items).items(today).size(), 2u);
    const EventSnapshot merged = build(items, {.merging = utc});
    ASSERT_EQ(merged.items(today).size(), 1u);
    // "home" stands first in the calendar list, so its copy survives.
    EXPECT_EQ(merged.items(today)[0].sourceIdentifier, "h");
    EXPECT_EQ(merged.items(today)[0].mergedCalendarColors, (std::vector<RGBAColor>{red}));
    // The survivor's own colour leads, followed by the colour it took over from the "work" copy.
    EXPECT_EQ(merged.dotColors(today), (std::vector<RGBAColor>{blue, red}));
}

TEST_F(EventSnapshotTest, MergedListsAreSortedAfterMerging)
{
    const EventSnapshot s =
        build({event("late", today, "work", 15), event("w", today, "work", 9), event("h", today, "home", 9)},
              {.merging = utc});
    EXPECT_EQ(sources(s.items(today)), (std::vector<std::string>{"h", "late"}));
}

TEST_F(EventSnapshotTest, DotColours)
{
    DayItem merged = event("m", today, "home", 12, "Other");
    merged.mergedCalendarColors = {red, green};
    const EventSnapshot s = build({event("a", today), event("b", today, "work", 10), event("c", today, "work", 11)});
    // Three events in one red calendar give a single dot, as a repeated colour isn't added again.
    EXPECT_EQ(s.dotColors(today), (std::vector<RGBAColor>{red}));
    EXPECT_TRUE(s.dotColors(yesterday).empty());
    const EventSnapshot t = build({event("a", today), merged});
    // Red comes from the 9:00 event and blue from the calendar of the 12:00 one. Of that event's
    // merged colours red is already there, so just green is added.
    EXPECT_EQ(t.dotColors(today), (std::vector<RGBAColor>{red, blue, green}));
}

TEST_F(EventSnapshotTest, CalendarQueries)
{
    const EventSnapshot s = build({}, {.calendarIDs = {"work", "todo"}, .listIDs = {"todo", "work"}});
    EXPECT_EQ(ids(s.calendars()), (std::vector<std::string>{"home", "work", "todo", "done"}));
    EXPECT_EQ(ids(s.eventCalendars()), (std::vector<std::string>{"home", "work"}));
    EXPECT_EQ(ids(s.reminderLists()), (std::vector<std::string>{"todo", "done"}));
    EXPECT_EQ(ids(s.selectedEventCalendars()), (std::vector<std::string>{"work"}));
    EXPECT_EQ(ids(s.selectedReminderLists()), (std::vector<std::string>{"todo"}));
    EXPECT_EQ(ids(s.writableCalendars()), (std::vector<std::string>{"home"}));
    EXPECT_EQ(ids(s.writableReminderLists()), (std::vector<std::string>{"todo"}));
    // The second argument picks the kind to search, so the same identifier is found as a reminder
    // list but not as an event calendar.
    EXPECT_TRUE(s.calendar("todo", true));
    EXPECT_FALSE(s.calendar("todo", false));
    EXPECT_EQ(s.calendar("work", false)->title, "Work");
    EXPECT_TRUE(s.hasSelectedCalendars());
    // A list identifier in the calendar selection doesn't count, nor does the reminder list that
    // is selected by default.
    EXPECT_FALSE(build({}, {.calendarIDs = {"todo"}}).hasSelectedCalendars());
    EXPECT_EQ(s.defaultCalendarID(), "work");
    EXPECT_TRUE(s.isEmpty());
}

TEST_F(EventSnapshotTest, EqualityCoversGenerationAndItems)
{
    const std::vector<DayItem> items = {event("a", today), reminder("r", yesterday)};
    const EventSnapshot s = build(items);
    EXPECT_EQ(s, build(items));
    EXPECT_EQ(s.hash(), build(items).hash());
    // Repeats the arguments that build() passes, apart from generation 8, so the generation alone
    // must make the two differ.
    const EventSnapshot later =
        EventSnapshot::assemble(8, week, today, items, calendars, {"work", "home"}, {"todo"}, granted, remindersOn,
                                false, std::string("work"), std::nullopt, std::nullopt);
    EXPECT_NE(s, later);
    std::vector<DayItem> changed = items;
    changed[0].title = "Renamed";
    EXPECT_NE(s, build(changed));
}

TEST_F(EventSnapshotTest, MemberwiseStoresUnchanged)
{
    // This constructor stores what it gets. It doesn't sort, so 15:00 stays before 8:00, and it
    // doesn't filter, so an item from an unselected calendar stays.
    EventSnapshot::ItemsByDay byDay;
    byDay[today] = {event("b", today, "work", 15), event("a", today, "nobody", 8)};
    byDay[yesterday] = {};
    const EventSnapshot s(3, week, today, byDay, {}, {}, {}, {}, granted, remindersOn, std::nullopt, std::nullopt);
    EXPECT_EQ(sources(s.items(today)), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(s.days(), (std::vector<DayDate>{yesterday, today}));
    const EventSnapshot empty(3, week, today, {{yesterday, {}}}, {}, {}, {}, {}, granted, remindersOn, std::nullopt,
                              std::nullopt);
    // A day with an empty list still counts as a day, yet the snapshot is empty because no day has
    // an item.
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(EventSnapshotTest, SharedImmutableAcrossOwners)
{
    auto shared = std::make_shared<const EventSnapshot>(build({event("a", today)}));
    std::shared_ptr<const EventSnapshot> reader = shared;
    EXPECT_EQ(reader->items(today).size(), 1u);
}

TEST_F(EventSnapshotTest, ThousandsOfItems)
{
    std::vector<DayItem> items;
    for (int k = 0; k < 5000; ++k) {
        // Spreads the items over the 60 days from 30 before today to 29 after it, so most fall
        // outside the week.
        const DayDate d = today.addingDays(k % 60 - 30);
        // Items k and k + 420 agree in day, calendar, hour and title, as 420 is a multiple of 60,
        // 3, 20 and 7. That gives merging plenty of copies to fold.
        items.push_back(
            event("e" + std::to_string(k), d, k % 3 ? "work" : "home", k % 20, "Item " + std::to_string(k % 7)));
        if (k % 5 == 0)
            items.push_back(reminder("r" + std::to_string(k), d, k % 20, "Task " + std::to_string(k % 11)));
    }
    const EventSnapshot s = build(items, {.merging = utc});
    std::size_t total = 0;
    for (DayDate d : s.days()) {
        const auto& list = s.items(d);
        total += list.size();
        // Checks neighbours only: a later item must not belong before the one ahead of it. Equal
        // items pass, and lists with fewer than two items skip the loop.
        for (std::size_t k = 1; k < list.size(); ++k)
            EXPECT_FALSE(DayItem::precedesInDay(list[k], list[k - 1]));
    }
    // The flat list must hold exactly what the days hold together, with nothing lost or counted
    // twice.
    EXPECT_EQ(total, s.allItems().size());
    EXPECT_GT(total, 0u);
    for (std::size_t k = 1; k < s.overdue().size(); ++k)
        EXPECT_FALSE(EventSnapshot::precedesInOverdue(s.overdue()[k], s.overdue()[k - 1]));
}

} // namespace VANTREL_TEST_FILE
} // namespace
