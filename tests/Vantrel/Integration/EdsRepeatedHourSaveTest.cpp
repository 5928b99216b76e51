// Times in the hour the clocks go back, saved as a user saves them and read
// back from a private Evolution Data Server: by quick entry (its model, as
// the panel's field drives it) and by the composer (the panel's "+", a title, a start
// time, Save), on the nights Lord Howe's clocks go back half an hour
// (4 April 2027, 02:00 -> 01:30) and Berlin's an hour (31 October 2027,
// 03:00 -> 02:00). A local time that occurs twice is its first occurrence;
// what the form showed, start and length, is what reads back. And an event
// another program stored in the repeated hour reads at its first occurrence.
// Each case runs in a process of its own with the zone as the system's zone.

// GLib's headers first: they name fields after Qt's keywords.
#include "EventService/Eds/EdsEventStore.h"
#include "support/EdsTestCalendars.h"

#include "CalendarCore/Time/DayDate.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Composer/DateTimeField.h"
#include "Vantrel/Composer/QuickEntryModel.h"
#include "Vantrel/Integration/EditingCoordinator.h"
#include "Vantrel/Integration/EventComposerStore.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/UpdateController.h"
#include "support/DefaultLocale.h"
#include "support/PrivateEdsSession.h"
#include "support/ProcessOfItsOwn.h"
#include "support/QtTestApplication.h"
#include "support/RecordingQuickEntryHost.h"
#include "support/TestCaseName.h"

#include <QApplication>
#include <QDateTime>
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
    // The time typed and what it means: its hour and minute, the instant of
    // its first occurrence, and the end an hour later as the form shows it.
    const char* typed;
    int hour;
    int minute;
    std::int64_t start; // whole seconds since 1970
    int endHour;
    int endMinute;
    // The lines the calendar service keeps.
    const char* dtstart;
    const char* dtend;
};

enum class Way { quickEntry, composer, reminder };

struct Case {
    Night night;
    Way way;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.night.zone
         << (c.way == Way::quickEntry ? ", quick entry"
             : c.way == Way::composer ? ", composer"
                                      : ", reminder");
}

// 01:45 at +11:00 (14:45 UTC), before the clocks go back; an hour later is
// 02:15 at +10:30.
const Night lordHowe{.zone = "Australia/Lord_Howe",
                     .year = 2027,
                     .month = 4,
                     .day = 4,
                     .typed = "1:45am",
                     .hour = 1,
                     .minute = 45,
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
                   .hour = 2,
                   .minute = 30,
                   .start = 1824942600,
                   .endHour = 2,
                   .endMinute = 30,
                   .dtstart = "DTSTART;TZID=Europe/Berlin:20271031T023000",
                   .dtend = "DTEND:20271031T013000Z"};

// The system's zone, for this process (C library, Qt, ICU) and, set before
// the bus starts, for the calendar services it activates; a private calendar
// service; the application over it, launched.
class World {
public:
    explicit World(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
        locale_.emplace("en_US");
        session_.emplace("vantrel-repeated-hour");
        EXPECT_FALSE(session_->root().empty());
        session_->set("TZ", zone);
        ::unsetenv("DISPLAY");
        started_ = session_->startBus();
        EXPECT_TRUE(started_) << "dbus-daemon did not start";

        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application_ = std::make_unique<QApplication>(argc_, argv_);
        EdsEventStore::Options options;
        options.connectTimeout = test::edsConnectTimeout;
        store = std::make_shared<EdsEventStore>(options);
        AppSettings::registerDefaults(settings_);
        settings_.setBool(AppSettings::hasSeenWelcome, true);
        settings_.setString(UpdateController::feedKey, "http://127.0.0.1:9/none"); // never checks
        const std::string zoneId = zone;
        delegate = std::make_unique<AppDelegate>(
            LaunchOptions{}, AppDelegate::Environment{settings_, "/nonexistent", [this] { return store; },
                                                      [zoneId] { return *PlatformTimeZone::named(zoneId); }});
        delegate->desktopSettings().set({.animations = false});
        delegate->finishLaunching();
    }

    ~World()
    {
        if (delegate)
            delegate->willTerminate();
    }

    bool started() const { return started_; }
    SettingsStore& settings() { return settings_; }
    PlatformCalendar calendar() const { return delegate->calendar().calendar(); }

