#pragma once

// The three settings that shape a new event (length, alert of a timed event,
// alert of an all-day event): their registered defaults and the defaults
// value that the composer and quick entry create drafts with.

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "Platform/SettingsStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class ComposerDefaults {
public:
    ComposerDefaults() = delete;

    static constexpr std::string_view durationMinutesKey =
        SettingsExport::rawValue(SettingsExport::Key::defaultDurationMinutes);
    static constexpr std::string_view alertMinutesKey =
        SettingsExport::rawValue(SettingsExport::Key::defaultAlertMinutes);
    static constexpr std::string_view allDayAlertDaysKey =
        SettingsExport::rawValue(SettingsExport::Key::defaultAllDayAlertDays);

    static constexpr std::int64_t defaultDurationMinutes = 60;
    static constexpr std::int64_t defaultAlertMinutes = 10;
    static constexpr std::int64_t defaultAllDayAlertDays = 0;

    // Registers 60, 10 and 0 (integers) in one registration.
    static void registerDefaults(SettingsStore& store);

    // The one reader of each key; the composer, quick entry and the settings
    // window all read through these, so they always agree.
    // The length: a stored number with a whole value (90 or 90.0) when it is
    // greater than 0; otherwise 60.
    static std::int64_t durationMinutes(const SettingsStore& store);
    // The alert minutes and all-day alert days: the stored integer (a JSON
    // integer: 15.0 is not one), or the default (10, 0) when the value is
    // missing or not an integer. Negative means no alert.
    static std::int64_t alertMinutes(const SettingsStore& store);
    static std::int64_t allDayAlertDays(const SettingsStore& store);

    // Reads the three keys afresh with the readers above; a negative alert
    // value gives no alert. Never fails; huge stored values give huge
    // (finite) offsets.
    static EventDraft::Defaults current(std::optional<std::string> calendarIdentifier,
                                        std::string_view timeZoneIdentifier, const SettingsStore& store);
};

} // namespace vantrel
