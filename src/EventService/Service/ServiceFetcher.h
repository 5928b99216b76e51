#pragma once

// What the event service has read from the store, and the reading of it:
// the calendar catalogue (event calendars and reminder lists), the days
// fetched so far (a FetchWindow) with each day's event items and lists
// (DayListCache), the reminders of the selected lists, and the calendars the
// store could not read since the last restart.
//
// The calendar of all day arithmetic is the one of the last restart(): a
// full refetch restarts with a fresh calendar and forgets which days were
// fetched (their lists are kept for reuse while their records stay alike).
// Without full event access nothing is fetched and no day is kept; without
// full reminder access, or with reminders off, the reminders are empty.
//
// Reads the service's options (the reminder switches and selection) through
// the reference it is given, at each fetch. Private to the event service;
// everything runs on the service's executor.

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Items/EventSnapshot.h"
#include "CalendarCore/Items/FetchWindow.h"
#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/ReminderRecord.h"
#include "EventService/Service/DayListCache.h"
#include "EventService/Service/EventProjection.h"
#include "EventService/Service/EventServiceOptions.h"
#include "EventService/Store/EventStoreProtocol.h"
#include "Platform/ServiceClock.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class ServiceFetcher {
public:
    struct Dependencies {
        EventStoreProtocol& store;
        const ServiceClock& clock;
        // The service's options; outlive the fetcher.
        const EventServiceOptions& options;
        const MeetingLinkDetector& detector;
    };

    ServiceFetcher(Dependencies dependencies, PlatformCalendar calendar);
    ServiceFetcher(const ServiceFetcher&) = delete;
    ServiceFetcher& operator=(const ServiceFetcher&) = delete;

    // Takes `calendar` for all day arithmetic and forgets which days and
    // reminders were fetched, and which calendars went unread.
    void restart(PlatformCalendar calendar);
    // Reads the catalogue again, then fetches what `ranges` lack (gaps that
    // overlap or touch in one store query each) and the reminders when they
    // are not fetched yet.
    void ensureFetched(const std::vector<DayRange>& ranges);
    // Drops the day lists of the days no longer fetched.
    void retainFetchedDays();
    // Reads the catalogue again.
    void reloadCalendars();
    // Reads the reminders again.
    void reloadReminders();

    const PlatformCalendar& calendar() const { return calendar_; }
    DayDate todayAt(Instant now) const { return DayDate::containing(now, calendar_); }
    const FetchWindow& window() const { return window_; }
    // Every calendar and reminder list, in display order.
    const std::vector<CalendarInfo>& calendars() const { return calendars_; }
    const EventProjection::CalendarsByID& eventCalendars() const { return eventCalendarsByID_; }
    const EventProjection::CalendarsByID& reminderLists() const { return reminderListsByID_; }
    // The selected reminder lists: the options' selection, or every list.
    EventSnapshot::IDSet selectedReminderListIDs() const;
    DayListCache& dayLists() { return dayLists_; }
    const std::vector<ReminderRecord>& incompleteReminders() const { return incompleteReminders_; }
    const std::vector<ReminderRecord>& completedReminders() const { return completedReminders_; }
    // Changes whenever the reminders or the lists' catalogue change.
    std::uint64_t remindersVersion() const { return remindersVersion_; }
    const std::set<std::string>& unreadCalendarIDs() const { return unreadCalendarIDs_; }
    // The fetched days whose last read missed a calendar: they hold what the
    // store had of it before, or nothing. Asked for again they are read
    // again, and so are all of them as soon as a read of every calendar
    // succeeds (the store answers again).
    const FetchWindow& unreadDays() const { return unreadDays_; }

    // The calendar a fetched day shows the event (identifier without an
    // occurrence) in; none when no fetched day shows it.
    std::optional<std::string> calendarShowing(const std::string& eventIdentifier) const;
    // The list of a fetched reminder; none when it was not fetched.
    std::optional<std::string> listHolding(const std::string& reminderIdentifier) const;

private:
    // Reads the range's events; false when some calendar could not be read.
    bool fetchEvents(const DayRange& range);
    void fetchRemindersIfNeeded();

    Dependencies dependencies_;
    PlatformCalendar calendar_;
    FetchWindow window_;
    std::vector<CalendarInfo> calendars_;
    EventProjection::CalendarsByID eventCalendarsByID_;
    EventProjection::CalendarsByID reminderListsByID_;
    // The event items of the fetched days (the window's) and each day's
    // finished list, kept across refetches while unchanged.
    DayListCache dayLists_;
    std::vector<ReminderRecord> incompleteReminders_;
    std::vector<ReminderRecord> completedReminders_;
    bool remindersFetched_ = false;
    std::uint64_t remindersVersion_ = 1;
    // The calendars whose events the store could not read since the last
    // restart: their days hold what the store had of them before.
    std::set<std::string> unreadCalendarIDs_;
    FetchWindow unreadDays_;
};

} // namespace vantrel
