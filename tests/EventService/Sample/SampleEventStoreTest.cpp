/*
 * Exercises the sample store and the event service built on top of it. The store tests use a fixed
 * London instant and check access, calendars and seeded identifiers in the various modes. The
 * settings tests check that a sample run clears its own settings file and leaves the user's alone.
 * The service tests request snapshots asynchronously and wait for them, with the access state, the
 * stored options and the current calendar deciding what comes back.
 */
#include "EventService/Sample/SampleEventStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>

#include "EventService/Records/ItemKey.h"
#include "EventService/Service/EventServiceOptions.h"
#include "Platform/JsonFileSettingsStore.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SerialExecutor.h"

using namespace vantrel;
using Access = EventSnapshot::AccessState;

namespace {
namespace VANTREL_TEST_FILE {

// Builds a new value on each call, so tests can use it both as the working calendar and as an
// independent yardstick for expected instants.
PlatformCalendar london()
{
    return PlatformCalendar("en_GB", *PlatformTimeZone::named("Europe/London"));
}

// Wednesday 2025-06-11 10:37 in London.
Instant fixedNow(const PlatformCalendar& cal)
{
    // Fixed, so store contents are the same on each run. Two of the service tests use the system
    // clock instead.
    return *cal.instant(2025, 6, 11, 10, 37, 42);
}

// Gives a test its own directory for settings files and deletes it on leaving the scope, also when
// a fatal check ends the test early.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-sample-XXXXXX").string();
        // mkdtemp overwrites the trailing X characters in place, so it needs the writable buffer
        // of a non-const string.
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        // The overload taking an error code reports failure without throwing, which matters inside
        // a destructor.
        std::filesystem::remove_all(path, ec);
    }
};

// Keeps the listing order, so comparisons against a literal list check order as well as content.
std::vector<std::string> ids(const std::vector<CalendarInfo>& cals)
{
    std::vector<std::string> out;
    for (const auto& c : cals)
        out.push_back(c.id);
    return out;
}

// Spells out what each mode means. Reminder access is full throughout, so the modes differ in
// event access, in whether calendars exist and in whether records are seeded. The denied, notasked
// and writeonly modes are seeded as well, so there is data behind the closed access for the later
// tests to find or miss.
TEST(SampleEventStore, ModeTable)
{
    struct Row {
        SampleMode mode;
        Access events;
        bool calendars;
        bool seeded;
    } rows[] = {
        {SampleMode::full, Access::fullAccess, true, true},
        {SampleMode::empty, Access::fullAccess, true, false},
        {SampleMode::nocalendars, Access::fullAccess, false, false},
        {SampleMode::denied, Access::denied, true, true},
        {SampleMode::notasked, Access::notDetermined, true, true},
        {SampleMode::writeonly, Access::writeOnly, true, true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(SampleEventStore::setup(r.mode),
                  (SampleEventStore::Setup{r.events, Access::fullAccess, r.calendars, r.seeded}))
            << rawValue(r.mode);
    }
}

// Each mode's access states, calendars, defaults and content as the store reports them.
TEST(SampleEventStore, EachModeStore)
{
    const auto cal = london();
    const Instant now = fixedNow(cal);
    // May to August takes in the whole sample, whose earliest series begins on 24 May, so an empty
    // answer means that the store has no events and not that the range missed them.
    const Instant from = *cal.instant(2025, 5, 1, 0, 0, 0);
    const Instant to = *cal.instant(2025, 8, 1, 0, 0, 0);
    for (SampleMode mode : allSampleModes) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        const auto setup = SampleEventStore::setup(mode);
        auto store = SampleEventStore::makeStore(mode, cal, now);
        EXPECT_EQ(store->authorizationStatus(EventEntity::event), setup.eventsAccess);
        EXPECT_EQ(store->authorizationStatus(EventEntity::reminder), Access::fullAccess);
        // The default ids are reported in every mode, including the one that lists no calendars,
        // so a default id is no proof that the calendar exists.
        EXPECT_EQ(store->defaultCalendarID(EventEntity::event), "work");
        EXPECT_EQ(store->defaultCalendarID(EventEntity::reminder), "reminders");

        // Event calendars are listed only with full event access.
        const auto eventCalendars = store->calendarInfos(EventEntity::event);
        // Both conditions are needed: the nocalendars mode has full access but nothing to list,
        // while the denied mode has calendars that it may not show. The reminder list is absent
        // here because it belongs to the other entity.
        if (setup.hasCalendars && setup.eventsAccess == Access::fullAccess) {
            EXPECT_EQ(ids(eventCalendars), (std::vector<std::string>{"work", "personal", "family", "holidays"}));
        } else {
            EXPECT_TRUE(eventCalendars.empty());
        }
        EXPECT_EQ(ids(store->calendarInfos(EventEntity::reminder)),
                  setup.hasCalendars ? std::vector<std::string>{"reminders"} : std::vector<std::string>{});

        // Reminders are readable in every mode (reminder access is full).
        const auto rem1 = store->reminderRecord("rem-1");
        EXPECT_EQ(rem1.has_value(), setup.isSeeded);
        // The check before it is not fatal, so the optional is tested again before it is
        // dereferenced.
        if (setup.isSeeded && rem1) {
            EXPECT_EQ(rem1->title, "Buy milk");
        }
        // These two modes have the same access and the same calendars, so a difference in the
        // result can come from seeding alone.
        if (mode == SampleMode::empty || mode == SampleMode::full) {
            EXPECT_EQ(store->events(from, to, std::nullopt).empty(), mode == SampleMode::empty);
        }
    }
}

