#pragma once

// The panel's keys in the settings store, their registered defaults and the
// readers that turn stored values into the panel's types. Every reader falls
// back to the default for a missing, mistyped or out-of-range value; the
// defaults and ranges are the settings schema's (SettingsSchema).

#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Planning/PanelPositioner.h"
#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "CalendarCore/SettingsFile/SettingsSchema.h"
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
        static constexpr std::string_view size = SettingsSchema::size.key;
        static constexpr std::string_view firstWeekday = SettingsSchema::firstWeekday.key;
        static constexpr std::string_view highlightedWeekdays = SettingsSchema::highlightedWeekdays.key;
        static constexpr std::string_view gridRows = SettingsSchema::gridRows.key;
        static constexpr std::string_view dots = SettingsSchema::dots.key;
        static constexpr std::string_view timeZones = SettingsSchema::timeZones.key;
        static constexpr std::string_view agendaDays = SettingsSchema::agendaDays.key;
        static constexpr std::string_view showDeclined = SettingsSchema::showDeclined.key;
        static constexpr std::string_view showOverdue = SettingsSchema::showOverdue.key;
        static constexpr std::string_view overdueExpanded = SettingsSchema::overdueExpanded.key;
        static constexpr std::string_view showCompletedReminders = SettingsSchema::showCompletedReminders.key;
        static constexpr std::string_view pinned = SettingsSchema::pinned.key;
        static constexpr std::string_view panelPosition = SettingsSchema::panelPosition.key;
    };

    // Registers the defaults of the 13 keys above (from the settings schema;
    // the highlighted weekdays and the time zones default to empty lists) and of
    // the panel's switches (SettingSwitches: showWeekNumbers, showLocations,
    // showEmptyDays, hideFinished).
    static void registerDefaults(SettingsStore& store);

    // The readers of the keys that need more than the store's typed reader
    // (SettingsStore::read with the schema's declaration, by which the
    // panel's Booleans are read: pinned, overdueExpanded and the switches;
    // the keys the event service reads too, showDeclined, showOverdue and
    // showCompletedReminders, are read by its rule: EventServiceOptions::load).
    static PanelMetrics::SizeClass size(const SettingsStore& store);
    static std::set<Weekday> highlightedWeekdays(const SettingsStore& store);
    static SettingsWriteResult setHighlightedWeekdays(SettingsStore& store, const std::set<Weekday>& days);
    static std::int64_t agendaDays(const SettingsStore& store); // one of the schema's choices
    static DotStyle dots(const SettingsStore& store);
    static TimeZoneSet timeZones(const SettingsStore& store); // at most maximumTimeZones entries
    static PanelPositioner::Policy panelPosition(const SettingsStore& store);
    // In the schema's range; anything else is its default.
    static std::int64_t gridRows(const SettingsStore& store);
    // A stored 1...7, else none (the calendar's own first weekday).
    static std::optional<Weekday> firstWeekday(const SettingsStore& store);
};

} // namespace vantrel
