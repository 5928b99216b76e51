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

ComposerDraftDefaults ComposerDefaults::current(std::optional<std::string> calendarIdentifier,
                                                std::string_view timeZoneIdentifier, const SettingsStore& store)
{
    std::int64_t duration = store.intValue(durationMinutesKey).value_or(defaultDurationMinutes);
    std::int64_t alertMinutes = store.intValue(alertMinutesKey).value_or(defaultAlertMinutes);
    std::int64_t allDayDays = store.intValue(allDayAlertDaysKey).value_or(defaultAllDayAlertDays);

    ComposerDraftDefaults result;
    result.durationMinutes = duration > 0 ? duration : defaultDurationMinutes;
    if (alertMinutes >= 0) {
        double seconds = static_cast<double>(alertMinutes) * 60.0;
        result.alertOffset = seconds == 0.0 ? 0.0 : -seconds;
    }
    if (allDayDays >= 0) {
        result.allDayAlertOffset = 32400.0 - static_cast<double>(allDayDays) * 86400.0;
    }
    result.calendarIdentifier = std::move(calendarIdentifier);
    result.timeZoneIdentifier = std::string(timeZoneIdentifier);
    return result;
}

} // namespace vantrel
