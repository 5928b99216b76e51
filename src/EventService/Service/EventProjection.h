#pragma once

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/ReminderRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel {

// Turns the store's records into the day items that snapshots group by day.
// Pure functions; thread-safe.
struct EventProjection {
    using CalendarsByID = std::unordered_map<std::string, CalendarInfo>;

    // The starts of the days of a range (and the end of its last day) in one
    // calendar, computed once per fetch, so that the days an event covers
    // are found without asking the calendar again for every record.
    class DayBoundaries {
    public:
        DayBoundaries(const DayRange& range, const PlatformCalendar& calendar);
        // The days from the one holding `start` to the one holding the end
        // (an end at a midnight belongs to the day before), exactly as
        // DayItem::coveredDays finds them; none when either lies outside the
        // range, so the caller asks the calendar instead.
        std::optional<DayRange> covered(Instant start, Instant end) const;

    private:
        std::optional<std::size_t> index(Instant at) const;
        DayDate first_;
        std::vector<Instant> starts_;
    };

    // How many days of a repeating reminder's rule are expanded at most.
    static constexpr std::int64_t reminderOccurrenceLimit = 1000;

    // One item per day the event touches, in day order. With `within`, only
    // the pieces on days inside it (each flagged as if unclipped), so an
    // event that runs for centuries costs no more than the days asked for.
    static std::vector<DayItem> items(const EventRecord& record, const CalendarsByID& calendars,
                                      const PlatformCalendar& calendar, const MeetingLinkDetector& detector,
                                      const std::optional<DayRange>& within = std::nullopt);
    // The same clipped to `within`, using its precomputed day boundaries.
    static std::vector<DayItem> items(const EventRecord& record, const CalendarsByID& calendars,
                                      const PlatformCalendar& calendar, const MeetingLinkDetector& detector,
                                      const DayRange& within, const DayBoundaries& boundaries);

    // The days of `within` on which the record has an item (as items() over
    // `within` places them); none when it has none there.
    static std::optional<DayRange> daysWithin(const EventRecord& record, const PlatformCalendar& calendar,
                                              const DayRange& within, const DayBoundaries& boundaries);

    // The two records give the same items in the same calendars, zone and
    // calendar list: every field items() reads is equal, texts byte for byte.
    static bool projectsAlike(const EventRecord& a, const EventRecord& b);

    // The reminder's item on its due day (whether or not that day is in
    // `range`), followed, for an open repeating reminder, by its later
    // occurrences inside `range`. Empty when the reminder has no usable due
    // date.
    static std::vector<DayItem> items(const ReminderRecord& reminder, const CalendarsByID& calendars,
                                      const PlatformCalendar& calendar, const DayRange& range,
                                      const MeetingLinkDetector& detector);
};

} // namespace vantrel
