/*
 * Turns three stored settings into the values a new event draft starts with. Each key has its own
 * reader that falls back to the schema's default, and current() calls all three before converting
 * minutes and days into signed offsets in seconds. The length goes through wholeNumber(), which
 * takes 90.0 as 90, while the two alert readers take integers only. Nothing is cached, so a
 * changed setting counts from the next call.
 */
#include "Vantrel/Composer/ComposerDefaults.h"

#include <cmath>
#include <limits>

namespace vantrel {

namespace {

// The stored number with a whole value (registered default included), or
// none when the value is missing, not a number or not whole. Beyond the
// 64-bit range it saturates.
std::optional<std::int64_t> wholeNumber(const SettingsStore& store, std::string_view key)
{
    if (const auto value = store.intValue(key))
        return value;
    const auto number = store.doubleValue(key);
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number)
        return std::nullopt;
    // The limits lie just inside the 64-bit range, which ends near 9.223e18, because casting a
    // double beyond that range is undefined.
    if (*number <= -9.2e18 || *number >= 9.2e18)
        return *number < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(*number);
}

} // namespace

void ComposerDefaults::registerDefaults(SettingsStore& store)
{
    using Schema = SettingsSchema;
    SettingsStore::Value defaults = SettingsStore::Value::object();
    Schema::addDefaults(defaults, Schema::defaultDurationMinutes, Schema::defaultAlertMinutes,
                        Schema::defaultAllDayAlertDays);
    store.registerDefaults(defaults);
}

std::int64_t ComposerDefaults::durationMinutes(const SettingsStore& store)
{
    const auto& setting = SettingsSchema::defaultDurationMinutes;
    const auto value = wholeNumber(store, setting.key);
    return value && *value >= setting.lo ? *value : setting.defaultValue;
}

std::int64_t ComposerDefaults::alertMinutes(const SettingsStore& store)
{
    return store.intValue(alertMinutesKey).value_or(SettingsSchema::defaultAlertMinutes.defaultValue);
}

std::int64_t ComposerDefaults::allDayAlertDays(const SettingsStore& store)
{
    return store.intValue(allDayAlertDaysKey).value_or(SettingsSchema::defaultAllDayAlertDays.defaultValue);
}

EventDraft::Defaults ComposerDefaults::current(std::optional<std::string> calendarIdentifier,
                                               std::string_view timeZoneIdentifier, const SettingsStore& store)
{
    const std::int64_t duration = durationMinutes(store);
    const std::int64_t alertMinutes = ComposerDefaults::alertMinutes(store);
    const std::int64_t allDayDays = allDayAlertDays(store);

    std::optional<double> alertOffset;
    if (alertMinutes >= 0) {
        double seconds = static_cast<double>(alertMinutes) * 60.0;
        // An alert at the start itself is written as plain 0.0, since negating it would give -0.0;
        // 15 minutes gives -900.
        alertOffset = seconds == 0.0 ? 0.0 : -seconds;
    }
    // Nine hours less whole days: 0 gives 32400, 1 gives -54000 and 2 gives -140400.
    std::optional<double> allDayAlertOffset;
    if (allDayDays >= 0)
        allDayAlertOffset = 32400.0 - static_cast<double>(allDayDays) * 86400.0;
    return EventDraft::Defaults(duration, alertOffset, allDayAlertOffset, std::move(calendarIdentifier),
                                std::string(timeZoneIdentifier));
}

} // namespace vantrel
