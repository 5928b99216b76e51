#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Items/FetchWindow.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {

// The immutable result of one fetch from the calendar store: the one value
// the whole user interface reads. Made once, never changed; share it as
// std::shared_ptr<const EventSnapshot>.
class EventSnapshot {
public:
    // One permission of the calendar store.
    enum class AccessState { notDetermined, fullAccess, writeOnly, denied, restricted };
    static constexpr std::array<AccessState, 5> allAccessStates{AccessState::notDetermined, AccessState::fullAccess,
                                                                AccessState::writeOnly, AccessState::denied,
                                                                AccessState::restricted};
    static std::string_view rawValue(AccessState state);
    // The case name exactly; nothing otherwise.
    static std::optional<AccessState> accessStateFromRawValue(std::string_view raw);
    // Only full access counts as granted (write-only does not).
    static bool isGranted(AccessState state) { return state == AccessState::fullAccess; }
    // Only then can the permission prompt still appear.
    static bool canPrompt(AccessState state) { return state == AccessState::notDetermined; }

    // The permissions for events and for reminders.
    struct Authorization {
        AccessState events = AccessState::notDetermined;
        AccessState reminders = AccessState::notDetermined;

        static const Authorization notDetermined;

        // {"events": raw, "reminders": raw}; both keys required.
        nlohmann::json toJson() const;
        static std::optional<Authorization> fromJson(const nlohmann::json& json);
        friend bool operator==(const Authorization&, const Authorization&) = default;
        std::size_t hash() const;
    };

    // The reminder switches in force.
    struct ReminderFlags {
        bool isEnabled = false;
        bool showsCompleted = false;
        bool showsOverdue = true;

        // Reminders off; overdue collection stays on.
        static const ReminderFlags off;

        // {"isEnabled", "showsCompleted", "showsOverdue"}; all keys required.
        nlohmann::json toJson() const;
        static std::optional<ReminderFlags> fromJson(const nlohmann::json& json);
        friend bool operator==(const ReminderFlags&, const ReminderFlags&) = default;
        std::size_t hash() const;
    };

    using ItemsByDay = std::unordered_map<DayDate, std::vector<DayItem>>;
    // A day's list that several snapshots may share (never changed once made).
    using DayList = std::shared_ptr<const std::vector<DayItem>>;
    using SharedItemsByDay = std::unordered_map<DayDate, DayList>;
    using IDSet = std::unordered_set<std::string>;

    // Stores its arguments unchanged (no filtering, grouping or sorting).
    EventSnapshot(std::int64_t generation, DayRange range, DayDate today, ItemsByDay itemsByDay,
                  std::vector<DayItem> overdue, std::vector<CalendarInfo> calendars, IDSet selectedCalendarIDs,
                  IDSet selectedReminderListIDs, Authorization authorization, ReminderFlags reminders,
                  std::optional<std::string> defaultCalendarID, std::optional<std::string> defaultReminderListID);
    // The same with lists shared with other snapshots (none may be null).
    static EventSnapshot withSharedLists(std::int64_t generation, DayRange range, DayDate today,
                                         SharedItemsByDay itemsByDay, std::vector<DayItem> overdue,
                                         std::vector<CalendarInfo> calendars, IDSet selectedCalendarIDs,
                                         IDSet selectedReminderListIDs, Authorization authorization,
                                         ReminderFlags reminders, std::optional<std::string> defaultCalendarID,
                                         std::optional<std::string> defaultReminderListID);

    // The empty stand-in before the first fetch (generation 0).
    static EventSnapshot placeholder(DayDate today);

    // Filters the items by the selections and the declined setting, collects
    // overdue reminders, groups by day, merges duplicated events when a
    // calendar is given, and sorts each list. `items`: events already split
    // into day pieces, and reminders, each with its day set. Never fails.
    static EventSnapshot assemble(std::int64_t generation, DayRange range, DayDate today, std::vector<DayItem> items,
                                  std::vector<CalendarInfo> calendars, IDSet selectedCalendarIDs,
                                  IDSet selectedReminderListIDs, Authorization authorization, ReminderFlags reminders,
                                  bool showsDeclined, std::optional<std::string> defaultCalendarID,
                                  std::optional<std::string> defaultReminderListID,
                                  const std::optional<PlatformCalendar>& mergingDuplicatesIn);

    // Most recently due first; then title (locale-aware, case-insensitive); then id.
    static bool precedesInOverdue(const DayItem& a, const DayItem& b);

    // What assemble keeps of the items and how it merges them: the selections,
    // the reminder and declined switches and, for merging, the calendars'
    // display order and the calendar.
    struct Filter {
        const IDSet& selectedCalendarIDs;
        const IDSet& selectedReminderListIDs;
        ReminderFlags reminders;
        bool showsDeclined = false;
        const std::vector<std::string>* mergingOrder = nullptr;
        const PlatformCalendar* mergingIn = nullptr;

