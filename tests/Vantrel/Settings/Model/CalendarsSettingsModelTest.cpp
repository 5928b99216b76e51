/*
 * Checks CalendarsSettingsModel on two routes. With Live, calendars and access pass from an
 * in-memory store through a running event service and a snapshot model to the settings model, and
 * changes travel back through the service into the settings. With Sample there is neither service
 * nor snapshot model: the model makes up its data from a SampleMode and writes to a separate
 * store. Both routes run on manual executors, so a test must drive the queues before it can see
 * anything that is posted rather than done at once.
 */
#include "Vantrel/Settings/Model/CalendarsSettingsModel.h"

#include "Platform/SettingsStore.h"

#include "support/CLibraryLocale.h"
#include "support/ForwardingEventStore.h"
#include "support/InMemoryEventService.h"
#include "support/UtcTime.h"

#include <gtest/gtest.h>

#include <map>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using AccessState = EventSnapshot::AccessState;
using Keys = EventServiceOptions::Keys;

using testsupport::at;
using testsupport::utc;

// The id also fills the second field, so tests need to name a calendar only once. The defaults
// give a writable event calendar; list set to true makes a reminder list.
CalendarInfo calendar(std::string id, std::string account, bool writable = true, bool list = false)
{
    return CalendarInfo{id,       id,  RGBAColor::neutral, std::move(account), CalendarInfo::SourceKind::local,
                        writable, list};
}

// An in-memory store whose calendars and access the test changes while the
// service runs: calendars can be hidden and access overridden.
class ChangingStore final : public testsupport::ForwardingEventStore {
public:
    explicit ChangingStore(std::shared_ptr<InMemoryEventStore> inner) : ForwardingEventStore(std::move(inner)) {}

    // Ids left out of every calendarInfos() answer, for events and reminders alike. Changing the
    // set signals nothing, so a test has to ask for a refresh afterwards.
    std::set<std::string> hidden;
    // Overrides per entity. An entity without an entry falls through to the inner store, so
    // clear() brings the original access back.
    std::map<EventEntity, AccessState> access;

    AccessState authorizationStatus(EventEntity e) override
    {
        const auto it = access.find(e);
        return it != access.end() ? it->second : inner().authorizationStatus(e);
    }
    std::vector<CalendarInfo> calendarInfos(EventEntity e) override
    {
        std::vector<CalendarInfo> shown;
        // The list is the call's own result, so moving entries out of it does not disturb the
        // inner store.
        for (auto& c : inner().calendarInfos(e)) {
            if (!hidden.count(c.id))
                shown.push_back(std::move(c));
        }
        return shown;
    }
};

// The whole live chain in one fixture. Member order matters: the model gets a raw pointer to
// events and is therefore declared after it, and connection comes last so that it is released
// first when the fixture goes.
struct Live : testsupport::InMemoryEventService {
    MemorySettingsStore sampleSettings;
    // The store the service reads, over the in-memory one.
    std::shared_ptr<ChangingStore> changing;
    std::unique_ptr<EventSnapshotModel> events;
    std::unique_ptr<CalendarsSettingsModel> model;
    // Counts the model's notifications. The observer captures this, so a Live has to stay where it
    // was built.
    int changes = 0;
    Connection connection;

    Live()
        : InMemoryEventService(
              at(2026, 3, 10, 9),
              {utc(),
               {calendar("work", "Local"), calendar("home", "Local"), calendar("birthdays", "Other", false),
                calendar("todo", "Local", true, true), calendar("shopping", "Local", true, true)}})
    {
        // Set before the service starts, so that its first fetch can already find "work" as the
        // default.
        store->setDefaultCalendarID("work", EventEntity::event);
        // Wraps the same store that the base fixture filled. The service is then built on the
        // wrapper, which lets hidden and access reach its reads.
        changing = std::make_shared<ChangingStore>(store);
        makeService(configuration([] { return utc(); }, changing));
        service->start();
        events = std::make_unique<EventSnapshotModel>(*service, main, utc(), at(2026, 3, 10, 9));
        // No sample mode is given, which selects the live route. The lookup answers nullopt to
        // every name, so the environment of the test run cannot change the result.
        model = std::make_unique<CalendarsSettingsModel>(events.get(), settings, std::nullopt, sampleSettings, main,
                                                         [](std::string_view) { return std::nullopt; });
        connection = model->observe([this] { ++changes; });
    }

