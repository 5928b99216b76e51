#pragma once

// The panel's keys in the settings store, their registered defaults and the
// typed readers that turn stored values into checked ones. Every reader
// falls back to the default for a missing, mistyped or out-of-range value.

#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Planning/PanelPositioner.h"
#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "CalendarCore/Time/TimeZoneSet.h"
#include "CalendarCore/Time/Weekday.h"
#include "Platform/SettingsStore.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace vantrel {

class PanelSettings {
public:
    PanelSettings() = delete;

    enum class DotStyle { calendarColours, single, none };
    static std::string_view rawValue(DotStyle style);
    static std::optional<DotStyle> dotStyleFromRawValue(std::string_view raw);

    struct Key {
        static constexpr std::string_view size = SettingsExport::rawValue(SettingsExport::Key::size);
        static constexpr std::string_view firstWeekday = SettingsExport::rawValue(SettingsExport::Key::firstWeekday);
        static constexpr std::string_view highlightedWeekdays =
            SettingsExport::rawValue(SettingsExport::Key::highlightedWeekdays);
        static constexpr std::string_view gridRows = SettingsExport::rawValue(SettingsExport::Key::gridRows);
        static constexpr std::string_view dots = SettingsExport::rawValue(SettingsExport::Key::dots);
        static constexpr std::string_view timeZones = SettingsExport::rawValue(SettingsExport::Key::timeZones);
        static constexpr std::string_view agendaDays = SettingsExport::rawValue(SettingsExport::Key::agendaDays);
        static constexpr std::string_view showDeclined = SettingsExport::rawValue(SettingsExport::Key::showDeclined);
        static constexpr std::string_view showOverdue = SettingsExport::rawValue(SettingsExport::Key::showOverdue);
        static constexpr std::string_view overdueExpanded = "calendars.overdueExpanded";
        static constexpr std::string_view showCompletedReminders =
            SettingsExport::rawValue(SettingsExport::Key::showCompletedReminders);
        static constexpr std::string_view pinned = "panel.pinned";
        static constexpr std::string_view panelPosition = SettingsExport::rawValue(SettingsExport::Key::panelPosition);
    };

    // Registers the defaults of the 13 keys above and of the panel's
    // switches (SettingSwitches: showWeekNumbers, showLocations,
    // showEmptyDays, hideFinished).
    static void registerDefaults(SettingsStore& store);

    static PanelMetrics::SizeClass size(const SettingsStore& store);
    static std::set<Weekday> highlightedWeekdays(const SettingsStore& store);
    static SettingsWriteResult setHighlightedWeekdays(SettingsStore& store, const std::set<Weekday>& days);
    static std::int64_t agendaDays(const SettingsStore& store); // 0, 1, 3, 7, 14 or 31
    static DotStyle dots(const SettingsStore& store);
    static TimeZoneSet timeZones(const SettingsStore& store); // at most 8 entries
    static PanelPositioner::Policy panelPosition(const SettingsStore& store);
    // 6...10; anything else is 6.
    static std::int64_t gridRows(const SettingsStore& store);
    // A stored 1...7, else none (the calendar's own first weekday).
    static std::optional<Weekday> firstWeekday(const SettingsStore& store);
    // A Boolean key above: the stored value when it is a Boolean; else
    // (missing, or stored as anything else) the key's default, false for a
    // key without one. The panel's switches read through SettingSwitches. The keys the event service reads too
    // (showDeclined, showOverdue, showCompletedReminders) are read with its
    // rule instead: EventServiceOptions::load.
    static bool flag(const SettingsStore& store, std::string_view key);
};

} // namespace vantrel