// Events and reminders are numbered separately from one, in seeding order. "Sprint retro" is the
// eighth record overall but evt-6, since two reminders precede it.
TEST(SampleEventStore, SeededIdentifiers)
{
    const auto cal = london();
    auto store = SampleEventStore::makeStore(SampleMode::full, cal, fixedNow(cal));
    struct Row {
        const char* id;
        const char* title;
    } events[] = {{"evt-1", "Standup"},      {"evt-2", "1:1 with Tom"}, {"evt-6", "Sprint retro"},
                  {"evt-16", "Vendor call"}, {"evt-18", "Town hall"},   {"evt-19", "Planning (invitation)"},
                  {"evt-24", "Gym"},         {"evt-27", "Team lunch"}},
      reminders[] = {{"rem-1", "Buy milk"},     {"rem-2", "Call the plumber"}, {"rem-3", "Send invoice"},
                     {"rem-4", "Book flights"}, {"rem-5", "Renew passport"},   {"rem-6", "Water the plants"}};
    for (const auto& e : events) {
        const auto record = store->eventRecord(ItemKey(e.id));
        ASSERT_TRUE(record) << e.id;
        EXPECT_EQ(record->title, e.title);
    }
    // With the matching check on rem-7 below, this shows that the numbering stops at 27 events and
    // 6 reminders.
    EXPECT_FALSE(store->eventRecord(ItemKey("evt-28")));
    for (const auto& r : reminders) {
        const auto record = store->reminderRecord(r.id);
        ASSERT_TRUE(record) << r.id;
        EXPECT_EQ(record->title, r.title);
    }
    EXPECT_FALSE(store->reminderRecord("rem-7"));
    // Seeding posts no change.
    EXPECT_EQ(store->changeCount(), 0);
}

// Checks what a request for full access does in each starting state: notasked is granted, while
// denied and writeonly are refused.
TEST(SampleEventStore, AccessRequests)
{
    const auto cal = london();
    {
        auto store = SampleEventStore::makeStore(SampleMode::notasked, cal, fixedNow(cal));
        EXPECT_TRUE(store->calendarInfos(EventEntity::event).empty());
        // The grant takes effect on the same store at once: the four event calendars appear and
        // the seeded records become readable without seeding again.
        EXPECT_TRUE(store->requestFullAccess(EventEntity::event));
        EXPECT_EQ(store->authorizationStatus(EventEntity::event), Access::fullAccess);
        EXPECT_EQ(store->calendarInfos(EventEntity::event).size(), 4u);
        EXPECT_TRUE(store->eventRecord(ItemKey("evt-1")));
    }
    for (SampleMode mode : {SampleMode::denied, SampleMode::writeonly}) {
        auto store = SampleEventStore::makeStore(mode, cal, fixedNow(cal));
        const Access before = store->authorizationStatus(EventEntity::event);
        // A refusal leaves the state as it was, so write-only access is neither raised nor lost by
        // asking.
        EXPECT_FALSE(store->requestFullAccess(EventEntity::event)) << rawValue(mode);
        EXPECT_EQ(store->authorizationStatus(EventEntity::event), before);
        EXPECT_EQ(store->authorizationStatus(EventEntity::reminder), Access::fullAccess);
        // Reminder access is already full in these modes, so this request succeeds although the
        // one for events has just failed.
        EXPECT_TRUE(store->requestFullAccess(EventEntity::reminder));
    }
}

