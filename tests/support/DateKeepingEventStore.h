#pragma once
// A calendar store for tests that keeps all-day events as dates, as the
// desktop's calendar service does (DTSTART and DTEND are DATE values): it
// stores them in an inner store as whole days, and every read turns them
// into the instants of those days in the calendar of the moment. Timed
// events pass through unchanged. A change of the system's time zone thus
// leaves an all-day event on its days, as it does in the real store.

#include "CalendarCore/Time/DayDate.h"
#include "support/ForwardingEventStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel::testsupport {

class DateKeepingEventStore final : public ForwardingEventStore {
public:
    // `inner` works in UTC; `calendar` gives the calendar of the moment.
    DateKeepingEventStore(std::shared_ptr<EventStoreProtocol> inner, std::function<PlatformCalendar()> calendar)
        : ForwardingEventStore(std::move(inner)), calendar_(std::move(calendar))
    {}

    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& ids) override
    {
        // Days reach at most 14 hours either side of UTC.
        std::vector<EventRecord> result;
        for (EventRecord& record : inner().events(addingSeconds(from, std::int64_t{-2 * 86400}),
                                                  addingSeconds(to, std::int64_t{2 * 86400}), ids)) {
            EventRecord read = local(std::move(record));
            if (read.start < to && from <= read.end)
                result.push_back(std::move(read));
        }
        return result;
    }
    std::optional<EventRecord> eventRecord(const ItemKey& key) override
    {
        auto record = inner().eventRecord(key);
        if (record)
            record = local(std::move(*record));
        return record;
    }
    std::string saveEvent(const EventRecord& record, EventSpan span) override
    {
        return inner().saveEvent(stored(record), span);
    }

    // The days an all-day event is kept on (first and last).
    static std::pair<DayDate, DayDate> days(const EventRecord& inInner)
    {
        const PlatformCalendar utc = PlatformCalendar::gregorian();
        return {DayDate::containing(inInner.start, utc), DayDate::containing(inInner.end, utc)};
    }

private:
    EventRecord local(EventRecord record) const
    {
        if (!record.isAllDay)
            return record;
        const auto [first, last] = days(record);
        const PlatformCalendar calendar = calendar_();
        record.start = first.startOfDay(calendar);
        record.end = addingSeconds(last.endOfDay(calendar), std::int64_t{-1});
        return record;
    }
    EventRecord stored(EventRecord record) const
    {
        if (!record.isAllDay)
            return record;
        const PlatformCalendar calendar = calendar_();
        const DayDate first = DayDate::containing(record.start, calendar);
        DayDate last =
            record.end > record.start ? DayDate::containing(addingMilliseconds(record.end, -1), calendar) : first;
        if (last < first)
            last = first;
        const PlatformCalendar utc = PlatformCalendar::gregorian();
        record.start = first.startOfDay(utc);
        record.end = addingSeconds(last.endOfDay(utc), std::int64_t{-1});
        return record;
    }

    std::function<PlatformCalendar()> calendar_;
};

} // namespace vantrel::testsupport
