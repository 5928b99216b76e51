// A save retried after the calendar service ran out of time, through the
// whole application over a private Evolution Data Server: a new event or
// reminder typed (in the composer, or in quick entry), the calendar service
// stopped (SIGSTOP) before Return, so the store gives up on it after its read
// limit (a short one here) and the form says so and keeps what was typed;
// then the service resumes and stores what it had been sent; then Return
// again, as the user retries. The calendar then holds the item once, as the
// second attempt had it. Each case runs in a process of its own.

// GLib's headers first: they name fields after Qt's keywords.
#include "support/EdsTestCalendars.h"

#include "support/EdsAppWorld.h"

#include "CalendarCore/Time/DayDate.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Composer/QuickEntryModel.h"
#include "Vantrel/Integration/EditingCoordinator.h"
#include "Vantrel/Integration/EventComposerStore.h"
#include "support/ProcessOfItsOwn.h"
#include "support/QtTestApplication.h"
#include "support/RecordingQuickEntryHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <ostream>
#include <source_location>
#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using namespace std::chrono_literals;
using World = test::EdsAppWorld;

// Runs the application's events until `condition` holds, at most `limit`
// (test::processEventsUntil() with a longer limit: a save here outlasts
// the store's waits for the stopped service).
::testing::AssertionResult eventsUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 120s,
                                       std::source_location where = std::source_location::current())
{
    return test::processEventsUntil(condition, {}, limit, where);
}

// How long the store waits for the stopped service.
constexpr auto readLimit = 3s;
// What the form says when the service did not answer.
constexpr const char* timedOut = "did not answer in time";

enum class Way { composerEvent, composerReminder, quickEntryEvent, quickEntryReminder };

