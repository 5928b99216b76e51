/*
 * Builds and queries one picture of the calendar data: items per day, overdue items, calendars,
 * selections and settings. assemble filters raw items, groups them by day, takes the overdue list
 * and runs each day's list through dayList before handing everything to the constructor. Both
 * constructors end in the shared-lists one, which also derives the sorted days_ that range queries
 * walk. Day lists are held as shared pointers to const vectors, so snapshots can share unchanged
 * days and equality can skip comparing them. After construction, withUnreadDays is the one method
 * here that changes the state.
 */
#include "CalendarCore/Items/EventSnapshot.h"

#include <algorithm>
#include <ranges>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "CalendarCore/Items/DuplicateMerger.h"
#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Time/Collation.h"

namespace vantrel {
namespace {

// Copies the entries that keep accepts and preserves their order, so the results follow the
// snapshot's calendar order.
std::vector<CalendarInfo> filtered(const std::vector<CalendarInfo>& calendars, auto&& keep)
{
    std::vector<CalendarInfo> out;
    for (const CalendarInfo& c : calendars)
        if (keep(c))
            out.push_back(c);
    return out;
}

std::size_t hashOf(const std::vector<DayItem>& items)
{
    std::size_t seed = items.size();
    for (const DayItem& i : items)
        modelhash::mix(seed, i.hash());
    return seed;
}

// Order-independent, so equal sets hash equally.
std::size_t hashOf(const EventSnapshot::IDSet& ids)
{
    std::size_t sum = ids.size();
    for (const std::string& id : ids)
        sum += std::hash<std::string>{}(id)*0x9e3779b97f4a7c15ULL;
    return sum;
}

} // namespace

std::string_view EventSnapshot::rawValue(AccessState state)
{
    switch (state) {
    case AccessState::notDetermined:
        return "notDetermined";
    case AccessState::fullAccess:
        return "fullAccess";
    case AccessState::writeOnly:
        return "writeOnly";
    case AccessState::denied:
        return "denied";
    case AccessState::restricted:
        return "restricted";
    }
    return "notDetermined";
}

std::optional<EventSnapshot::AccessState> EventSnapshot::accessStateFromRawValue(std::string_view raw)
{
    for (AccessState state : allAccessStates)
        if (rawValue(state) == raw)
            return state;
    return std::nullopt;
}

nlohmann::json EventSnapshot::Authorization::toJson() const
{
    return nlohmann::json{{"events", std::string(rawValue(events))}, {"reminders", std::string(rawValue(reminders))}};
}

std::optional<EventSnapshot::Authorization> EventSnapshot::Authorization::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    // Yields nothing for a missing key, a value that is not a string, or a name that rawValue
    // never writes. One such failure rejects the whole object, so no half-read authorization gets
    // out.
    auto state = [&](const char* key) -> std::optional<AccessState> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return accessStateFromRawValue(it->get_ref<const std::string&>());
    };
    const auto events = state("events");
    const auto reminders = state("reminders");
    if (!events || !reminders)
        return std::nullopt;
    return Authorization{*events, *reminders};
}

std::size_t EventSnapshot::Authorization::hash() const
{
    std::size_t seed = 0;
    modelhash::add(seed, static_cast<int>(events));
    modelhash::add(seed, static_cast<int>(reminders));
    return seed;
}

nlohmann::json EventSnapshot::ReminderFlags::toJson() const
{
    return nlohmann::json{{"isEnabled", isEnabled}, {"showsCompleted", showsCompleted}, {"showsOverdue", showsOverdue}};
}

std::optional<EventSnapshot::ReminderFlags> EventSnapshot::ReminderFlags::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    // Strictly boolean: a 0 or 1 or the text "true" counts as missing, and one missing flag
    // rejects the object rather than taking a default.
    auto flag = [&](const char* key) -> std::optional<bool> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_boolean())
            return std::nullopt;
        return it->get<bool>();
    };
    const auto enabled = flag("isEnabled");
    const auto completed = flag("showsCompleted");
    const auto overdue = flag("showsOverdue");
    if (!enabled || !completed || !overdue)
        return std::nullopt;
    return ReminderFlags{*enabled, *completed, *overdue};
}

