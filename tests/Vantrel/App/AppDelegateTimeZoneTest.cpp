/*
 * Drives a whole AppDelegate through system time zone changes and checks that an all-day event on
 * 5 March 2024 stays on that day in the composer and in the store. The fixture's zone member is
 * the shared state: the delegate and the date-keeping store both read it through callbacks, so a
 * test assigns it first and then sends the timeZone notification. Edits go through the real form
 * by simulated keys, and results are read from the inner store beneath the date-keeping wrapper.
 * Each loop pass edits the event that the previous pass saved.
 */
#include "support/QtTestApplication.h"
#include "support/StandInSystemStore.h"

#include "CalendarCore/Items/DayItem.h"
#include "EventService/Store/InMemoryEventStore.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Composer/DateTimeField.h"
#include "Vantrel/Shell/AppSettings.h"
#include "support/DateKeepingEventStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using test::processEventsUntil;

// The assembled application over a store that keeps all-day events as dates,
// as the calendar service does, launched in New York. Then the system's zone
// changes and the application's own follower hears of it.
class AppDelegateTimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("VANTREL_SAMPLE");
        AppSettings::registerDefaults(settings);
        settings.setBool(AppSettings::hasSeenWelcome, true);
        settings.setString(UpdateController::feedKey, "http://127.0.0.1:9/none"); // never checks
        // Kept in its own pointer as well as being wrapped below, so the tests can seed and read
        // records without passing through the wrapper's date handling.
        inner = std::make_shared<InMemoryEventStore>(
            PlatformCalendar::gregorian(), EventSnapshot::AccessState::fullAccess,
            EventSnapshot::AccessState::fullAccess,
            std::vector<CalendarInfo>{CalendarInfo{"work", "Work", RGBAColor::neutral, "On This Computer",
                                                   CalendarInfo::SourceKind::local, true, false}});
        // One day, 5 March, as the store keeps it.
        EventRecord holiday;
        holiday.calendarIdentifier = "work";
        holiday.title = "Holiday";
        holiday.isAllDay = true;
        holiday.start = fifth.startOfDay(PlatformCalendar::gregorian());
        // The end is inclusive: one second before 6 March begins, so 23:59:59 on the 5th. Ending
        // at midnight itself would touch the next day.
        holiday.end = addingSeconds(fifth.addingDays(1).startOfDay(PlatformCalendar::gregorian()), std::int64_t{-1});
        key = inner->seedEvent(holiday);
        // The lambda reads zone each time it is called, so assigning the member is enough to move
        // the store to a new zone.
        store = std::make_shared<testsupport::DateKeepingEventStore>(
            inner, [this] { return PlatformCalendar::current().withTimeZone(zone); });
        delegate = std::make_unique<AppDelegate>(
            LaunchOptions{}, AppDelegate::Environment{settings, "/nonexistent", [this] { return store; },
                                                      [this] { return zone; }, testsupport::standInCalendarApp()});
        delegate->finishLaunching();
    }
    void TearDown() override
    {
        // Runs while the settings, stores and zone that the delegate's callbacks reach through the
        // fixture are still alive.
        delegate->willTerminate();
        delegate.reset();
    }

    // Types `text` over the open composer's title and presses Return; true
    // once the window closed.
    bool saveWithTitle(const std::string& text)
    {
        ComposerWindowController& composer = *delegate->composer();
        // Key events need a focused field, and focus needs an active window, so this comes before
        // setFocus.
        QApplication::setActiveWindow(composer.window());
        QLineEdit* title = composer.form()->titleField();
        title->setFocus();
        // Selects the old title so that the typing replaces it instead of adding to it.
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(title, QString::fromStdString(text));
        QTest::keyClick(title, Qt::Key_Return);
        return processEventsUntil([&] { return composer.window() == nullptr; });
    }

    void expectStoredOnTheFifth(const std::string& title) const
    {
        // ASSERT_TRUE returns from this helper only, so a missing record is reported here without
        // being dereferenced, and the calling test carries on.
        const auto stored = inner->eventRecord(ItemKey::parse(key));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->title, title);
        EXPECT_EQ(testsupport::DateKeepingEventStore::days(*stored), std::pair(fifth, fifth));
    }

    // Members are destroyed in reverse order, so the delegate, declared last, goes before the
    // state its callbacks use.
    const DayDate fifth = *DayDate::make(2024, 3, 5);
    PlatformTimeZone zone = *PlatformTimeZone::named("America/New_York");
    MemorySettingsStore settings;
    std::shared_ptr<InMemoryEventStore> inner;
    std::shared_ptr<testsupport::DateKeepingEventStore> store;
    std::string key;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTimeZoneTest, AnAllDayEventEditedAfterTheZoneChangedKeepsItsDay)
{
    for (const char* next : {"Europe/Berlin", "Asia/Tokyo"}) {
        SCOPED_TRACE(next);
        // Set before the notification, so that whoever reacts to it already reads the new zone.
        // Fixed instants would fail here: New York's 5 March ends at 05:59:59 on the 6th in
        // Berlin.
        zone = *PlatformTimeZone::named(next);
        delegate->systemEvents().notify(SystemEvent::timeZone);
        const PlatformCalendar calendar = delegate->calendar().calendar();
        ASSERT_EQ(calendar.timeZoneId(), next);

        ComposerWindowController& composer = *delegate->composer();
        composer.openEdit(DayItem::makeID(key, fifth), nullptr);
        // Opening may finish only after events are processed; stopping on failure keeps the model
        // from being used without a window.
        ASSERT_TRUE(processEventsUntil([&] { return composer.window() != nullptr; }));
        const EventDraft& shown = composer.model()->draft();
        EXPECT_EQ(DayDate::containing(shown.start, calendar), fifth);
        // One millisecond is taken off so that an end at midnight on the 6th still counts as the
        // 5th.
        EXPECT_EQ(DayDate::containing(addingMilliseconds(shown.end, -1), calendar), fifth);

        ASSERT_TRUE(saveWithTitle(std::string("Holiday in ") + next));
        expectStoredOnTheFifth(std::string("Holiday in ") + next);
    }
}