void PrintTo(Way way, std::ostream* out)
{
    *out << (way == Way::composerEvent      ? "composer, event"
             : way == Way::composerReminder ? "composer, reminder"
             : way == Way::quickEntryEvent  ? "quick entry, event"
                                            : "quick entry, reminder");
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

template <typename Widget>
Widget* withText(QWidget* parent, const char* text)
{
    for (auto* widget : parent->findChildren<Widget*>())
        if (widget->text() == QLatin1String(text) && widget->isVisible())
            return widget;
    return nullptr;
}

// The visible title field of the form's face.
QLineEdit* titleField(ComposerForm& form)
{
    if (form.model().kind() == ComposerFormModel::Kind::event)
        return form.titleField();
    for (auto* field : form.reminderFace()->findChildren<QLineEdit*>())
        if (field->isVisible() && field->accessibleName() == QLatin1String("Title"))
            return field;
    return nullptr;
}

// The tries of one save: a first attempt made while the calendar service is
// stopped, and, once it answers again and has stored that attempt, the
// second. `stored` counts the items in the calendar.
struct Attempts {
    std::function<void()> first;
    std::function<std::string()> failure; // what the form shows once the first failed ("" while it works)
    std::function<void()> again;
    std::function<bool()> done;
    std::function<std::size_t()> stored;
};

void retry(World& world, const Attempts& attempts)
{
    {
        test::StoppedProcesses hung(world.calendarServices());
        attempts.first();
        ASSERT_TRUE(eventsUntil([&] { return !attempts.failure().empty(); }))
            << "the save did not fail while the calendar service was stopped";
        EXPECT_TRUE(contains(attempts.failure(), timedOut)) << attempts.failure();
        std::cout << "the first attempt failed: " << attempts.failure() << std::endl;
    }
    // The service answers again, and stores what it was sent meanwhile.
    ASSERT_TRUE(eventsUntil([&] { return attempts.stored() == 1; }))
        << "the first attempt was not stored after the service resumed";
    // Return again, as the user does; and again should a loaded machine make
    // the store give up on the working service too: however often, one copy.
    for (int tries = 0; tries < 5 && !attempts.done(); ++tries) {
        attempts.again();
        eventsUntil([&] { return attempts.done() || !attempts.failure().empty(); });
    }
    ASSERT_TRUE(attempts.done()) << "the save did not succeed again: " << attempts.failure();
    EXPECT_EQ(attempts.stored(), 1u);
}

class EdsRetriedSaveTest : public ::testing::TestWithParam<Way> {};

TEST_P(EdsRetriedSaveTest, TheSecondSaveKeepsOneCopy)
{
    const Way way = GetParam();
    test::inAProcessOfItsOwn([&] {
        World world("Europe/Berlin", readLimit);
        ASSERT_TRUE(world.started());
        AppDelegate& app = *world.delegate;
        const PlatformCalendar calendar = world.calendar();
        const DayDate day = *DayDate::make(2027, 5, 12);
        const Instant from = day.startOfDay(calendar);
        const Instant to = day.endOfDay(calendar);
        ASSERT_TRUE(eventsUntil([&] {
            return !app.composerStore()->calendarGroups().empty() && !app.composerStore()->reminderListGroups().empty();
        })) << "no calendar";
        // The task lists connect when reminders are first read (the calendars
        // when the store starts): read them, so that both kinds of write
        // reach the service before it stops.
        (void)world.remindersTitled(std::string());
        ASSERT_FALSE(world.calendarServices().empty()) << "no calendar service runs";

        const bool reminder = way == Way::composerReminder || way == Way::quickEntryReminder;
        const std::string title = reminder ? "Pay Vod" : "Call Vod";
        const auto stored = [&]() -> std::size_t {
            return reminder ? world.remindersTitled(title).size() : world.eventsTitled(title, from, to).size();
        };

        if (way == Way::composerEvent || way == Way::composerReminder) {
            // The panel's "+" on the day, a title, Return.
            app.editing()->newEvent(day);
            ComposerWindowController& composer = *app.composer();
            ASSERT_TRUE(eventsUntil([&] { return composer.window() != nullptr; }));
            QApplication::setActiveWindow(composer.window());
            ComposerForm& form = *composer.form();
            form.titleField()->setFocus(Qt::OtherFocusReason);
            QTest::keyClicks(form.titleField(), QString::fromStdString(title));
            if (reminder) {
                auto* kind = withText<QAbstractButton>(form.kindPicker(), "Reminder");
                ASSERT_NE(kind, nullptr);
                QTest::mouseClick(kind, Qt::LeftButton);
                ASSERT_EQ(form.model().kind(), ComposerFormModel::Kind::reminder);
                QApplication::processEvents();
            }
            QLineEdit* field = titleField(form);
            ASSERT_NE(field, nullptr);
            const auto failure = [&] {
                return composer.model() && !composer.model()->isBusy() ? composer.model()->errorMessage().value_or("")
                                                                       : std::string();
            };
            retry(world, Attempts{
                             .first = [&] { QTest::keyClick(field, Qt::Key_Return); },
                             .failure = failure,
                             .again = [&] { QTest::keyClick(titleField(form), Qt::Key_Return); },
                             .done = [&] { return composer.window() == nullptr; },
                             .stored = stored,
                         });
        } else {
            // Quick entry as the panel's field drives it: the line, Return.
            const std::shared_ptr<ComposerStore> store(app.composerStore(), [](ComposerStore*) {});
            QuickEntryModel quick(
                store, app.calendar(), QuickEntryScale::medium,
                [&world] {
                    return ComposerDefaults::current(std::nullopt, world.calendar().timeZoneId(), world.settings());
                },
                [&app] { return &app.undoManager(); }, app.mainQueue());
            testsupport::RecordingQuickEntryHost host;
            quick.setHost(&host);
            quick.setFocused(true);
            quick.setText((reminder ? "remind me to " : "") + title + " 2027-05-12 9am");
            ASSERT_TRUE(eventsUntil([&] { return quick.hint().kind == QuickEntryHint::Kind::chips; }));
            const auto failure = [&] {
                return !quick.isSaving() && quick.hint().kind == QuickEntryHint::Kind::error ? quick.hint().text
                                                                                             : std::string();
            };
            retry(world, Attempts{
                             .first = [&] { quick.submit(false); },
                             .failure = failure,
                             .again = [&] { quick.submit(false); },
                             .done = [&] { return !host.saves.empty(); },
                             .stored = stored,
                         });
        }

        // What the calendar keeps: one item, under the identity both attempts
        // had.
        std::vector<std::string> identifiers;
        if (reminder)
            for (const ReminderRecord& record : world.remindersTitled(title))
                identifiers.push_back(record.identifier);
        else
            for (const EventRecord& record : world.eventsTitled(title, from, to))
                identifiers.push_back(record.identifier);
        for (const std::string& identifier : identifiers)
            std::cout << "stored:\n"
                      << EdsTestCalendars::storedICalendar(*world.store, identifier,
                                                           reminder ? EventEntity::reminder : EventEntity::event)
                             .value_or("(none)")
                      << std::endl;
        EXPECT_EQ(identifiers.size(), 1u);
    });
}

INSTANTIATE_TEST_SUITE_P(Ways, EdsRetriedSaveTest,
                         ::testing::Values(Way::composerEvent, Way::composerReminder, Way::quickEntryEvent,
                                           Way::quickEntryReminder),
                         [](const ::testing::TestParamInfo<Way>& tried) {
                             switch (tried.param) {
                             case Way::composerEvent:
                                 return std::string("ComposerEvent");
                             case Way::composerReminder:
                                 return std::string("ComposerReminder");
                             case Way::quickEntryEvent:
                                 return std::string("QuickEntryEvent");
                             case Way::quickEntryReminder:
                                 return std::string("QuickEntryReminder");
                             }
                             return std::string();
                         });

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