std::size_t EventSnapshot::ReminderFlags::hash() const
{
    return (isEnabled ? 1u : 0u) | (showsCompleted ? 2u : 0u) | (showsOverdue ? 4u : 0u);
}

namespace {

EventSnapshot::SharedItemsByDay shared(EventSnapshot::ItemsByDay itemsByDay)
{
    EventSnapshot::SharedItemsByDay lists;
    lists.reserve(itemsByDay.size());
    // Each list is moved, not copied, into a vector that is const from here on; that is what makes
    // it fit to be shared between snapshots.
    for (auto& [day, list] : itemsByDay)
        lists.emplace(day, std::make_shared<const std::vector<DayItem>>(std::move(list)));
    return lists;
}

} // namespace

// Wraps the plain lists with shared and delegates, so both routes build the members in one place.
// The lists are stored as given: sorting and filtering are up to the caller.
EventSnapshot::EventSnapshot(std::int64_t generation, DayRange range, DayDate today, ItemsByDay itemsByDay,
                             std::vector<DayItem> overdue, std::vector<CalendarInfo> calendars,
                             IDSet selectedCalendarIDs, IDSet selectedReminderListIDs, Authorization authorization,
                             ReminderFlags reminders, std::optional<std::string> defaultCalendarID,
                             std::optional<std::string> defaultReminderListID)
    : EventSnapshot(SharedListsTag{}, generation, range, today, shared(std::move(itemsByDay)), std::move(overdue),
                    std::move(calendars), std::move(selectedCalendarIDs), std::move(selectedReminderListIDs),
                    authorization, reminders, std::move(defaultCalendarID), std::move(defaultReminderListID))
{}

EventSnapshot::EventSnapshot(SharedListsTag, std::int64_t generation, DayRange range, DayDate today,
                             SharedItemsByDay itemsByDay, std::vector<DayItem> overdue,
                             std::vector<CalendarInfo> calendars, IDSet selectedCalendarIDs,
                             IDSet selectedReminderListIDs, Authorization authorization, ReminderFlags reminders,
                             std::optional<std::string> defaultCalendarID,
                             std::optional<std::string> defaultReminderListID)
    : generation_(generation), range_(range), today_(today), itemsByDay_(std::move(itemsByDay)),
      overdue_(std::move(overdue)), calendars_(std::move(calendars)),
      selectedCalendarIDs_(std::move(selectedCalendarIDs)),
      selectedReminderListIDs_(std::move(selectedReminderListIDs)), authorization_(authorization),
      reminders_(reminders), defaultCalendarID_(std::move(defaultCalendarID)),
      defaultReminderListID_(std::move(defaultReminderListID))
{
    // Reads the member, not the parameter, which has been moved from. days_ must hold exactly the
    // map's keys in ascending order, because range lookups search it and fetch each day with at().
    days_.reserve(itemsByDay_.size());
    for (const auto& entry : itemsByDay_)
        days_.push_back(entry.first);
    std::sort(days_.begin(), days_.end());
}

// Takes lists that already exist, so that a snapshot can reuse days from another one. The pointers
// must not be null, since the readers dereference them without a check.
EventSnapshot EventSnapshot::withSharedLists(std::int64_t generation, DayRange range, DayDate today,
                                             SharedItemsByDay itemsByDay, std::vector<DayItem> overdue,
                                             std::vector<CalendarInfo> calendars, IDSet selectedCalendarIDs,
                                             IDSet selectedReminderListIDs, Authorization authorization,
                                             ReminderFlags reminders, std::optional<std::string> defaultCalendarID,
                                             std::optional<std::string> defaultReminderListID)
{
    return EventSnapshot(SharedListsTag{}, generation, range, today, std::move(itemsByDay), std::move(overdue),
                         std::move(calendars), std::move(selectedCalendarIDs), std::move(selectedReminderListIDs),
                         authorization, reminders, std::move(defaultCalendarID), std::move(defaultReminderListID));
}