    // Five rounds rather than one, because work done in a round can set off more: a stored change
    // may lead to a fetch, and that to a new snapshot. The service queue moves on by 10.0 in all.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            serviceQueue->advance(2.0);
            run(20);
        }
    }

    // Reads the live settings, not sampleSettings. The result is empty when the key has no value,
    // which tests use to tell a removed key from an empty one.
    std::optional<SettingsStore::Value> stored(std::string_view key) const { return settings.storedObject(key); }
};

using IDs = std::set<std::string>;

TEST(CalendarsSettingsModelTest, BeforeTheFirstSnapshotNothingIsLoadedAndARefreshBringsTheCalendars)
{
    Live h;
    EXPECT_FALSE(h.model->isLoaded());
    EXPECT_TRUE(h.model->calendars().empty());
    h.settle();
    ASSERT_TRUE(h.model->isLoaded());
    EXPECT_EQ(h.model->calendars().size(), 5u);
    // Nothing is stored yet, and that counts as everything selected, including the read-only
    // "birthdays".
    EXPECT_EQ(h.model->selectedCalendarIDs(), (IDs{"work", "home", "birthdays"}));
    EXPECT_EQ(h.model->selectedReminderListIDs(), (IDs{"todo", "shopping"}));
    EXPECT_EQ(h.model->defaultCalendarID(), "work");
    EXPECT_EQ(h.model->authorization().events, AccessState::fullAccess);
    // Of the five, "birthdays" is read-only and two are reminder lists, which leaves "home" and
    // "work".
    ASSERT_EQ(h.model->writableCalendars().size(), 2u);
    EXPECT_EQ(h.model->writableCalendars()[0].id, "home"); // display order
    EXPECT_EQ(h.model->writableCalendars()[1].id, "work");
    EXPECT_GT(h.changes, 0);
}

TEST(CalendarsSettingsModelTest, FollowsCalendarsThatVanishAndComeBack)
{
    Live h;
    h.settle();
    h.changing->hidden = {"home", "shopping"};
    h.events->refresh();
    h.settle();
    EXPECT_EQ(h.model->calendars().size(), 3u);
    EXPECT_EQ(h.model->eventCalendars().size(), 2u);
    EXPECT_EQ(h.model->reminderLists().size(), 1u);

    h.changing->hidden.clear();
    h.events->refresh();
    h.settle();
    EXPECT_EQ(h.model->calendars().size(), 5u);
    // Vanishing does not untick a calendar: "home" returns still selected.
    EXPECT_TRUE(h.model->isSelected(calendar("home", "Local")));
}

TEST(CalendarsSettingsModelTest, AnAccessChangeIsReadAgainAndRefetches)
{
    Live h;
    h.settle();
    // The two entities get different states, so that a mix-up between them would show.
    h.changing->access[EventEntity::event] = AccessState::denied;
    h.changing->access[EventEntity::reminder] = AccessState::writeOnly;
    // One call has to do both things: read the access again and fetch again under it. The test
    // never calls events->refresh() itself.
    h.model->refreshAuthorization();
    h.settle();
    EXPECT_EQ(h.model->authorization().events, AccessState::denied);
    EXPECT_EQ(h.model->authorization().reminders, AccessState::writeOnly);
    // The refetch under denied access brings no calendars.
    EXPECT_TRUE(h.model->eventCalendars().empty());

    h.changing->access.clear();
    h.model->refreshAuthorization();
    h.settle();
    EXPECT_EQ(h.model->authorization().events, AccessState::fullAccess);
    EXPECT_EQ(h.model->eventCalendars().size(), 3u);
}

TEST(CalendarsSettingsModelTest, TickingShowsAtOnceAndTheServiceStoresTheWholeSortedSelection)
{
    Live h;
    h.settle();
    h.model->setSelected(false, calendar("home", "Local"));
    // Checked before settle(): the model shows the tick without waiting for the service to store
    // it.
    EXPECT_EQ(h.model->selectedCalendarIDs(), (IDs{"work", "birthdays"}));
    h.settle();
    // What is stored is the full list of ids still selected, in sorted order, not the one that was
    // unticked.
    EXPECT_EQ(h.stored(Keys::selected), (SettingsStore::Value{"birthdays", "work"}));
    EXPECT_EQ(h.model->selectedCalendarIDs(), (IDs{"work", "birthdays"}));

    h.model->setSelected(false, calendar("work", "Local"));
    h.model->setSelected(false, calendar("birthdays", "Other"));
    h.settle();
    // Unticking the last calendar stores an empty array. Removing the key instead would mean that
    // everything is selected again.
    EXPECT_EQ(h.stored(Keys::selected), SettingsStore::Value::array());
    EXPECT_TRUE(h.model->selectedCalendarIDs().empty());

    h.model->setSelected(false, calendar("todo", "Local", true, true));
    h.settle();
    // A reminder list goes to its own key, so the empty calendar selection above is left alone.
    EXPECT_EQ(h.stored(Keys::selectedReminderLists), (SettingsStore::Value{"shopping"}));
}

