#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CalendarCore/Items/RGBAColor.h"

namespace vantrel {

// One calendar of events or one reminder list as the calendar store reports it.
struct CalendarInfo {
    // The kind of account that holds a calendar.
    enum class SourceKind { local, exchange, calDAV, iCloud, subscribed, birthdays, unknown };

    static constexpr std::array<SourceKind, 7> allSourceKinds{
        SourceKind::local,      SourceKind::exchange,  SourceKind::calDAV, SourceKind::iCloud,
        SourceKind::subscribed, SourceKind::birthdays, SourceKind::unknown};
    static std::string_view rawValue(SourceKind kind);
    // The case name exactly (case-sensitive); nothing otherwise.
    static std::optional<SourceKind> sourceKindFromRawValue(std::string_view raw);
    // Smaller values come first in display order; exchange and calDAV share 1.
    static int displayOrder(SourceKind kind);

    // The calendars of one account and one sort (events or reminders), in
    // display order.
    struct Group {
        std::string sourceTitle;
        SourceKind sourceKind = SourceKind::unknown;
        bool isReminderList = false;
        std::vector<CalendarInfo> calendars;

        // "events" or "reminders", "|", the kind's raw value, "|", sourceTitle.
        std::string id() const;

        friend bool operator==(const Group&, const Group&) = default;
        std::size_t hash() const;
    };

    std::string id;
    std::string title;
    RGBAColor color = RGBAColor::neutral;
    std::string sourceTitle;
    SourceKind sourceKind = SourceKind::unknown;
    bool allowsModifications = false;
    bool isReminderList = false;

    bool isEventCalendar() const { return !isReminderList; }

    // Display order: event calendars before reminder lists, then the kind's
    // display order, then account title and title (locale-aware, digit runs by
    // value), then the identifier (ordinal).
    static bool precedesInDisplay(const CalendarInfo& a, const CalendarInfo& b);

    // Stable sort by precedesInDisplay.
    static std::vector<CalendarInfo> sortedForDisplay(std::vector<CalendarInfo> calendars);
    // The elements of one sort, input order kept.
    static std::vector<CalendarInfo> eventCalendars(const std::vector<CalendarInfo>& calendars);
    static std::vector<CalendarInfo> reminderLists(const std::vector<CalendarInfo>& calendars);

    // Groups by (account title, kind, sort), in the order of each group's first
    // calendar in display order; each group's calendars in display order.
    static std::vector<Group> groups(const std::vector<CalendarInfo>& calendars);

    // Keys "id", "title", "color", "sourceTitle", "sourceKind",
    // "allowsModifications", "isReminderList"; every key required on decoding.
    nlohmann::json toJson() const;
    static std::optional<CalendarInfo> fromJson(const nlohmann::json& json);

    friend bool operator==(const CalendarInfo&, const CalendarInfo&) = default;
    std::size_t hash() const;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::CalendarInfo> {
    std::size_t operator()(const vantrel::CalendarInfo& c) const noexcept { return c.hash(); }
};

template <>
struct std::hash<vantrel::CalendarInfo::Group> {
    std::size_t operator()(const vantrel::CalendarInfo::Group& g) const noexcept { return g.hash(); }
};
