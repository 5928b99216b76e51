// Times in the hours the clocks change, saved as a user saves them and read
// back from a private Evolution Data Server: by quick entry (its model, as
// the panel's field drives it, for an event and for a reminder) and by the
// composer (the panel's "+", a title, a start time, Save; and a reminder
// whose time is set before its day), on the nights Lord Howe's clocks go
// back half an hour (4 April 2027, 02:00 -> 01:30) and forward half an hour
// (3 October 2027, 02:00 -> 02:30), and Berlin's go back an hour
// (31 October 2027, 03:00 -> 02:00) and forward an hour (28 March 2027,
// 02:00 -> 03:00). A local time that occurs twice is its first occurrence,
// one the clocks skip moves forward by the gap; what the form showed, start
// and length, is what the service keeps and what reads back. And an event
// another program stored in the repeated hour reads at its first occurrence.
// Each case runs in a process of its own with the zone as the system's zone.

// GLib's headers first: they name fields after Qt's keywords.
#include "support/EdsTestCalendars.h"

#include "support/EdsAppWorld.h"

#include "CalendarCore/Time/DayDate.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Composer/DateTimeField.h"
#include "Vantrel/Composer/QuickEntryModel.h"
#include "Vantrel/Integration/EditingCoordinator.h"
#include "Vantrel/Integration/EventComposerStore.h"
#include "support/ProcessOfItsOwn.h"
#include "support/QtTestApplication.h"
#include "support/RecordingQuickEntryHost.h"
#include "support/TestCaseName.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using test::processEventsUntil;

struct Night {
    const char* zone;
    int year;
    int month;
    int day;
    // The time typed, as words and as the hour and minute entered into a
    // time field, and what it means: the hour and minute shown (written
    // "h:mm" too), the instant (a repeated time's first occurrence; a
    // skipped one forward by the gap), and the end an hour later as the
    // form shows it.
    const char* typed;
    int enteredHour;
    int enteredMinute;
    int hour;
    int minute;
    const char* shown;
    std::int64_t start; // whole seconds since 1970
    int endHour;
    int endMinute;
    // The lines the calendar service keeps.
    const char* dtstart;
    const char* dtend;
};

enum class Way { quickEntry, composer, reminder, composerReminder };

struct Case {
    Night night;
    Way way;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.night.zone << ", " << c.night.month << "/" << c.night.day
         << (c.way == Way::quickEntry ? ", quick entry"
             : c.way == Way::composer ? ", composer"
             : c.way == Way::reminder ? ", reminder"
                                      : ", composer reminder");
}

// 01:45 at +11:00 (14:45 UTC), before the clocks go back; an hour later is
// 02:15 at +10:30.
const Night lordHowe{.zone = "Australia/Lord_Howe",
                     .year = 2027,
                     .month = 4,
                     .day = 4,
                     .typed = "1:45am",
                     .enteredHour = 1,
                     .enteredMinute = 45,
                     .hour = 1,
                     .minute = 45,
                     .shown = "1:45",
                     .start = 1806763500,
                     .endHour = 2,
                     .endMinute = 15,
                     .dtstart = "DTSTART;TZID=Australia/Lord_Howe:20270404T014500",
                     .dtend = "DTEND;TZID=Australia/Lord_Howe:20270404T021500"};
// 02:30 summer time (00:30 UTC); an hour later is the second 02:30, winter
// time (01:30 UTC).
const Night berlin{.zone = "Europe/Berlin",
                   .year = 2027,
                   .month = 10,
                   .day = 31,
                   .typed = "2:30am",
                   .enteredHour = 2,
                   .enteredMinute = 30,
                   .hour = 2,
                   .minute = 30,
                   .shown = "2:30",
                   .start = 1824942600,
                   .endHour = 2,
                   .endMinute = 30,
                   .dtstart = "DTSTART;TZID=Europe/Berlin:20271031T023000",
                   .dtend = "DTEND:20271031T013000Z"};