EventSnapshot EventSnapshot::placeholder(DayDate today)
{
    return EventSnapshot(0, DayRange::single(today), today, {}, {}, {}, {}, {}, Authorization::notDetermined,
                         ReminderFlags::off, std::nullopt, std::nullopt);
}

bool EventSnapshot::Filter::shows(const DayItem& item) const
{
    // Events and reminders are checked against separate selections. An empty selection shows
    // nothing, rather than everything.
    if (!item.isReminder)
        return selectedCalendarIDs.contains(item.calendarIdentifier) && (showsDeclined || !item.isDeclined());
    return reminders.isEnabled && !selectedReminderListIDs.empty() &&
           selectedReminderListIDs.contains(item.calendarIdentifier);
}

// The order of the steps matters. Filtering first keeps a hidden calendar's copy from surviving a
// merge or lending its colour. Sorting comes last because a merged item stands where its earliest
// copy stood, and the survivor may sort elsewhere.
std::vector<DayItem> EventSnapshot::dayList(std::vector<DayItem> items, const Filter& filter)
{
    std::erase_if(items, [&](const DayItem& item) { return !filter.shows(item); });
    if (filter.mergingOrder && filter.mergingIn)
        items = DuplicateMerger::merge(std::move(items), *filter.mergingOrder, *filter.mergingIn);
    return DayItem::sortedForDay(std::move(items));
}

EventSnapshot EventSnapshot::assemble(std::int64_t generation, DayRange range, DayDate today,
                                      std::vector<DayItem> items, std::vector<CalendarInfo> calendars,
                                      IDSet selectedCalendarIDs, IDSet selectedReminderListIDs,
                                      Authorization authorization, ReminderFlags reminders, bool showsDeclined,
                                      std::optional<std::string> defaultCalendarID,
                                      std::optional<std::string> defaultReminderListID,
                                      const std::optional<PlatformCalendar>& mergingDuplicatesIn)
{
    // Position in calendars decides which copy of a duplicate survives: the copy from the earlier
    // calendar wins.
    std::vector<std::string> calendarOrder;
    if (mergingDuplicatesIn) {
        calendarOrder.reserve(calendars.size());
        for (const CalendarInfo& c : calendars)
            calendarOrder.push_back(c.id);
    }
    // Points at the local calendarOrder and at the caller's calendar, so the filter must not
    // outlive this call.
    const Filter filter{selectedCalendarIDs,
                        selectedReminderListIDs,
                        reminders,
                        showsDeclined,
                        mergingDuplicatesIn ? &calendarOrder : nullptr,
                        mergingDuplicatesIn ? &*mergingDuplicatesIn : nullptr};
    // Count first, so each day's list is allocated once and items move once.
    std::vector<bool> keep(items.size());
    std::unordered_map<DayDate, std::size_t> counts;
    for (std::size_t k = 0; k < items.size(); ++k) {
        keep[k] = filter.shows(items[k]);
        // Days with no visible item get no count and so no entry in byDay. With kept items on days
        // 5, 5 and 8, the lists for 5 and 8 reserve 2 and 1 places.
        if (keep[k])
            ++counts[items[k].day];
    }
    ItemsByDay byDay;
    byDay.reserve(counts.size());
    for (const auto& [day, count] : counts)
        byDay[day].reserve(count);
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (!keep[k])
            continue;
        DayItem& item = items[k];
        const DayDate day = item.day;
        byDay[day].push_back(std::move(item));
    }
    // Taken before the loop below merges and sorts the lists, and before byDay is moved into the
    // snapshot.
    std::vector<DayItem> overdue = overdueOf(std::views::values(byDay), today, filter);
    for (auto& [day, list] : byDay)
        list = dayList(std::move(list), filter);

    return EventSnapshot(generation, range, today, std::move(byDay), std::move(overdue), std::move(calendars),
                         std::move(selectedCalendarIDs), std::move(selectedReminderListIDs), authorization, reminders,
                         std::move(defaultCalendarID), std::move(defaultReminderListID));
}

