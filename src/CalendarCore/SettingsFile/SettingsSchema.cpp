/*
 * Turns the JSON value held for a setting's key into a typed value, using the bounds and fallback
 * carried by the setting's declaration. The overloads keep no state and report no error: a missing
 * or mistyped value becomes a fallback, or none for lists. Integer settings go through readInt
 * first, then the range check.
 */
#include "CalendarCore/SettingsFile/SettingsSchema.h"

#include <limits>

namespace vantrel {

std::optional<std::int64_t> SettingsSchema::readInt(const std::optional<nlohmann::json>& held)
{
    if (!held)
        return std::nullopt;
    // Must precede the general integer test, which also matches unsigned numbers:
    // 9223372036854775808 would otherwise wrap to a negative value.
    if (held->is_number_unsigned()) {
        const auto value = held->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (held->is_number_integer())
        return held->get<std::int64_t>();
    return std::nullopt;
}

bool SettingsSchema::read(const BoolSetting& setting, const std::optional<nlohmann::json>& held)
{
    const auto fallback = [&](BoolReading::Fallback rule) {
        return rule == BoolReading::Fallback::toDefault && setting.defaultValue;
    };
    if (!held)
        return fallback(setting.reading.absent);
    if (held->is_boolean())
        return held->get<bool>();
    // A number such as 2 matches neither comparison and drops to the unsuitable fallback, so
    // showOverdue then reads as true.
    if (setting.reading.zeroOrOneCounts && held->is_number()) {
        const double number = held->get<double>();
        if (number == 0.0)
            return false;
        if (number == 1.0)
            return true;
    }
    return fallback(setting.reading.unsuitable);
}

std::int64_t SettingsSchema::read(const IntSetting& setting, const std::optional<nlohmann::json>& held)
{
    // Out-of-range values are not clamped here, even with importClamps set: 12 for gridRows gives
    // 6, not 10.
    return setting.orDefault(readInt(held).value_or(setting.defaultValue));
}

double SettingsSchema::read(const DoubleSetting& setting, const std::optional<nlohmann::json>& held)
{
    return held && held->is_number() ? setting.clamped(held->get<double>()) : setting.defaultValue;
}

std::string SettingsSchema::read(const StringSetting& setting, const std::optional<nlohmann::json>& held)
{
    // The type test must come before get_ref, which throws on a non-string.
    if (!held || !held->is_string() || (setting.emptyIsDefault && held->get_ref<const std::string&>().empty()))
        return std::string(setting.defaultValue);
    return held->get<std::string>();
}

std::optional<std::vector<std::string>> SettingsSchema::read(const StringListSetting&,
                                                             const std::optional<nlohmann::json>& held)
{
    if (!held || !held->is_array())
        return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(held->size());
    for (const auto& element : *held) {
        // One non-text element discards the whole list, while an empty array yields an empty list,
        // distinct from none.
        if (!element.is_string())
            return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

} // namespace vantrel