// 02:30 does not occur: the clocks go from 02:00 to 03:00 summer time, so it
// is 03:30 summer time (01:30 UTC); an hour later is 04:30.
const Night berlinSpring{.zone = "Europe/Berlin",
                         .year = 2027,
                         .month = 3,
                         .day = 28,
                         .typed = "2:30am",
                         .enteredHour = 2,
                         .enteredMinute = 30,
                         .hour = 3,
                         .minute = 30,
                         .shown = "3:30",
                         .start = 1806197400,
                         .endHour = 4,
                         .endMinute = 30,
                         .dtstart = "DTSTART;TZID=Europe/Berlin:20270328T033000",
                         .dtend = "DTEND;TZID=Europe/Berlin:20270328T043000"};
// 02:15 does not occur: the clocks go from 02:00 at +10:30 to 02:30 at
// +11:00, so it is 02:45 (15:45 UTC the day before); an hour later is 03:45.
const Night lordHoweSpring{.zone = "Australia/Lord_Howe",
                           .year = 2027,
                           .month = 10,
                           .day = 3,
                           .typed = "2:15am",
                           .enteredHour = 2,
                           .enteredMinute = 15,
                           .hour = 2,
                           .minute = 45,
                           .shown = "2:45",
                           .start = 1822491900,
                           .endHour = 3,
                           .endMinute = 45,
                           .dtstart = "DTSTART;TZID=Australia/Lord_Howe:20271003T024500",
                           .dtend = "DTEND;TZID=Australia/Lord_Howe:20271003T034500"};

using World = test::EdsAppWorld;

QDateTime wallClock(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// Quick entry as the panel's field drives it: the text set, Return. The
// model works over the application's composer store, calendar and settings.
void saveByQuickEntry(World& world, const Night& night, const std::string& words)
{
    AppDelegate& app = *world.delegate;
    // Quick entry saves into the default calendar once the calendars are known.
    ASSERT_TRUE(processEventsUntil([&] {
        return !app.composerStore()->calendarGroups().empty() && !app.composerStore()->reminderListGroups().empty();
    })) << "no calendar";
    // Not the application's to own: the delegate keeps its store.
    const std::shared_ptr<ComposerStore> store(app.composerStore(), [](ComposerStore*) {});
    QuickEntryModel quick(
        store, app.calendar(), QuickEntryScale::medium,
        [&world] { return ComposerDefaults::current(std::nullopt, world.calendar().timeZoneId(), world.settings()); },
        [&app] { return &app.undoManager(); }, app.mainQueue());
    testsupport::RecordingQuickEntryHost host;
    quick.setHost(&host);
    quick.setFocused(true);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", night.year, night.month, night.day);
    quick.setText(words + " " + date + " " + night.typed);
    ASSERT_TRUE(processEventsUntil([&] { return quick.hint().kind == QuickEntryHint::Kind::chips; }));
    std::cout << "quick entry shows: " << quick.hint().text << std::endl;
    EXPECT_NE(quick.hint().text.find(std::string(", ") + night.shown), std::string::npos) << quick.hint().text;
    quick.submit(false);
    ASSERT_TRUE(processEventsUntil([&] { return !host.saves.empty(); })) << "not saved: " << quick.hint().text;
}

// The composer: the panel's "+" on the day, a title, the start time set in
// its field as the user leaves it (the end follows, an hour later), Save.
void saveByComposer(World& world, const Night& night)
{
    const DayDate day = *DayDate::make(night.year, night.month, night.day);
    world.delegate->editing()->newEvent(day);
    ComposerWindowController& composer = *world.delegate->composer();
    ASSERT_TRUE(processEventsUntil([&] { return composer.window() != nullptr; }));
    QApplication::setActiveWindow(composer.window());
    ComposerForm& form = *composer.form();
    ASSERT_TRUE(processEventsUntil([&] { return !form.model().store().calendarGroups().empty(); })) << "no calendar";
    form.titleField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(form.titleField(), "Call Vod");
    form.startsPicker()->setDateTime(
        wallClock(night.year, night.month, night.day, night.enteredHour, night.enteredMinute));
    QApplication::processEvents();
    // What the form shows.
    EXPECT_EQ(form.startsPicker()->dateTime(), wallClock(night.year, night.month, night.day, night.hour, night.minute));
    EXPECT_EQ(form.endsPicker()->dateTime(),
              wallClock(night.year, night.month, night.day, night.endHour, night.endMinute));
    EXPECT_EQ(composer.model()->draft().start, instantFromWholeSeconds(night.start));
    EXPECT_EQ(composer.model()->draft().end, instantFromWholeSeconds(night.start + 3600));
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return composer.window() == nullptr; }))
        << "the composer stayed open: " << composer.model()->errorMessage().value_or("");
}