// Latest start first, unlike a day's list; equal starts fall back to title and then to id,
// compared as plain text.
bool EventSnapshot::precedesInOverdue(const DayItem& a, const DayItem& b)
{
    if (a.start != b.start)
        return a.start > b.start;
    if (const int c = Collation::caseInsensitive(a.title, b.title); c != 0)
        return c < 0;
    return a.id() < b.id();
}

const std::vector<DayItem>& EventSnapshot::items(DayDate day) const
{
    // One shared empty list lets a day without an entry still return a reference. A reference to a
    // stored list lasts only as long as something holds that list, usually the snapshot.
    static const std::vector<DayItem> none;
    const auto it = itemsByDay_.find(day);
    return it == itemsByDay_.end() ? none : *it->second;
}

// Hands out shared ownership, so the list can outlive the snapshot; a day without an entry gives
// null, not an empty list.
EventSnapshot::DayList EventSnapshot::sharedItems(DayDate day) const
{
    const auto it = itemsByDay_.find(day);
    return it == itemsByDay_.end() ? nullptr : it->second;
}

std::vector<DayItem> EventSnapshot::items(const DayRange& range) const
{
    std::vector<DayItem> out;
    if (range.upper < range.lower)
        return out;
    // Walk whichever is shorter: the range's days or the days that have items.
    if (static_cast<std::size_t>(range.count()) > days_.size()) {
        // A 42-day range over 10 stored days comes here and walks the stored days; a 7-day range
        // over the same 10 looks up each of its own days below. Both ways give ascending days with
        // each list in its own order.
        const auto first = std::lower_bound(days_.begin(), days_.end(), range.lower);
        for (auto it = first; it != days_.end() && !(range.upper < *it); ++it) {
            const auto& list = *itemsByDay_.at(*it);
            out.insert(out.end(), list.begin(), list.end());
        }
        return out;
    }
    range.forEachDay([&](DayDate day) {
        const auto& list = items(day);
        out.insert(out.end(), list.begin(), list.end());
    });
    return out;
}