// Resetting empties the whole settings store and then writes two values. It is not limited to the
// calendar keys: the grid row setting has to go too.
TEST(SampleEventStore, ResetDefaults)
{
    // Starting values are chosen to differ from the expected ones, so a key that survives the
    // reset shows up.
    MemorySettingsStore defaults(nlohmann::json{{"calendars.showDeclined", true},
                                                {"calendars.selected", nlohmann::json::array({"work"})},
                                                {"calendars.showReminders", false},
                                                {"appearance.gridRows", 8}});
    ASSERT_TRUE(SampleEventStore::resetDefaults(defaults).ok());
    // Compares the complete contents, so one leftover key is enough to fail.
    EXPECT_EQ(defaults.storedValues(),
              (nlohmann::json{{"calendars.showReminders", true}, {"calendars.showOverdue", true}}));
    // Loads the options from what remains. Apart from the two stored values these are the loader's
    // own defaults, such as merging duplicates and having no calendar selection.
    const auto options = EventServiceOptions::load(defaults);
    EXPECT_TRUE(options.showsReminders);
    EXPECT_TRUE(options.showsOverdue);
    EXPECT_FALSE(options.showsCompletedReminders);
    EXPECT_FALSE(options.showsDeclined);
    EXPECT_TRUE(options.mergesDuplicates);
    EXPECT_FALSE(options.selectedCalendarIDs);
    EXPECT_FALSE(options.selectedReminderListIDs);
    EXPECT_FALSE(options.defaultCalendarID);
}

// Opens the sample settings in the same directory as a user's settings file and checks that
// neither leaks into the other.
TEST(SampleEventStore, DefaultsSuiteIsNeverTheUsersFile)
{
    TempDir dir;
    {
        // The inner scope ends this object before the sample settings are opened, so the later
        // checks depend on what reached the file.
        JsonFileSettingsStore user(dir.path, "vantrel");
        ASSERT_TRUE(user.setBool("calendars.showDeclined", true).ok());
        ASSERT_TRUE(user.setInt("appearance.gridRows", 8).ok());
    }
    auto sample = SampleEventStore::openDefaults(dir.path);
    EXPECT_EQ(sample->filePath().filename(), "vantrel.sample.json");
    EXPECT_FALSE(sample->storedObject("calendars.showDeclined"));
    // Writes the very key the user has set, with the opposite value. If both shared a file, the
    // write or the reset after it would show in the user's values at the end.
    ASSERT_TRUE(sample->setBool("calendars.showDeclined", false).ok());
    ASSERT_TRUE(SampleEventStore::resetDefaults(*sample).ok());
    EXPECT_FALSE(sample->storedObject("calendars.showDeclined"));

    // The user's own suite is untouched by the sample run.
    JsonFileSettingsStore user(dir.path, "vantrel");
    // Read through a newly opened object, so the values come from disk and not from the memory of
    // the earlier one.
    EXPECT_EQ(user.boolValue("calendars.showDeclined"), true);
    EXPECT_EQ(user.intValue("appearance.gridRows"), 8);
}