template <typename Widget>
Widget* withText(QWidget* parent, const char* text)
{
    for (auto* widget : parent->findChildren<Widget*>())
        if (widget->text() == QLatin1String(text) && widget->isVisible())
            return widget;
    return nullptr;
}

// A reminder in the composer: the panel's "+" on the day before the night, a
// title, "Reminder", "At a time", the time entered in its field, and then
// the night as its day, so that the time was chosen on a day that has it;
// Save. The time field then shows what the service is to keep.
void saveReminderByComposer(World& world, const Night& night)
{
    const DayDate day = *DayDate::make(night.year, night.month, night.day);
    const DayDate dayBefore = day.addingDays(-1);
    world.delegate->editing()->newEvent(dayBefore);
    ComposerWindowController& composer = *world.delegate->composer();
    ASSERT_TRUE(processEventsUntil([&] { return composer.window() != nullptr; }));
    QApplication::setActiveWindow(composer.window());
    ComposerForm& form = *composer.form();
    ASSERT_TRUE(processEventsUntil([&] { return !form.model().store().reminderListGroups().empty(); }))
        << "no reminder list";
    form.titleField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(form.titleField(), "Pay Vod");
    auto* reminder = withText<QAbstractButton>(form.kindPicker(), "Reminder");
    ASSERT_NE(reminder, nullptr);
    QTest::mouseClick(reminder, Qt::LeftButton);
    ASSERT_EQ(form.model().kind(), ComposerFormModel::Kind::reminder);
    QApplication::processEvents(); // the reminder's face laid out
    auto* atATime = withText<QCheckBox>(form.reminderFace(), "At a time");
    ASSERT_NE(atATime, nullptr);
    QTest::mouseClick(atATime->window()->windowHandle(), Qt::LeftButton, {},
                      atATime->mapTo(atATime->window(), QPoint(8, atATime->height() / 2)));
    ASSERT_TRUE(atATime->isChecked());
    QApplication::processEvents();
    QDateTimeEdit* time = nullptr;
    QDateTimeEdit* dueDay = nullptr;
    for (auto* edit : form.reminderFace()->findChildren<QDateTimeEdit*>()) {
        if (!edit->isVisible())
            continue;
        if (edit->displayedSections() & QDateTimeEdit::DateSections_Mask)
            dueDay = edit;
        else
            time = edit;
    }
    ASSERT_NE(time, nullptr);
    ASSERT_NE(dueDay, nullptr);
    time->setDateTime(wallClock(static_cast<int>(dayBefore.year()), static_cast<int>(dayBefore.month()),
                                static_cast<int>(dayBefore.day()), night.enteredHour, night.enteredMinute));
    QApplication::processEvents();
    dueDay->setDateTime(wallClock(night.year, night.month, night.day, 12, 0));
    QApplication::processEvents();
    // What the form shows.
    EXPECT_EQ(dueDay->date(), QDate(night.year, night.month, night.day));
    EXPECT_EQ(time->time(), QTime(night.hour, night.minute)) << time->text().toStdString();
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return composer.window() == nullptr; }))
        << "the composer stayed open: " << composer.model()->errorMessage().value_or("");
}

class EdsRepeatedHourSaveTest : public ::testing::TestWithParam<Case> {};

