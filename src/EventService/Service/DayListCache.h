#pragma once

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Items/EventSnapshot.h"
#include "CalendarCore/Items/FetchWindow.h"
#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/EventRecordList.h"
#include "EventService/Service/EventProjection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel {

// Each day's event items and its finished list (filtered, merged, sorted),
// kept across refetches and made again only when something they were made
// from differs. A refetch reads every record from the store as before; what
// it saves is projecting, merging and sorting the days whose records did not
// change.
//
// A day's event items depend on the records that touch the day (compared by
// EventProjection::projectsAlike, in store order) and on the projection:
// the calendar (zone, first weekday) and the event calendars' titles and
// colours. A day's list depends on its event items, the reminders' items of
// the day (compared by value) and the rules: selections, reminder and
// declined switches, merging with its calendar order, and the sort locale.
// Setting a different projection or different rules drops what depended on
// them.
//
// A value owned by the event service; not thread-safe.
class DayListCache {
public:
    struct Projection {
        PlatformCalendar calendar = PlatformCalendar::gregorian();
        EventProjection::CalendarsByID calendars;

        friend bool operator==(const Projection&, const Projection&) = default;
    };

    struct Rules {
        EventSnapshot::IDSet selectedCalendarIDs;
        EventSnapshot::IDSet selectedReminderListIDs;
        bool remindersEnabled = false;
        bool showsDeclined = false;
        // The calendars' display order when duplicates are merged; none otherwise.
        std::optional<std::vector<std::string>> mergingOrder;
        PlatformCalendar calendar = PlatformCalendar::gregorian();
        // The locale the lists are sorted in (the process's default locale).
        std::string sortLocale;

        // The snapshot's filter for these rules (refers to this value).
        EventSnapshot::Filter filter() const;
        friend bool operator==(const Rules&, const Rules&) = default;
    };

    // How much work the cache did since it was made (for tests and figures).
    struct Counts {
        std::int64_t projectedDays = 0;
        std::int64_t listedDays = 0;
    };

    explicit DayListCache(MeetingLinkDetector detector = MeetingLinkDetector());

    void setProjection(Projection projection);
    void setRules(Rules rules);
    const Rules& rules() const { return rules_; }

    // Takes the records the store answered for `range` (as one query): every
    // day of the range gets the items of the records that touch it, projected
    // again only where the day's records differ from those of last time. The
    // answer's blocks are kept, shared by the days they touch and with the
    // store (not copied); a record of a block kept from before is the same
    // record, so it compares alike without being looked at.
    void fetched(EventRecordList records, const DayRange& range);
    // The day's event items (in record order; empty for a day never fetched).
    const std::vector<DayItem>& events(DayDate day) const;
    // The day's finished list from its event items followed by `reminders`
    // (the reminders' items on that day, in their order).
    // Shared with the snapshots that hold it: never changed once made.
    EventSnapshot::DayList list(DayDate day, const std::vector<const DayItem*>& reminders);
    // Forgets every day the window does not hold.
    void retain(const FetchWindow& window);
    void clear();

    const Counts& counts() const { return counts_; }

private:
    struct Day {
        // The records last projected for the day (in the answer that holds
        // them), and their items.
        std::shared_ptr<const EventRecordList> answer;
        std::vector<const EventRecord*> records;
        std::vector<DayItem> events;
        std::uint64_t eventsStamp = 0;
        // The finished list and what it was made from.
        std::vector<DayItem> reminders;
        std::uint64_t listEventsStamp = 0;
        std::uint64_t listRulesStamp = 0;
        EventSnapshot::DayList list;
    };

    // Projects the records as the day's event items.
    void project(DayDate day, Day& entry, const std::vector<const EventRecord*>& records);

    MeetingLinkDetector detector_;
    Projection projection_;
    Rules rules_;
    std::uint64_t nextStamp_ = 1;
    std::uint64_t rulesStamp_ = 0;
    std::unordered_map<DayDate, Day> days_;
    Counts counts_;
};

} // namespace vantrel
