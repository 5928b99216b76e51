#include "Vantrel/Composer/ComposerDefaults.h"

namespace vantrel {

void ComposerDefaults::registerDefaults(SettingsStore& store)
{
    store.registerDefaults({
        {std::string(durationMinutesKey), defaultDurationMinutes},
        {std::string(alertMinutesKey), defaultAlertMinutes},
        {std::string(allDayAlertDaysKey), defaultAllDayAlertDays},
    });
}

EventDraft::Defaults ComposerDefaults::current(std::optional<std::string> calendarIdentifier,
                                               std::string_view timeZoneIdentifier, const SettingsStore& store)
{
    std::int64_t duration = store.intValue(durationMinutesKey).value_or(defaultDurationMinutes);
    std::int64_t alertMinutes = store.intValue(alertMinutesKey).value_or(defaultAlertMinutes);
    std::int64_t allDayDays = store.intValue(allDayAlertDaysKey).value_or(defaultAllDayAlertDays);

    std::optional<double> alertOffset;
    if (alertMinutes >= 0) {
        double seconds = static_cast<double>(alertMinutes) * 60.0;
        alertOffset = seconds == 0.0 ? 0.0 : -seconds;
    }
    std::optional<double> allDayAlertOffset;
    if (allDayDays >= 0)
        allDayAlertOffset = 32400.0 - static_cast<double>(allDayDays) * 86400.0;
    return EventDraft::Defaults(duration > 0 ? duration : defaultDurationMinutes, alertOffset, allDayAlertOffset,
                                std::move(calendarIdentifier), std::string(timeZoneIdentifier));
}

} // namespace vantrel