// Runs one snapshot request on the service's own thread and waits for its completion.
// The snapshot of the range, as the service delivers it on `completions`.
EventService::SnapshotPtr snapshotOf(EventService& service, DayRange range, const Executor& completions)
{
    // The promise turns the callback into something the test thread can wait on.
    std::promise<EventService::SnapshotPtr> done;
    auto result = done.get_future();
    service.snapshot(range, [&done, &completions](EventService::SnapshotPtr s) {
        // A callback arriving on the wrong executor is turned into a null result, so the caller's
        // check on the snapshot also tests where completions are delivered.
        done.set_value(completions.isCurrent() ? std::move(s) : nullptr);
    });
    // Bounds the wait, so a completion that does not arrive fails the test through a null result
    // instead of hanging it.
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return nullptr;
    return result.get();
}

std::vector<std::string> titles(const std::vector<DayItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.title);
    return out;
}

// Exact match on the whole title, so "Review" would not find "Review 6".
bool has(const std::vector<std::string>& list, const std::string& s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Takes the service from creation to a snapshot and checks that the sample settings decide which
// items are shown.
TEST(SampleEventStore, ServiceOverTheSampleStore)
{
    const auto cal = london();
    // The system clock is cut to whole milliseconds here. The titles checked below belong to items
    // placed by day, so the outcome does not hang on the time of day. "Design review" would be a
    // poor choice, as it slides into tomorrow shortly before midnight.
    const Instant now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    MemorySettingsStore defaults(nlohmann::json{{"calendars.showDeclined", true}, {"calendars.showReminders", false}});
    // Declared before the service, as are the settings, so both are destroyed after it: locals go
    // in reverse order.
    SerialExecutor completions("sample-completions");
    auto service = SampleEventStore::makeService(
        SampleMode::full, [cal] { return cal; }, now, defaults, completions);
    ASSERT_TRUE(service);
    // The suite was emptied and given the sample values before the service read its options.
    EXPECT_EQ(defaults.storedValues(),
              (nlohmann::json{{"calendars.showReminders", true}, {"calendars.showOverdue", true}}));
    EXPECT_TRUE(service->options().showsReminders);
    EXPECT_FALSE(service->options().showsDeclined);
    // The service has not been started and still shows a placeholder, yet the snapshot request
    // below must be answered.
    EXPECT_FALSE(service->isStarted());
    EXPECT_TRUE(service->current()->isPlaceholder());

    const DayDate today = DayDate::containing(now, cal);
    // The range includes its last day, because tomorrow's items are read from the same snapshot
    // further down.
    const auto snapshot = snapshotOf(*service, DayRange::spanning(today, today.addingDays(1)), completions);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->authorization().events, Access::fullAccess);
    EXPECT_EQ(snapshot->authorization().reminders, Access::fullAccess);
    // Four event calendars plus the reminder list.
    EXPECT_EQ(snapshot->calendars().size(), 5u);
    const auto shownToday = titles(snapshot->items(today));
    EXPECT_TRUE(has(shownToday, "Standup"));
    EXPECT_TRUE(has(shownToday, "Dentist"));
    // Declined events and completed reminders are hidden with the sample defaults.
    EXPECT_FALSE(has(shownToday, "Optional sync"));
    EXPECT_FALSE(has(shownToday, "Call the plumber"));
    const auto tomorrow = titles(snapshot->items(today.addingDays(1)));
    EXPECT_TRUE(has(tomorrow, "Company offsite"));
    EXPECT_TRUE(has(tomorrow, "Review 6"));
    // The overdue reminders are shown.
    const auto overdue = titles(snapshot->overdue());
    EXPECT_TRUE(has(overdue, "Send invoice"));
    EXPECT_TRUE(has(overdue, "Book flights"));
}

// Denied access still delivers a snapshot and not a null one, with reminders open and events
// missing.
TEST(SampleEventStore, ServiceInDeniedMode)
{
    const auto cal = london();
    const Instant now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    MemorySettingsStore defaults;
    SerialExecutor completions("sample-completions");
    auto service = SampleEventStore::makeService(
        SampleMode::denied, [cal] { return cal; }, now, defaults, completions);
    const DayDate today = DayDate::containing(now, cal);
    const auto snapshot = snapshotOf(*service, DayRange::single(today), completions);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->authorization().events, Access::denied);
    EXPECT_EQ(snapshot->authorization().reminders, Access::fullAccess);
    // "Standup" is seeded in this mode too, so its absence comes from the access state and not
    // from an empty store.
    EXPECT_FALSE(has(titles(snapshot->items(today)), "Standup"));
}