// An absent list leaves that side as it was, while an empty one clears it. Unknown ids are
// dropped, as {"gone", "home"} becomes {"home"}, but when no id is known, as with {"gone",
// "lost"}, the old selection stays instead of becoming empty.
TEST(CalendarsSettingsModelTest, ReplaceSelectionKeepsOnlyKnownCalendars)
{
    struct Row {
        const char* name;
        std::optional<std::vector<std::string>> calendars;
        std::optional<std::vector<std::string>> lists;
        IDs expectedCalendars;
        IDs expectedLists;
    };
    const Row rows[] = {
        {"none of them exists here", std::vector<std::string>{"gone", "lost"}, std::nullopt,
         IDs{"work", "home", "birthdays"}, IDs{"todo", "shopping"}},
        {"an empty list selects nothing", std::vector<std::string>{}, std::nullopt, IDs{}, IDs{"todo", "shopping"}},
        {"unknown ones are dropped", std::vector<std::string>{"gone", "home"}, std::nullopt, IDs{"home"},
         IDs{"todo", "shopping"}},
        {"only the lists", std::nullopt, std::vector<std::string>{"todo"}, IDs{"work", "home", "birthdays"},
         IDs{"todo"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row, so that each starts with everything selected.
        Live h;
        h.settle();
        h.model->replaceSelection(row.calendars, row.lists);
        h.settle();
        EXPECT_EQ(h.model->selectedCalendarIDs(), row.expectedCalendars);
        EXPECT_EQ(h.model->selectedReminderListIDs(), row.expectedLists);
    }
}

TEST(CalendarsSettingsModelTest, AnImportBeforeTheCalendarsAreKnownKeepsTheFilesIdentifiers)
{
    Live h;
    ASSERT_FALSE(h.model->isLoaded());
    h.model->replaceSelection(std::vector<std::string>{"work", "elsewhere"}, std::nullopt);
    // With no calendars loaded there is nothing to compare ids with, so "elsewhere" is kept, and
    // it stays in the stored selection after loading too.
    EXPECT_EQ(h.model->selectedCalendarIDs(), (IDs{"work", "elsewhere"}));
    h.settle();
    EXPECT_EQ(h.stored(Keys::selected), (SettingsStore::Value{"elsewhere", "work"}));
}

TEST(CalendarsSettingsModelTest, FlagsFollowTheSettersAndEveryChangeOfTheStore)
{
    Live h;
    h.settle();
    EXPECT_FALSE(h.model->flags().showsDeclined);
    h.model->setShowsDeclined(true);
    EXPECT_TRUE(h.model->flags().showsDeclined);
    h.settle();
    EXPECT_EQ(h.stored(Keys::showDeclined), SettingsStore::Value(true));
    // The setter has to reach the running service as well as the stored key.
    EXPECT_TRUE(h.service->options().showsDeclined);

    // The panel (or an import) changes a key behind the model's back.
    h.settings.setBool(Keys::mergeDuplicates, false);
    h.settle();
    EXPECT_FALSE(h.model->flags().mergesDuplicates);

    // A key that is not about calendars must not notify the observers, so the count has to stay
    // the same.
    const int before = h.changes;
    h.settings.setBool("appearance.showWeekNumbers", true);
    h.main.runUntilIdle();
    EXPECT_EQ(h.changes, before);
}

TEST(CalendarsSettingsModelTest, DefaultCalendarGoesThroughTheService)
{
    Live h;
    h.settle();
    h.model->setDefaultCalendar("home");
    // The flag changes at once; the stored key follows only after settle().
    EXPECT_EQ(h.model->flags().defaultCalendarID, "home");
    h.settle();
    EXPECT_EQ(h.stored(Keys::defaultCalendar), SettingsStore::Value("home"));
    EXPECT_EQ(h.model->defaultCalendarID(), "home");
    h.model->setDefaultCalendar(std::nullopt);
    h.settle();
    // Clearing the default removes the key rather than storing an empty value.
    EXPECT_FALSE(h.stored(Keys::defaultCalendar));
}

TEST(CalendarsSettingsModelTest, ALateCompletionAfterTheModelIsGoneDoesNothing)
{
    Live h;
    h.settle();
    // Both calls can leave work queued that ends after the model is destroyed, and the later
    // settings change would notify it if it still listened. The test passes when settle() gets
    // through this without touching the freed model.
    h.model->setShowsReminders(true);
    h.model->refreshAuthorization();
    h.model.reset();
    h.settings.setBool(Keys::showOverdue, false);
    h.settle();
    SUCCEED();
}

// The mode sets both states and the variable can replace only the one for reminders. Its case does
// not matter, and an unknown word such as "yes" leaves the mode's own state in place.
TEST(CalendarsSettingsModelTest, SampleAuthorizationByModeAndOverride)
{
    using A = EventSnapshot::Authorization;
    struct Row {
        SampleMode mode;
        std::optional<std::string> variable;
        A expected;
    };
    const Row rows[] = {
        {SampleMode::full, std::nullopt, {AccessState::fullAccess, AccessState::fullAccess}},
        {SampleMode::empty, std::nullopt, {AccessState::fullAccess, AccessState::fullAccess}},
        {SampleMode::nocalendars, std::nullopt, {AccessState::fullAccess, AccessState::fullAccess}},
        {SampleMode::denied, std::nullopt, {AccessState::denied, AccessState::denied}},
        {SampleMode::notasked, std::nullopt, {AccessState::notDetermined, AccessState::notDetermined}},
        {SampleMode::writeonly, std::nullopt, {AccessState::writeOnly, AccessState::notDetermined}},
        {SampleMode::full, "DENIED", {AccessState::fullAccess, AccessState::denied}},
        {SampleMode::denied, "granted", {AccessState::denied, AccessState::fullAccess}},
        {SampleMode::full, "NotAsked", {AccessState::fullAccess, AccessState::notDetermined}},
        {SampleMode::writeonly, "yes", {AccessState::writeOnly, AccessState::notDetermined}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.mode)) + " " + row.variable.value_or("-"));
        EXPECT_EQ(CalendarsSettingsModel::sampleAuthorization(row.mode, row.variable), row.expected);
    }
}