std::vector<DayItem> EventSnapshot::allItems() const
{
    std::vector<DayItem> out;
    for (DayDate day : days_) {
        const auto& list = *itemsByDay_.at(day);
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

bool EventSnapshot::isEmpty() const
{
    // A stored day may have an empty list, so the lists are checked rather than the map's size.
    // Overdue items do not count.
    return std::all_of(itemsByDay_.begin(), itemsByDay_.end(), [](const auto& entry) { return entry.second->empty(); });
}

std::vector<RGBAColor> EventSnapshot::dotColors(DayDate day) const
{
    std::vector<RGBAColor> out;
    // Keeps each colour once, in order of first use: an item in red, then one in blue that also
    // carries red, gives red, blue.
    auto keep = [&](const RGBAColor& c) {
        if (std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
    };
    for (const DayItem& item : items(day)) {
        keep(item.calendarColor);
        for (const RGBAColor& c : item.mergedCalendarColors)
            keep(c);
    }
    return out;
}

std::vector<CalendarInfo> EventSnapshot::eventCalendars() const
{
    return CalendarInfo::eventCalendars(calendars_);
}

std::vector<CalendarInfo> EventSnapshot::reminderLists() const
{
    return CalendarInfo::reminderLists(calendars_);
}

std::vector<CalendarInfo> EventSnapshot::selectedEventCalendars() const
{
    return filtered(calendars_,
                    [&](const CalendarInfo& c) { return !c.isReminderList && selectedCalendarIDs_.contains(c.id); });
}

std::vector<CalendarInfo> EventSnapshot::selectedReminderLists() const
{
    return filtered(calendars_,
                    [&](const CalendarInfo& c) { return c.isReminderList && selectedReminderListIDs_.contains(c.id); });
}

std::vector<CalendarInfo> EventSnapshot::writableCalendars() const
{
    return filtered(calendars_, [](const CalendarInfo& c) { return !c.isReminderList && c.allowsModifications; });
}

std::vector<CalendarInfo> EventSnapshot::writableReminderLists() const
{
    return filtered(calendars_, [](const CalendarInfo& c) { return c.isReminderList && c.allowsModifications; });
}

std::optional<CalendarInfo> EventSnapshot::calendar(std::string_view id, bool reminderList) const
{
    // Both id and kind must match, so an id used by a calendar and a reminder list finds the one
    // asked for.
    for (const CalendarInfo& c : calendars_)
        if (c.id == id && c.isReminderList == reminderList)
            return c;
    return std::nullopt;
}

bool EventSnapshot::hasSelectedCalendars() const
{
    // A selected id that matches no calendar does not count, so this can be false while the
    // selection is not empty.
    return std::any_of(calendars_.begin(), calendars_.end(),
                       [&](const CalendarInfo& c) { return !c.isReminderList && selectedCalendarIDs_.contains(c.id); });
}

namespace {

bool sameLists(const EventSnapshot::SharedItemsByDay& a, const EventSnapshot::SharedItemsByDay& b)
{
    if (a.size() != b.size())
        return false;
    // Equal sizes plus every day of a found in b means the same set of days, since keys are
    // unique.
    for (const auto& [day, list] : a) {
        const auto other = b.find(day);
        // Lists with the same pointer are equal without looking at the items; only separately
        // built ones are compared item by item.
        if (other == b.end() || (list != other->second && *list != *other->second))
            return false;
    }
    return true;
}

} // namespace

bool operator==(const EventSnapshot& a, const EventSnapshot& b)
{
    return a.generation_ == b.generation_ && a.range_ == b.range_ && a.today_ == b.today_ &&
           sameLists(a.itemsByDay_, b.itemsByDay_) && a.overdue_ == b.overdue_ && a.calendars_ == b.calendars_ &&
           a.selectedCalendarIDs_ == b.selectedCalendarIDs_ &&
           a.selectedReminderListIDs_ == b.selectedReminderListIDs_ && a.authorization_ == b.authorization_ &&
           a.reminders_ == b.reminders_ && a.defaultCalendarID_ == b.defaultCalendarID_ &&
           a.defaultReminderListID_ == b.defaultReminderListID_ && a.unreadDays_ == b.unreadDays_;
}

bool EventSnapshot::hasUnreadDays(const DayRange& range) const
{
    if (unreadDays_.isEmpty() || range.upper < range.lower)
        return false;
    // Both ends belong to a range. Unread days 10 to 12 overlap 12 to 15, as neither lies wholly
    // before the other; against 13 to 15 there is no overlap, because 12 < 13.
    for (const DayRange& unread : unreadDays_.ranges())
        if (!(unread.upper < range.lower) && !(range.upper < unread.lower))
            return true;
    return false;
}

// Works on an rvalue only: it fills in this snapshot and moves it into the result, so the object
// it was called on should not be read afterwards.
EventSnapshot EventSnapshot::withUnreadDays(FetchWindow days) &&
{
    unreadDays_ = std::move(days);
    return std::move(*this);
}

std::size_t EventSnapshot::hash() const
{
    std::size_t seed = 0;
    modelhash::add(seed, generation_);
    modelhash::add(seed, range_);
    modelhash::add(seed, today_);
    // Each day is mixed with its own list first and the results are then added, so the map's
    // iteration order has no effect, while a list still counts together with its day.
    std::size_t days = itemsByDay_.size();
    for (const auto& [day, list] : itemsByDay_) {
        std::size_t entry = std::hash<DayDate>{}(day);
        modelhash::mix(entry, hashOf(*list));
        days += entry * 0x9e3779b97f4a7c15ULL;
    }
    modelhash::mix(seed, days);
    modelhash::mix(seed, hashOf(overdue_));
    for (const CalendarInfo& c : calendars_)
        modelhash::mix(seed, c.hash());
    modelhash::mix(seed, hashOf(selectedCalendarIDs_));
    modelhash::mix(seed, hashOf(selectedReminderListIDs_));
    modelhash::mix(seed, authorization_.hash());
    modelhash::mix(seed, reminders_.hash());
    modelhash::addOptional(seed, defaultCalendarID_);
    modelhash::addOptional(seed, defaultReminderListID_);
    // unreadDays_ takes part in equality but not here: equal snapshots still hash alike, and ones
    // that differ only in unread days collide.
    return seed;
}

} // namespace vantrel
