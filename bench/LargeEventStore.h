/*
 * Builds one in-memory store filled with repeatable calendar data and returns it as a shared
 * pointer. A single fixed instant anchors everything: the store's clock returns it, and day
 * offsets count from its day. One seeded generator feeds the single events, then the series, then
 * the reminders, so each stage's values depend on the draws made before it. Single events and
 * reminders are only seeded, while a series is seeded, read back as occurrences and then edited
 * through the store.
 */
#pragma once

// The large in-memory data set the event service benchmarks run over:
// 12 calendars (two of them reminder lists, one read-only), 10,000 events of
// which 400 repeating series with a changed and a removed occurrence each,
// and 2,000 reminders, around 2026-03-10 09:00 in Europe/Berlin.

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Store/InMemoryEventStore.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vantrel::bench {

// The function-local static is constructed on the first call, so the namespace-scope instant below
// can use it during start-up without depending on initialisation order.
inline const PlatformCalendar& zoneCalendar()
{
    static const PlatformCalendar calendar =
        PlatformCalendar::gregorian(PlatformTimeZone::named("Europe/Berlin").value());
    return calendar;
}

inline const Instant now = zoneCalendar().instant(2026, 3, 10, 9).value();

inline std::shared_ptr<InMemoryEventStore> makeLargeEventStore()
{
    const auto& calendar = zoneCalendar();
    std::vector<CalendarInfo> calendars;
    // The index picks the role: cal0 to cal5 are "Local" and the rest "Work", cal10 and cal11 are
    // the reminder lists, and only cal11 gets false from `i != 11`. Dividing by 12.0 keeps the hue
    // fractional, so cal6 gets 0.5.
    for (int i = 0; i < 12; ++i) {
        calendars.push_back(CalendarInfo{"cal" + std::to_string(i), "Calendar " + std::to_string(i),
                                         RGBAColor::make(i / 12.0, 0.5, 0.5), i < 6 ? "Local" : "Work",
                                         CalendarInfo::SourceKind::local, i != 11, i >= 10});
    }
    // The clock lambda returns the same instant each time, so results do not drift with the real
    // date.
    auto store =
        std::make_shared<InMemoryEventStore>(calendar, EventSnapshot::AccessState::fullAccess,
                                             EventSnapshot::AccessState::fullAccess, calendars, [] { return now; });
    // Adding, removing or moving a draw changes the records generated after it.
    std::mt19937 random(20260310);
    const DayDate today = DayDate::containing(now, calendar);
    // Modulo 10 yields cal0 to cal9, which keeps events out of the two reminder lists.
    const auto eventCalendar = [&] { return "cal" + std::to_string(random() % 10); };

    // 9,600 single events over a year around today; one in twenty is
    // copied into a second calendar (a duplicate to merge).
    int singles = 0;
    // The counter includes the copies, so the total is exactly 9,600. When it reaches 20, "Event
    // 19" is also stored as a copy and the counter moves to 21; the second test on 9600 stops a
    // copy from becoming number 9,601.
    while (singles < 9600) {
        EventRecord record;
        record.calendarIdentifier = eventCalendar();
        record.title = "Event " + std::to_string(singles);
        // The cast comes before the subtraction because the draw is unsigned and would wrap. The
        // offsets run from -182 to 182.
        const DayDate day = today.addingDays(static_cast<std::int64_t>(random() % 365) - 182);
        record.isAllDay = random() % 10 == 0;
        if (record.isAllDay) {
            record.start = day.startOfDay(calendar);
            // The end is the next day's start taken from the calendar, not 24 hours later, so it
            // also holds on days when the clocks change.
            record.end = day.addingDays(1).startOfDay(calendar);
        } else {
            record.start = day.date(calendar, std::nullopt, static_cast<std::int64_t>(7 + random() % 12),
                                    static_cast<std::int64_t>((random() % 4) * 15));
            // Lengths are 30, 60, 90 or 120 minutes.
            record.end = addingSeconds(record.start, static_cast<std::int64_t>(1800 * (1 + random() % 4)));
        }
        if (random() % 5 == 0) {
            record.location = "https://zoom.us/j/" + std::to_string(100000000 + random() % 800000000);
        }
        store->seedEvent(record);
        ++singles;
        if (singles % 20 == 0 && singles < 9600) {
            // Dropping the "cal" prefix leaves the number, and the next calendar is taken modulo
            // 10, so cal3 goes to cal4 and cal9 wraps to cal0. The copy therefore never lands in
            // its original's calendar.
            record.calendarIdentifier =
                "cal" + std::to_string((std::stoi(record.calendarIdentifier.substr(3)) + 1) % 10);
            store->seedEvent(record);
            ++singles;
        }
    }
    // 400 series (daily, weekly, monthly) with a changed and a removed
    // occurrence each.
    for (int i = 0; i < 400; ++i) {
        EventRecord record;
        record.calendarIdentifier = eventCalendar();
        record.title = "Series " + std::to_string(i);
        record.start =
            today.addingDays(-(static_cast<std::int64_t>(random() % 200))).date(calendar, std::nullopt, 8 + i % 9, 0);
        record.end = addingSeconds(record.start, std::int64_t{1800});
        // Of each four series one is daily, two are weekly and one is monthly.
        const auto frequency = i % 4 == 0   ? RecurrenceRule::Frequency::daily
                               : i % 4 == 3 ? RecurrenceRule::Frequency::monthly
                                            : RecurrenceRule::Frequency::weekly;
        record.recurrenceRule =
            RecurrenceRule(frequency, 1, Weekday::monday, {}, {}, {}, {}, {}, {}, RecurrenceRule::End::never());
        const std::string id = store->seedEvent(record);
        const auto occurrences = store->events(today.startOfDay(calendar), today.addingDays(40).startOfDay(calendar),
                                               std::vector{record.calendarIdentifier});
        std::vector<EventRecord> mine;
        for (const auto& occurrence : occurrences) {
            // The query returns the whole calendar's events, so the identifier from seeding picks
            // out this series.
            if (occurrence.identifier == id) {
                mine.push_back(occurrence);
            }
        }
        // Two different occurrences are needed, one to move by an hour and one to remove. A
        // monthly series on the 25th has only 25 March within the 40 days and is left as seeded.
        if (mine.size() >= 2) {
            EventRecord changed = mine[0];
            changed.title += " (moved)";
            changed.start = addingSeconds(changed.start, std::int64_t{3600});
            changed.end = addingSeconds(changed.end, std::int64_t{3600});
            store->saveEvent(changed, EventSpan::thisEvent);
            store->removeEvent(mine[1].itemKey(), EventSpan::thisEvent);
        }
    }
    // 2,000 reminders: open ones around today (some repeating), some done.
    for (int i = 0; i < 2000; ++i) {
        ReminderRecord reminder;
        reminder.calendarIdentifier = i % 2 ? "cal10" : "cal11";
        reminder.title = "Reminder " + std::to_string(i);
        const DayDate due = today.addingDays(static_cast<std::int64_t>(random() % 60) - 30);
        CalendarDateComponents components;
        components.year = due.year();
        components.month = due.month();
        components.day = due.day();
        // Every third reminder is due at a full hour from 9 to 16; the others have a date without
        // a time.
        if (i % 3 == 0) {
            components.hour = 9 + i % 8;
            components.minute = 0;
        }
        reminder.dueDate = components;
        if (i % 25 == 0) {
            reminder.recurrenceRule = RecurrenceRule(RecurrenceRule::Frequency::weekly, 1, Weekday::monday, {}, {}, {},
                                                     {}, {}, {}, RecurrenceRule::End::never());
        }
        reminder.isCompleted = i % 4 == 0;
        if (reminder.isCompleted) {
            // Completion lies less than 100,000 seconds, about 28 hours, before the fixed instant.
            reminder.completionDate = addingSeconds(now, -static_cast<std::int64_t>(random() % 100000));
        }
        store->seedReminder(reminder);
    }
    return store;
}

} // namespace vantrel::bench
