#pragma once

// The three settings that shape a new event (length, alert of a timed event,
// alert of an all-day event): their registered defaults and the defaults
// value that the composer and quick entry create drafts with.

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/SettingsFile/SettingsSchema.h"
#include "Platform/SettingsStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class ComposerDefaults {
public:
    ComposerDefaults() = delete;

    static constexpr std::string_view durationMinutesKey = SettingsSchema::defaultDurationMinutes.key;
    static constexpr std::string_view alertMinutesKey = SettingsSchema::defaultAlertMinutes.key;
    static constexpr std::string_view allDayAlertDaysKey = SettingsSchema::defaultAllDayAlertDays.key;

    // Registers the three defaults of the settings schema (integers) in one
    // registration.
    static void registerDefaults(SettingsStore& store);

    // The one reader of each key; the composer, quick entry and the settings
    // window all read through these, so they always agree. They apply the
    // schema's defaults and lower bounds, not its upper bounds (which only
    // the settings file holds values to).
    // The length: a stored number with a whole value (90 or 90.0) at or
    // above the lower bound; otherwise the default.
    static std::int64_t durationMinutes(const SettingsStore& store);
    // The alert minutes and all-day alert days: the stored integer (a JSON
    // integer: 15.0 is not one), or the default when the value is missing or
    // not an integer. Negative means no alert.
    static std::int64_t alertMinutes(const SettingsStore& store);
    static std::int64_t allDayAlertDays(const SettingsStore& store);

    // Reads the three keys afresh with the readers above; a negative alert
    // value gives no alert. Never fails; huge stored values give huge
    // (finite) offsets.
    static EventDraft::Defaults current(std::optional<std::string> calendarIdentifier,
                                        std::string_view timeZoneIdentifier, const SettingsStore& store);
};

} // namespace vantrel