    // The stored events titled so, read from the calendar service.
    std::vector<EventRecord> eventsTitled(const std::string& title, Instant from, Instant to)
    {
        std::vector<EventRecord> found;
        for (const EventRecord& record : store->events(from, to, std::nullopt))
            if (record.title == title)
                found.push_back(record);
        return found;
    }

private:
    // In the order they are made; they go in the reverse one.
    int argc_ = 1;
    char name_[32] = "EdsRepeatedHourSaveTest";
    char* argv_[2] = {name_, nullptr};
    std::optional<testsupport::ScopedDefaultLocale> locale_;
    std::optional<PrivateEdsSession> session_;
    bool started_ = false;
    std::unique_ptr<QApplication> application_;
    MemorySettingsStore settings_;

public:
    std::shared_ptr<EdsEventStore> store;
    std::unique_ptr<AppDelegate> delegate;
};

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
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return !app.composerStore()->calendarGroups().empty() && !app.composerStore()->reminderListGroups().empty();
        },
        60))
        << "no calendar";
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
    ASSERT_TRUE(processEventsUntil([&] { return quick.hint().kind == QuickEntryHint::Kind::chips; }, 10));
    std::cout << "quick entry shows: " << quick.hint().text << std::endl;
    quick.submit(false);
    ASSERT_TRUE(processEventsUntil([&] { return !host.saves.empty(); }, 60)) << "not saved: " << quick.hint().text;
}

// The composer: the panel's "+" on the day, a title, the start time set in
// its field as the user leaves it (the end follows, an hour later), Save.
void saveByComposer(World& world, const Night& night)
{
    const DayDate day = *DayDate::make(night.year, night.month, night.day);
    world.delegate->editing()->newEvent(day);
    ComposerWindowController& composer = *world.delegate->composer();
    ASSERT_TRUE(processEventsUntil([&] { return composer.window() != nullptr; }, 60));
    QApplication::setActiveWindow(composer.window());
    ComposerForm& form = *composer.form();
    ASSERT_TRUE(processEventsUntil([&] { return !form.model().store().calendarGroups().empty(); }, 60))
        << "no calendar";
    form.titleField()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(form.titleField(), "Call Vod");
    form.startsPicker()->setDateTime(wallClock(night.year, night.month, night.day, night.hour, night.minute));
    QApplication::processEvents();
    // What the form shows.
    EXPECT_EQ(form.startsPicker()->dateTime(), wallClock(night.year, night.month, night.day, night.hour, night.minute));
    EXPECT_EQ(form.endsPicker()->dateTime(),
              wallClock(night.year, night.month, night.day, night.endHour, night.endMinute));
    EXPECT_EQ(composer.model()->draft().start, instantFromWholeSeconds(night.start));
    EXPECT_EQ(composer.model()->draft().end, instantFromWholeSeconds(night.start + 3600));
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return composer.window() == nullptr; }, 60))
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

        if (tried.way == Way::reminder) {
            saveByQuickEntry(world, night, "remind me to Pay Vod");
            std::optional<ReminderRecord> saved;
            ASSERT_TRUE(processEventsUntil(
                [&] {
                    for (const CalendarInfo& list : world.store->calendarInfos(EventEntity::reminder))
                        for (const ReminderRecord& record : world.store->incompleteReminders({list.id}))
                            if (record.title == "Pay Vod")
                                saved = record;
                    return saved.has_value();
                },
                60))
                << "nothing saved";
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
        ASSERT_TRUE(processEventsUntil([&] { return !(saved = world.eventsTitled("Call Vod", from, to)).empty(); }, 60))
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

INSTANTIATE_TEST_SUITE_P(Nights, EdsRepeatedHourSaveTest,
                         ::testing::Values(Case{lordHowe, Way::quickEntry}, Case{lordHowe, Way::composer},
                                           Case{lordHowe, Way::reminder}, Case{berlin, Way::quickEntry},
                                           Case{berlin, Way::composer}, Case{berlin, Way::reminder}),
                         [](const ::testing::TestParamInfo<Case>& tried) {
                             const Way way = tried.param.way;
                             return test::caseName(tried.param.night.zone) + (way == Way::quickEntry ? "_QuickEntry"
                                                                              : way == Way::composer ? "_Composer"
                                                                                                     : "_Reminder");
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