// The switch's words are read by ASCII's case rules, whatever locale the
// application object has set: in Turkish the C library lowers "I" to itself.
TEST(CalendarsSettingsModelTest, SampleRemindersOverrideReadsTheSameInTurkish)
{
    testsupport::ScopedCLibraryLocale turkish("tr_TR.UTF-8");
    if (!turkish.installed())
        GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
    // Two bytes in UTF-8. "DEN" + this + "ED" must not be read as "denied", so the last row keeps
    // the fullAccess that comes with SampleMode::full.
    const std::string dottedCapitalI = "\xC4\xB0"; // U+0130, no ASCII letter
    const std::pair<std::string, AccessState> rows[] = {
        {"DENIED", AccessState::denied},
        {"Denied", AccessState::denied},
        {"GRANTED", AccessState::fullAccess},
        {"NOTASKED", AccessState::notDetermined},
        {"DEN" + dottedCapitalI + "ED", AccessState::fullAccess},
    };
    for (const auto& [variable, reminders] : rows) {
        SCOPED_TRACE(variable);
        EXPECT_EQ(CalendarsSettingsModel::sampleAuthorization(SampleMode::full, variable).reminders, reminders);
    }
}

TEST(CalendarsSettingsModelTest, SampleCalendarsComeInTheirOrderWithKindsFromTheAccount)
{
    const auto calendars = CalendarsSettingsModel::sampleCalendars(SampleMode::full);
    ASSERT_EQ(calendars.size(), 5u);
    const char* ids[] = {"work", "personal", "family", "holidays", "reminders"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(calendars[i].id, ids[i]);
    EXPECT_EQ(calendars[2].sourceKind, CalendarInfo::SourceKind::calDAV);
    EXPECT_EQ(calendars[3].sourceKind, CalendarInfo::SourceKind::subscribed);
    EXPECT_FALSE(calendars[3].allowsModifications);
    EXPECT_TRUE(calendars[4].isReminderList);
    // Denied access yields no calendars, whereas SampleMode::empty still has all five.
    EXPECT_TRUE(CalendarsSettingsModel::sampleCalendars(SampleMode::denied).empty());
    EXPECT_EQ(CalendarsSettingsModel::sampleCalendars(SampleMode::empty).size(), 5u);
}

// The model is built without a snapshot model. It has two stores so that a test can see which one
// a write lands in; they and the executor are declared before the model because its constructor
// takes them.
struct Sample {
    MemorySettingsStore settings;
    MemorySettingsStore sampleSettings;
    ManualExecutor main;
    CalendarsSettingsModel model;

    // The lookup keeps its own copy of reminders, since the parameter is gone once the constructor
    // returns.
    explicit Sample(SampleMode mode, std::optional<std::string> reminders = std::nullopt)
        : model(nullptr, settings, mode, sampleSettings, main,
                [reminders](std::string_view name) -> std::optional<std::string> {
                    if (name == CalendarsSettingsModel::sampleRemindersVariable)
                        return reminders;
                    return std::nullopt;
                })
    {}
};

TEST(CalendarsSettingsModelTest, SampleModeSelectsEverythingAndWritesSortedSelectionsIntoTheSampleSuite)
{
    Sample s(SampleMode::full);
    EXPECT_TRUE(s.model.isLoaded());
    EXPECT_EQ(s.model.selectedCalendarIDs(), (IDs{"work", "personal", "family", "holidays"}));
    EXPECT_EQ(s.model.selectedReminderListIDs(), (IDs{"reminders"}));
    EXPECT_EQ(s.model.defaultCalendarID(), "work");

    // Index 1 is "personal", so the other three event calendars remain.
    s.model.setSelected(false, CalendarsSettingsModel::sampleCalendars(SampleMode::full)[1]);
    // Already stored before the executor runs, as no service stands in between. The ordinary
    // settings must stay untouched.
    EXPECT_EQ(s.sampleSettings.storedObject(Keys::selected), (SettingsStore::Value{"family", "holidays", "work"}));
    EXPECT_FALSE(s.settings.storedObject(Keys::selected));
    s.main.runUntilIdle();
    EXPECT_EQ(s.model.selectedCalendarIDs(), (IDs{"work", "family", "holidays"}));

    s.model.setShowsOverdue(false);
    s.main.runUntilIdle();
    EXPECT_EQ(s.sampleSettings.storedObject(Keys::showOverdue), SettingsStore::Value(false));
    EXPECT_FALSE(s.model.flags().showsOverdue);
}

TEST(CalendarsSettingsModelTest, SampleModeGrantsRemindersWhenTurnedOnWhileNotAsked)
{
    Sample s(SampleMode::notasked);
    EXPECT_EQ(s.model.authorization().reminders, AccessState::notDetermined);
    s.model.setShowsReminders(true);
    // Granted within the call, without running the executor: turning reminders on while access is
    // undetermined also settles the access.
    EXPECT_EQ(s.model.authorization().reminders, AccessState::fullAccess);
    EXPECT_EQ(s.sampleSettings.storedObject(Keys::showReminders), SettingsStore::Value(true));

    Sample denied(SampleMode::full, "DENIED");
    EXPECT_EQ(denied.model.authorization().reminders, AccessState::denied);
    // An explicit request grants access even from denied.
    denied.model.requestRemindersAccess();
    EXPECT_EQ(denied.model.authorization().reminders, AccessState::fullAccess);
}

TEST(CalendarsSettingsModelTest, SampleModeClearingTheDefaultFallsBackToTheFirstWritableCalendar)
{
    Sample s(SampleMode::full);
    s.model.setDefaultCalendar("family");
    EXPECT_EQ(s.model.defaultCalendarID(), "family");
    EXPECT_EQ(s.sampleSettings.storedObject(Keys::defaultCalendar), SettingsStore::Value("family"));
    s.model.setDefaultCalendar(std::nullopt);
    EXPECT_FALSE(s.sampleSettings.storedObject(Keys::defaultCalendar));
    // "work" is the first writable entry in the sample order. SampleMode::nocalendars has none to
    // fall back to, so there the default stays empty.
    EXPECT_EQ(s.model.defaultCalendarID(), "work");

    Sample none(SampleMode::nocalendars);
    none.model.setDefaultCalendar(std::nullopt);
    EXPECT_FALSE(none.model.defaultCalendarID());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
