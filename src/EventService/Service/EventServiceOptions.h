#pragma once

#include "CalendarCore/SettingsFile/SettingsExport.h"
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vantrel {

class SettingsStore;

// The event service's view of the user's calendar settings, read from the
// "calendars." keys of the settings store. Defaults are applied here, in
// code, whether or not anyone registered defaults for the same keys.
struct EventServiceOptions {
    // Identifiers of the event calendars to show; none means every calendar,
    // an empty set means no calendar at all.
    std::optional<std::set<std::string>> selectedCalendarIDs;
    // Identifiers of the reminder lists to show; none means every list.
    std::optional<std::set<std::string>> selectedReminderListIDs;
    bool showsReminders = false;
    bool showsCompletedReminders = false;
    bool showsOverdue = true;
    bool showsDeclined = false;
    bool mergesDuplicates = true;
    // Calendar for new events; none means the store's default.
    std::optional<std::string> defaultCalendarID;

    // The settings keys. Writers store the selections as arrays of texts
    // sorted ascending, the flags as Booleans and the default calendar as a
    // text, and remove the default calendar key when none is chosen.
    struct Keys {
        static constexpr std::string_view selected = SettingsExport::rawValue(SettingsExport::Key::selectedCalendars);
        static constexpr std::string_view selectedReminderLists =
            SettingsExport::rawValue(SettingsExport::Key::selectedReminderLists);
        static constexpr std::string_view showReminders = SettingsExport::rawValue(SettingsExport::Key::showReminders);
        static constexpr std::string_view showCompletedReminders =
            SettingsExport::rawValue(SettingsExport::Key::showCompletedReminders);
        static constexpr std::string_view showOverdue = SettingsExport::rawValue(SettingsExport::Key::showOverdue);
        static constexpr std::string_view showDeclined = SettingsExport::rawValue(SettingsExport::Key::showDeclined);
        static constexpr std::string_view mergeDuplicates =
            SettingsExport::rawValue(SettingsExport::Key::mergeDuplicates);
        static constexpr std::string_view defaultCalendar =
            SettingsExport::rawValue(SettingsExport::Key::defaultCalendar);
    };

    // Reads the options (stored values, else registered defaults). Never
    // fails: a missing or unreadable value gives the field's default.
    //  - A selection counts only as an array whose elements are all texts.
    //  - A flag counts as a Boolean or as a number equal to 0 or 1.
    //  - The default calendar counts as a non-empty text.
    static EventServiceOptions load(const SettingsStore& settings);

    friend bool operator==(const EventServiceOptions&, const EventServiceOptions&) = default;
    std::size_t hash() const noexcept;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::EventServiceOptions> {
    std::size_t operator()(const vantrel::EventServiceOptions& options) const noexcept { return options.hash(); }
};