        // The item passes the selections and the declined setting.
        bool shows(const DayItem& item) const;
    };
    // One day's list as assemble makes it from that day's items (in the order
    // assemble meets them): the shown ones, merged and sorted. May be empty.
    static std::vector<DayItem> dayList(std::vector<DayItem> items, const Filter& filter);
    // The overdue reminders among the shown items of the lists, before
    // `today`, in overdue order (empty when the filter does not show overdue
    // reminders).
    template <typename Lists>
    static std::vector<DayItem> overdueOf(const Lists& lists, DayDate today, const Filter& filter);

    std::int64_t generation() const { return generation_; }
    const DayRange& range() const { return range_; }
    DayDate today() const { return today_; }
    const std::vector<DayItem>& overdue() const { return overdue_; }
    const std::vector<CalendarInfo>& calendars() const { return calendars_; }
    const IDSet& selectedCalendarIDs() const { return selectedCalendarIDs_; }
    const IDSet& selectedReminderListIDs() const { return selectedReminderListIDs_; }
    const Authorization& authorization() const { return authorization_; }
    const ReminderFlags& reminders() const { return reminders_; }
    const std::optional<std::string>& defaultCalendarID() const { return defaultCalendarID_; }
    const std::optional<std::string>& defaultReminderListID() const { return defaultReminderListID_; }

    bool isPlaceholder() const { return generation_ == 0; }
    // The days of the range whose events could not all be read from the
    // store (a calendar did not answer in time): what they list is what was
    // read of them before, or nothing, not what the calendars hold. The
    // service reads them again once the store answers. Empty by default.
    const FetchWindow& unreadDays() const { return unreadDays_; }
    // Some day of `range` could not be read.
    bool hasUnreadDays(const DayRange& range) const;
    // The same snapshot with these days unread.
    EventSnapshot withUnreadDays(FetchWindow days) &&;
    // The day's list (empty when the day has no key): one lookup.
    const std::vector<DayItem>& items(DayDate day) const;
    // The same list as held (shared, never changed): null when the day has no key.
    DayList sharedItems(DayDate day) const;
    // The lists of every day of the range in day order, concatenated.
    std::vector<DayItem> items(const DayRange& range) const;
    // The days that have a key, ascending.
    const std::vector<DayDate>& days() const { return days_; }
    std::vector<DayItem> allItems() const;
    // Every list is empty (the overdue list is not consulted).
    bool isEmpty() const;
    // The distinct colours of the day's items (their own and merged ones), in
    // the order first met.
    std::vector<RGBAColor> dotColors(DayDate day) const;

    std::vector<CalendarInfo> eventCalendars() const;
    std::vector<CalendarInfo> reminderLists() const;
    std::vector<CalendarInfo> selectedEventCalendars() const;
    std::vector<CalendarInfo> selectedReminderLists() const;
    std::vector<CalendarInfo> writableCalendars() const;
    std::vector<CalendarInfo> writableReminderLists() const;
    // The first calendar with the identifier and the sort; none otherwise.
    std::optional<CalendarInfo> calendar(std::string_view id, bool reminderList) const;
    // At least one event calendar is selected.
    bool hasSelectedCalendars() const;

    friend bool operator==(const EventSnapshot& a, const EventSnapshot& b);
    std::size_t hash() const;

private:
    struct SharedListsTag {};
    EventSnapshot(SharedListsTag, std::int64_t generation, DayRange range, DayDate today, SharedItemsByDay itemsByDay,
                  std::vector<DayItem> overdue, std::vector<CalendarInfo> calendars, IDSet selectedCalendarIDs,
                  IDSet selectedReminderListIDs, Authorization authorization, ReminderFlags reminders,
                  std::optional<std::string> defaultCalendarID, std::optional<std::string> defaultReminderListID);

    std::int64_t generation_;
    DayRange range_;
    DayDate today_;
    SharedItemsByDay itemsByDay_;
    std::vector<DayItem> overdue_;
    std::vector<CalendarInfo> calendars_;
    IDSet selectedCalendarIDs_;
    IDSet selectedReminderListIDs_;
    Authorization authorization_;
    ReminderFlags reminders_;
    std::optional<std::string> defaultCalendarID_;
    std::optional<std::string> defaultReminderListID_;
    FetchWindow unreadDays_;
    std::vector<DayDate> days_; // derived: the keys of itemsByDay_, sorted
};

template <typename Lists>
std::vector<DayItem> EventSnapshot::overdueOf(const Lists& lists, DayDate today, const Filter& filter)
{
    std::vector<DayItem> overdue;
    if (!filter.reminders.showsOverdue)
        return overdue;
    for (const auto& list : lists)
        for (const DayItem& item : list)
            if (item.isReminder && !item.isCompleted && !item.isFutureOccurrence && item.day < today &&
                filter.shows(item))
                overdue.push_back(item);
    std::stable_sort(overdue.begin(), overdue.end(), &EventSnapshot::precedesInOverdue);
    return overdue;
}

inline constexpr EventSnapshot::Authorization EventSnapshot::Authorization::notDetermined{};
inline constexpr EventSnapshot::ReminderFlags EventSnapshot::ReminderFlags::off{false, false, true};

} // namespace vantrel

template <>
struct std::hash<vantrel::EventSnapshot> {
    std::size_t operator()(const vantrel::EventSnapshot& s) const noexcept { return s.hash(); }
};