// The sample service and its store work in the calendar as it is at each
// read, so both follow a change of the system's time zone.
TEST(SampleEventStore, ServiceAndStoreFollowTheZone)
{
    // A calendar that can be swapped while the service is using it. read() returns a copy made
    // under the lock, so the caller's calendar does not change halfway through its work.
    struct Switchable {
        std::mutex mutex;
        PlatformCalendar calendar = london();
        PlatformCalendar read()
        {
            std::lock_guard lock(mutex);
            return calendar;
        }
    };
    // Held by shared pointer and captured by value, so the calendar lives as long as any function
    // that reads it.
    auto zone = std::make_shared<Switchable>();
    const Instant now = fixedNow(london());
    MemorySettingsStore defaults;
    SerialExecutor completions("sample-completions");
    auto service = SampleEventStore::makeService(
        SampleMode::full, [zone] { return zone->read(); }, now, defaults, completions);
    const DayDate today = DayDate::containing(now, london());
    // A first snapshot under London, so the later one shows a change of zone and not just an
    // initial reading.
    ASSERT_TRUE(snapshotOf(*service, DayRange::single(today), completions));
    EXPECT_EQ(service->calendar().timeZoneId(), "Europe/London");

    {
        // The block releases the lock before the service is asked to refetch. Reading the calendar
        // takes the same mutex, which is not recursive, so holding it across the request could
        // block both sides.
        std::lock_guard lock(zone->mutex);
        zone->calendar = PlatformCalendar("en_GB", *PlatformTimeZone::named("Pacific/Auckland"));
    }
    service->refetch();
    const auto snapshot = snapshotOf(*service, DayRange::single(today), completions);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(service->calendar().timeZoneId(), "Pacific/Auckland");

    // The store lays a series out in the calendar it reads at each fetch: a
    // daily series begun at 09:00 in London in June falls at 09:00 London
    // time in November while London is the zone, and at the start's time of
    // day in Auckland (20:00) once Auckland is.
    {
        std::lock_guard lock(zone->mutex);
        zone->calendar = london();
    }
    // Takes a function where other tests pass a calendar, so the store can see the swap. The empty
    // mode leaves the series added below as the one event in it.
    auto store = SampleEventStore::makeStore(
        SampleMode::empty, [zone] { return zone->read(); }, now);
    EventRecord series;
    series.calendarIdentifier = "work";
    series.title = "Daily";
    series.start = *london().instant(2025, 6, 11, 9, 0, 0);
    series.end = *london().instant(2025, 6, 11, 9, 30, 0);
    series.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily};
    store->seedEvent(series);
    // Fetches a single day in the given calendar and returns the start if exactly one event is
    // found. A missing or doubled occurrence gives no value and so fails the comparison.
    const auto startsOn = [&](const PlatformCalendar& calendar) {
        const DayDate day = *DayDate::make(2025, 11, 12);
        const auto found = store->events(day.startOfDay(calendar), day.endOfDay(calendar), std::nullopt);
        return found.size() == 1 ? std::optional<Instant>(found[0].start) : std::nullopt;
    };
    // 09:00 in London is 08:00 UTC in June but 09:00 UTC in November, so repeating in fixed
    // 24-hour steps would miss by an hour.
    EXPECT_EQ(startsOn(london()), london().instant(2025, 11, 12, 9, 0, 0));
    const PlatformCalendar auckland("en_GB", *PlatformTimeZone::named("Pacific/Auckland"));
    {
        std::lock_guard lock(zone->mutex);
        zone->calendar = auckland;
    }
    EXPECT_EQ(store->calendar().timeZoneId(), "Pacific/Auckland");
    // The series starts at 08:00 UTC in June, which is 20:00 in Auckland. In November Auckland is
    // 13 hours ahead, so 20:00 there is 07:00 UTC, and the same series now falls on a different
    // instant than under London.
    EXPECT_EQ(startsOn(auckland), auckland.instant(2025, 11, 12, 20, 0, 0));
}

} // namespace VANTREL_TEST_FILE
} // namespace