// A composer opened before the change and saved after it: the form shows
// the same day in the new zone, and the save keeps the event on it, for a
// change eastwards, back westwards and eastwards across the date line.
TEST_F(AppDelegateTimeZoneTest, AnAllDayEventOpenBeforeTheZoneChangedKeepsItsDayWhenSavedAfter)
{
    for (const char* next : {"Europe/Berlin", "America/New_York", "Asia/Tokyo"}) {
        SCOPED_TRACE(next);
        ComposerWindowController& composer = *delegate->composer();
        composer.openEdit(DayItem::makeID(key, fifth), nullptr);
        ASSERT_TRUE(processEventsUntil([&] { return composer.window() != nullptr; }));

        zone = *PlatformTimeZone::named(next);
        delegate->systemEvents().notify(SystemEvent::timeZone);
        // The open composer may take up the new zone only after events run, so the form is checked
        // once its model reports that zone.
        EXPECT_TRUE(processEventsUntil([&] { return composer.model()->calendar().timeZoneId() == next; }));
        const PlatformCalendar calendar = delegate->calendar().calendar();
        ASSERT_EQ(calendar.timeZoneId(), next);
        EXPECT_EQ(composer.form()->startsPicker()->date(), QDate(2024, 3, 5));
        EXPECT_EQ(composer.form()->endsPicker()->date(), QDate(2024, 3, 5));
        // The shift in zone must not count as a user's edit, even though the draft's instants have
        // to move to stay on the same day.
        EXPECT_FALSE(composer.model()->isDirty());

        ASSERT_TRUE(saveWithTitle(std::string("Holiday, saved in ") + next));
        expectStoredOnTheFifth(std::string("Holiday, saved in ") + next);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
