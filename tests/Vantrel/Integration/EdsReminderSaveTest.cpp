// A new reminder saved as a user saves it, through the whole application over
// a private Evolution Data Server, read back from the calendar service: the
// panel's "+" opens the composer, a click on "Reminder", a click on "At a
// time", a click on Save. Tried in zones other than UTC (behind it with
// daylight saving, ahead of it, a half hour off), each one the system's zone
// for the test's process and for the calendar services it starts.

// GLib's headers first: they name fields after Qt's keywords.
#include "EventService/Eds/EdsEventStore.h"
#include "support/EdsTestCalendars.h"

#include "CalendarCore/Time/DayDate.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Integration/EditingCoordinator.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/UpdateController.h"
#include "support/DefaultLocale.h"
#include "support/PrivateEdsSession.h"
#include "support/ProcessOfItsOwn.h"
#include "support/QtTestApplication.h"
#include "support/StandInSystemStore.h"
#include "support/TestCaseName.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "CalendarCore/Time/PlatformTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using test::processEventsUntil;

struct Zone {
    const char* zone;
    const char* locale;
    // The time row and the line the service keeps, for a reminder due on
    // Tuesday 9 March 2027 at the next full hour after 10:31.
    const char* time;
    const char* due;
};

void PrintTo(const Zone& zone, std::ostream* out)
{
    *out << zone.zone << ", " << zone.locale;
}

class EdsReminderSaveTest : public ::testing::TestWithParam<Zone> {};

template <typename Widget>
Widget* withText(QWidget* parent, const char* text)
{
    for (auto* widget : parent->findChildren<Widget*>())
        if (widget->text() == QLatin1String(text) && widget->isVisible())
            return widget;
    return nullptr;
}

// Clicks on a widget through its window, as the platform delivers a click.
void clickThroughWindow(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(widget->window(), at));
}

TEST_P(EdsReminderSaveTest, TheServiceKeepsTheTimeTheFormShowed)
{
    const Zone place = GetParam();
    // In a process of its own: GLib keeps one session-bus connection per
    // process, and ICU and the C library their default zone.
    test::inAProcessOfItsOwn([&] {
        // The system's zone, for this process (C library, Qt, ICU) and, set
        // before the bus starts, for the calendar services it activates.
        ::setenv("TZ", place.zone, 1);
        ::tzset();
        PlatformTimeZone::resetCurrentToSystem();
        const testsupport::ScopedDefaultLocale locale(place.locale);
        PrivateEdsSession session("vantrel-reminder-zone");
        ASSERT_FALSE(session.root().empty());
        session.set("TZ", place.zone);
        ::unsetenv("DISPLAY");
        ASSERT_TRUE(session.startBus()) << "dbus-daemon did not start";

        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int argc = 1;
        char name[] = "EdsReminderSaveTest";
        char* argv[] = {name, nullptr};
        QApplication application(argc, argv);

        EdsEventStore::Options options;
        options.connectTimeout = test::edsConnectTimeout;
        auto store = std::make_shared<EdsEventStore>(options);
        MemorySettingsStore settings;
        AppSettings::registerDefaults(settings);
        settings.setBool(AppSettings::hasSeenWelcome, true);
        settings.setString(UpdateController::feedKey, "http://127.0.0.1:9/none"); // never checks
        AppDelegate delegate(LaunchOptions{},
                             AppDelegate::Environment{settings, "/nonexistent", [store] { return store; },
                                                      [&] { return *PlatformTimeZone::named(place.zone); },
                                                      testsupport::standInCalendarApp()});
        delegate.finishLaunching();
        const PlatformCalendar calendar = delegate.calendar().calendar();
        ASSERT_EQ(calendar.timeZoneId(), place.zone);

        // The panel's "+" on Tuesday 9 March 2027, at 10:31 there.
        const DayDate day = *DayDate::make(2027, 3, 9);
        ASSERT_NE(delegate.editing(), nullptr);
        delegate.editing()->newEvent(day);
        ComposerWindowController& composer = *delegate.composer();
        ASSERT_TRUE(processEventsUntil([&] { return composer.window() != nullptr; }));
        composer.model()->now = [&] { return *calendar.instant(2027, 3, 9, 10, 31, 0); };
        QApplication::setActiveWindow(composer.window());
        ComposerForm& form = *composer.form();
        ASSERT_TRUE(processEventsUntil([&] { return !form.model().store().reminderListGroups().empty(); }))
            << "no reminder list";

        QTest::keyClicks(form.titleField(), "Collect the bib");
        auto* reminder = withText<QAbstractButton>(form.kindPicker(), "Reminder");
        ASSERT_NE(reminder, nullptr);
        QTest::mouseClick(reminder, Qt::LeftButton);
        ASSERT_EQ(form.model().kind(), ComposerFormModel::Kind::reminder);
        QApplication::processEvents(); // the reminder's face laid out
        auto* atATime = withText<QCheckBox>(form.reminderFace(), "At a time");
        ASSERT_NE(atATime, nullptr);
        // The event's times untouched: the reminder has no time until one is asked for.
        EXPECT_FALSE(form.model().reminderHasTime());
        EXPECT_FALSE(atATime->isChecked());
        if (!atATime->isChecked())
            clickThroughWindow(atATime, QPoint(8, atATime->height() / 2)); // on the box
        ASSERT_TRUE(atATime->isChecked());
        QDateTimeEdit* time = nullptr;
        for (auto* edit : form.reminderFace()->findChildren<QDateTimeEdit*>())
            if (edit->isVisible() && !(edit->displayedSections() & QDateTimeEdit::DateSections_Mask))
                time = edit;
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->text().toStdString(), place.time);

        QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return composer.window() == nullptr; })) << "the composer stayed open";

        // Read back from the calendar service: the record, and the line it keeps.
        std::optional<ReminderRecord> saved;
        for (const CalendarInfo& list : store->calendarInfos(EventEntity::reminder))
            for (const ReminderRecord& record : store->incompleteReminders({list.id}))
                if (record.title == "Collect the bib")
                    saved = record;
        ASSERT_TRUE(saved);
        ASSERT_TRUE(saved->dueDate);
        EXPECT_EQ(saved->dueDate->year, 2027);
        EXPECT_EQ(saved->dueDate->month, 3);
        EXPECT_EQ(saved->dueDate->day, 9);
        EXPECT_EQ(saved->dueDate->hour, 11);
        EXPECT_EQ(saved->dueDate->minute, 0);
        EXPECT_EQ(saved->dueInstant(calendar), calendar.instant(2027, 3, 9, 11, 0, 0));
        const auto stored = EdsTestCalendars::storedICalendar(*store, saved->identifier, EventEntity::reminder);
        ASSERT_TRUE(stored);
        EXPECT_NE(stored->find(place.due), std::string::npos) << *stored;

        delegate.willTerminate();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Zones, EdsReminderSaveTest,
    ::testing::Values(Zone{"America/New_York", "en_US", "11:00\u202FAM", "DUE;TZID=America/New_York:20270309T110000"},
                      Zone{"Europe/Berlin", "de_DE", "11:00", "DUE;TZID=Europe/Berlin:20270309T110000"},
                      Zone{"Asia/Kolkata", "en_US", "11:00\u202FAM", "DUE;TZID=Asia/Kolkata:20270309T110000"}),
    [](const ::testing::TestParamInfo<Zone>& tried) { return test::caseName(tried.param.zone); });

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