TEST_P(EdsRepeatedHourSaveTest, ReadsBackWithTheStartAndLengthTheUserSaw)
{
    const Case tried = GetParam();
    const Night& night = tried.night;
    // In a process of its own: GLib keeps one session-bus connection per
    // process, and ICU and the C library their default zone.
    test::inAProcessOfItsOwn([&] {
        World world(night.zone);
        ASSERT_TRUE(world.started());
        const PlatformCalendar calendar = world.calendar();
        ASSERT_EQ(calendar.timeZoneId(), night.zone);
        const DayDate day = *DayDate::make(night.year, night.month, night.day);
        const Instant from = day.startOfDay(calendar);
        const Instant to = day.endOfDay(calendar);

        if (tried.way == Way::reminder || tried.way == Way::composerReminder) {
            if (tried.way == Way::reminder)
                saveByQuickEntry(world, night, "remind me to Pay Vod");
            else
                saveReminderByComposer(world, night);
            std::optional<ReminderRecord> saved;
            ASSERT_TRUE(processEventsUntil([&] {
                for (const CalendarInfo& list : world.store->calendarInfos(EventEntity::reminder))
                    for (const ReminderRecord& record : world.store->incompleteReminders({list.id}))
                        if (record.title == "Pay Vod")
                            saved = record;
                return saved.has_value();
            })) << "nothing saved";
            EXPECT_EQ(saved->dueInstant(calendar), instantFromWholeSeconds(night.start));
            const auto stored =
                EdsTestCalendars::storedICalendar(*world.store, saved->identifier, EventEntity::reminder);
            ASSERT_TRUE(stored);
            std::string due = night.dtstart;
            due.replace(0, 7, "DUE");
            EXPECT_NE(stored->find(due + "\r\n"), std::string::npos) << *stored;
            return;
        }
        if (tried.way == Way::quickEntry)
            saveByQuickEntry(world, night, "Call Vod");
        else
            saveByComposer(world, night);

        std::vector<EventRecord> saved;
        ASSERT_TRUE(processEventsUntil([&] { return !(saved = world.eventsTitled("Call Vod", from, to)).empty(); }))
            << "nothing saved";
        ASSERT_EQ(saved.size(), 1u);
        const EventRecord& event = saved.front();
        EXPECT_EQ(event.start, instantFromWholeSeconds(night.start));
        EXPECT_EQ(secondsBetween(event.start, event.end), 3600.0);
        const auto shownStart = calendar.components(event.start);
        const auto shownEnd = calendar.components(event.end);
        ASSERT_TRUE(shownStart && shownEnd);
        EXPECT_EQ(shownStart->hour * 100 + shownStart->minute, night.hour * 100 + night.minute);
        EXPECT_EQ(shownEnd->hour * 100 + shownEnd->minute, night.endHour * 100 + night.endMinute);

        const auto stored = EdsTestCalendars::storedICalendar(*world.store, event.identifier, EventEntity::event);
        ASSERT_TRUE(stored);
        EXPECT_NE(stored->find(std::string(night.dtstart) + "\r\n"), std::string::npos) << *stored;
        EXPECT_NE(stored->find(std::string(night.dtend) + "\r\n"), std::string::npos) << *stored;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Nights, EdsRepeatedHourSaveTest,
    ::testing::Values(Case{lordHowe, Way::quickEntry}, Case{lordHowe, Way::composer}, Case{lordHowe, Way::reminder},
                      Case{lordHowe, Way::composerReminder}, Case{berlin, Way::quickEntry}, Case{berlin, Way::composer},
                      Case{berlin, Way::reminder}, Case{berlin, Way::composerReminder},
                      Case{lordHoweSpring, Way::quickEntry}, Case{lordHoweSpring, Way::composer},
                      Case{lordHoweSpring, Way::reminder}, Case{lordHoweSpring, Way::composerReminder},
                      Case{berlinSpring, Way::quickEntry}, Case{berlinSpring, Way::composer},
                      Case{berlinSpring, Way::reminder}, Case{berlinSpring, Way::composerReminder}),
    [](const ::testing::TestParamInfo<Case>& tried) {
        const Night& night = tried.param.night;
        const Way way = tried.param.way;
        const bool skipped = night.hour != night.enteredHour || night.minute != night.enteredMinute;
        return test::caseName(night.zone) + (skipped ? "_SkippedHour" : "") +
               (way == Way::quickEntry ? "_QuickEntry"
                : way == Way::composer ? "_Composer"
                : way == Way::reminder ? "_Reminder"
                                       : "_ComposerReminder");
    });

TEST(EdsRepeatedHourReadTest, AnEventAnotherProgramStoredInTheRepeatedHourReadsAtItsFirstOccurrence)
{
    struct Stored {
        const char* zone;
        const char* text;
        std::int64_t start, end; // whole seconds since 1970
    };
    const Stored events[] = {
        // 02:30 summer time (00:30 UTC) to 04:00 winter time (03:00 UTC).
        {"Europe/Berlin",
         "BEGIN:VEVENT\r\nUID:night-train\r\nDTSTAMP:20270101T000000Z\r\n"
         "DTSTART;TZID=Europe/Berlin:20271031T023000\r\nDTEND;TZID=Europe/Berlin:20271031T040000\r\n"
         "SUMMARY:Night train\r\nX-OTHER-PROGRAM:kept\r\nEND:VEVENT\r\n",
         1824942600, 1824951600},
        // 01:45 at +11:00 (14:45 UTC) to 02:45 at +10:30 (16:15 UTC).
        {"Australia/Lord_Howe",
         "BEGIN:VEVENT\r\nUID:night-train\r\nDTSTAMP:20270101T000000Z\r\n"
         "DTSTART;TZID=Australia/Lord_Howe:20270404T014500\r\nDTEND;TZID=Australia/Lord_Howe:20270404T024500\r\n"
         "SUMMARY:Night train\r\nX-OTHER-PROGRAM:kept\r\nEND:VEVENT\r\n",
         1806763500, 1806768900},
    };
    for (const Stored& stored : events) {
        test::inAProcessOfItsOwn([&] {
            World world(stored.zone);
            ASSERT_TRUE(world.started());
            const CalendarInfo* local = nullptr;
            const auto calendars = world.store->calendarInfos(EventEntity::event);
            for (const CalendarInfo& info : calendars)
                if (info.allowsModifications)
                    local = &info;
            ASSERT_NE(local, nullptr);
            EdsTestCalendars::importICalendar(*world.store, local->id, stored.text, EventEntity::event);
            const Instant start = instantFromWholeSeconds(stored.start);
            const auto read = world.eventsTitled("Night train", addingSeconds(start, std::int64_t{-86'400}),
                                                 addingSeconds(start, std::int64_t{86'400}));
            ASSERT_EQ(read.size(), 1u) << stored.zone;
            EXPECT_EQ(read[0].start, start) << stored.zone;
            EXPECT_EQ(read[0].end, instantFromWholeSeconds(stored.end)) << stored.zone;

            // Saved again with another title, its times stay as they were.
            EventRecord renamed = read[0];
            renamed.title = "Night train to Vod";
            world.store->saveEvent(renamed, EventSpan::thisEvent);
            const auto text =
                EdsTestCalendars::storedICalendar(*world.store, read[0].identifier, EventEntity::event).value_or("");
            EXPECT_NE(text.find("SUMMARY:Night train to Vod"), std::string::npos) << text;
            EXPECT_NE(text.find("X-OTHER-PROGRAM:kept"), std::string::npos) << text;
            const auto again = world.eventsTitled("Night train to Vod", addingSeconds(start, std::int64_t{-86'400}),
                                                  addingSeconds(start, std::int64_t{86'400}));
            ASSERT_EQ(again.size(), 1u) << text;
            EXPECT_EQ(again[0].start, start) << text;
            EXPECT_EQ(again[0].end, instantFromWholeSeconds(stored.end)) << text;
        });
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
