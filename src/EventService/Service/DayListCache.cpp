/*
 * Splits each fetched answer among the days it touches, projects a day's records into items only
 * where they differ, and builds the day's finished list on request. Stamps link the stages: a
 * projection gives the day a new events stamp, changed rules advance the rules stamp, and a
 * finished list is reused only while both match the ones it was made with and the reminders are
 * equal. A day keeps raw pointers to its records together with shared ownership of the answer that
 * holds them.
 */
#include "EventService/Service/DayListCache.h"

#include <algorithm>

namespace vantrel {

namespace {

bool sameRecords(const std::vector<const EventRecord*>& kept, const std::vector<const EventRecord*>& fresh)
{
    // The sizes are compared first because std::equal reads as many fresh entries as there are
    // kept ones.
    return kept.size() == fresh.size() &&
           std::equal(kept.begin(), kept.end(), fresh.begin(), [](const EventRecord* a, const EventRecord* b) {
               return a == b || EventProjection::projectsAlike(*a, *b);
           });
}

bool sameItems(const std::vector<DayItem>& kept, const std::vector<const DayItem*>& fresh)
{
    return kept.size() == fresh.size() && std::equal(kept.begin(), kept.end(), fresh.begin(),
                                                     [](const DayItem& a, const DayItem* b) { return a == *b; });
}

} // namespace

EventSnapshot::Filter DayListCache::Rules::filter() const
{
    return EventSnapshot::Filter{selectedCalendarIDs,
                                 selectedReminderListIDs,
                                 EventSnapshot::ReminderFlags{remindersEnabled, false, false},
                                 showsDeclined,
                                 mergingOrder ? &*mergingOrder : nullptr,
                                 mergingOrder ? &calendar : nullptr};
}

DayListCache::DayListCache(MeetingLinkDetector detector) : detector_(std::move(detector)) {}

void DayListCache::setProjection(Projection projection)
{
    if (projection == projection_) {
        return;
    }
    projection_ = std::move(projection);
    // Every day's items were made in the old projection: made again from the
    // same records (a day keeps only the records that still touch it).
    for (auto& [day, entry] : days_) {
        // A stamp of 0 marks a day that list() created before any fetch; it has no records to
        // project.
        if (entry.eventsStamp != 0) {
            // Passes a copy, because project() clears entry.records before it reads its argument.
            project(day, entry, std::vector<const EventRecord*>(entry.records));
        }
    }
}

void DayListCache::project(DayDate day, Day& entry, const std::vector<const EventRecord*>& records)
{
    ++counts_.projectedDays;
    const DayRange single = DayRange::single(day);
    // Worked out once for the day and shared by all its records.
    const EventProjection::DayBoundaries boundaries(single, projection_.calendar);
    entry.records.clear();
    entry.events.clear();
    entry.records = records;
    // Nearly every record is one item on a day.
    entry.events.reserve(records.size());
    for (const EventRecord* held : records) {
        const EventRecord& record = *held;
        for (DayItem& item : EventProjection::items(record, projection_.calendars, projection_.calendar, detector_,
                                                    single, boundaries)) {
            entry.events.push_back(std::move(item));
        }
    }
    // Stamps are not reused, so a list made from the earlier items no longer matches.
    entry.eventsStamp = nextStamp_++;
}

void DayListCache::setRules(Rules rules)
{
    if (rules == rules_) {
        return;
    }
    rules_ = std::move(rules);
    // The finished lists stay in place; list() finds them out of date by this stamp when a day is
    // next asked for.
    ++rulesStamp_;
}

void DayListCache::fetched(EventRecordList records, const DayRange& range)
{
    const auto answer = std::make_shared<const EventRecordList>(std::move(records));
    const EventProjection::DayBoundaries boundaries(range, projection_.calendar);
    const auto dayCount = static_cast<std::size_t>(range.count());
    std::vector<std::vector<const EventRecord*>> touching(dayCount);
    answer->forEach([&](const EventRecord& record) {
        // A record that touches no day of the range is left out.
        if (const auto days = EventProjection::daysWithin(record, projection_.calendar, range, boundaries)) {
            // Positions count from the start of the range: if it starts on the 10th, a record on
            // the 11th and 12th goes to indexes 1 and 2.
            const auto first = static_cast<std::size_t>(range.lower.daysTo(days->lower));
            const auto last = static_cast<std::size_t>(range.lower.daysTo(days->upper));
            for (std::size_t index = first; index <= last; ++index) {
                touching[index].push_back(&record);
            }
        }
    });
    // Slot 0 belongs to the first day of the range, so the days must be walked in ascending order.
    std::size_t index = 0;
    range.forEachDay([&](DayDate day) {
        const auto& fresh = touching[index++];
        Day& entry = days_[day];
        if (entry.eventsStamp == 0 || !sameRecords(entry.records, fresh)) {
            project(day, entry, fresh);
        } else {
            // Alike for the items: the day refers to the new answer, so an
            // earlier one is let go once no day refers to it.
            entry.records = fresh;
        }
        // Replaced last: sameRecords() may still read the earlier records, which the earlier
        // answer keeps alive.
        entry.answer = answer;
    });
}

const std::vector<DayItem>& DayListCache::events(DayDate day) const
{
    // Static, so the returned reference stays valid for a day that has no entry.
    static const std::vector<DayItem> none;
    const auto found = days_.find(day);
    return found == days_.end() ? none : found->second.events;
}

EventSnapshot::DayList DayListCache::list(DayDate day, const std::vector<const DayItem*>& reminders)
{
    // May create an entry with no events; its events stamp stays 0, so a later fetch still
    // projects the day.
    Day& entry = days_[day];
    if (entry.list && entry.listRulesStamp == rulesStamp_ + 1 && entry.listEventsStamp == entry.eventsStamp &&
        sameItems(entry.reminders, reminders)) {
        return entry.list;
    }
    ++counts_.listedDays;
    entry.reminders.clear();
    entry.reminders.reserve(reminders.size());
    for (const DayItem* item : reminders) {
        // Copied by value, so the next comparison does not depend on the caller's pointers still
        // being valid.
        entry.reminders.push_back(*item);
    }
    std::vector<DayItem> items;
    items.reserve(entry.events.size() + reminders.size());
    // The events are copied, not moved, because a change of rules or reminders builds the list
    // again from them.
    items.insert(items.end(), entry.events.begin(), entry.events.end());
    items.insert(items.end(), entry.reminders.begin(), entry.reminders.end());
    entry.list =
        std::make_shared<const std::vector<DayItem>>(EventSnapshot::dayList(std::move(items), rules_.filter()));
    entry.listEventsStamp = entry.eventsStamp;
    // Offset by one so that a new entry (stamp 0) never matches.
    entry.listRulesStamp = rulesStamp_ + 1;
    return entry.list;
}

void DayListCache::retain(const FetchWindow& window)
{
    // A dropped day also gives up its share of the answer its records point into.
    std::erase_if(days_, [&](const auto& entry) { return !window.contains(entry.first); });
}

void DayListCache::clear()
{
    // The projection, the rules, the stamps and the counts stay as they are.
    days_.clear();
}

} // namespace vantrel
