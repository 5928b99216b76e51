#include "Vantrel/Panel/Model/PanelSettings.h"

#include "Vantrel/Shell/SettingSwitches.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// A base-10 integer with an optional sign and digits only.
std::optional<std::int64_t> parseInteger(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    std::size_t start = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        start = 1;
    }
    if (start == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return negative ? -value : value;
}

// The Boolean keys and their defaults: registered by registerDefaults and
// read back by flag() when a stored value is not a Boolean.
struct FlagDefault {
    std::string_view key;
    bool value;
};
constexpr FlagDefault flagDefaults[] = {
    {PanelSettings::Key::showDeclined, false},    {PanelSettings::Key::showOverdue, true},
    {PanelSettings::Key::overdueExpanded, false}, {PanelSettings::Key::showCompletedReminders, false},
    {PanelSettings::Key::pinned, false},
};

} // namespace

std::string_view PanelSettings::rawValue(DotStyle style)
{
    switch (style) {
    case DotStyle::calendarColours:
        return "calendarColours";
    case DotStyle::single:
        return "single";
    case DotStyle::none:
        return "none";
    }
    return "calendarColours";
}

std::optional<PanelSettings::DotStyle> PanelSettings::dotStyleFromRawValue(std::string_view raw)
{
    for (const auto style : {DotStyle::calendarColours, DotStyle::single, DotStyle::none}) {
        if (rawValue(style) == raw)
            return style;
    }
    return std::nullopt;
}

void PanelSettings::registerDefaults(SettingsStore& store)
{
    SettingsStore::Value defaults = SettingsStore::Value::object();
    defaults[std::string(Key::size)] = "medium";
    defaults[std::string(Key::firstWeekday)] = 0;
    defaults[std::string(Key::highlightedWeekdays)] = SettingsStore::Value::array();
    defaults[std::string(Key::gridRows)] = 6;
    defaults[std::string(Key::dots)] = "calendarColours";
    defaults[std::string(Key::timeZones)] = SettingsStore::Value::array();
    defaults[std::string(Key::agendaDays)] = 7;
    defaults[std::string(Key::panelPosition)] = "underIcon";
    for (const auto& flag : flagDefaults)
        defaults[std::string(flag.key)] = flag.value;
    SettingSwitches::addDefaults(defaults, SettingsExport::Owner::panel);
    store.registerDefaults(defaults);
}

PanelMetrics::SizeClass PanelSettings::size(const SettingsStore& store)
{
    const auto text = store.stringValue(Key::size);
    if (text == "small")
        return PanelMetrics::SizeClass::small;
    if (text == "large")
        return PanelMetrics::SizeClass::large;
    return PanelMetrics::SizeClass::medium;
}

std::set<Weekday> PanelSettings::highlightedWeekdays(const SettingsStore& store)
{
    std::set<Weekday> result;
    const auto value = store.object(Key::highlightedWeekdays);
    if (!value || !value->is_array())
        return result;
    for (const auto& element : *value) {
        std::optional<std::int64_t> number;
        if (element.is_number_unsigned()) {
            const auto raw = element.get<std::uint64_t>();
            if (raw <= 7)
                number = static_cast<std::int64_t>(raw);
        } else if (element.is_number_integer()) {
            number = element.get<std::int64_t>();
        } else if (element.is_string())
            number = parseInteger(element.get<std::string>());
        if (!number)
            continue;
        if (const auto day = weekdayFromRaw(*number))
            result.insert(*day);
    }
    return result;
}

SettingsWriteResult PanelSettings::setHighlightedWeekdays(SettingsStore& store, const std::set<Weekday>& days)
{
    std::vector<int> raw;
    for (const auto day : days)
        raw.push_back(vantrel::rawValue(day));
    std::sort(raw.begin(), raw.end());
    return store.set(Key::highlightedWeekdays, SettingsStore::Value(raw));
}

std::int64_t PanelSettings::agendaDays(const SettingsStore& store)
{
    const auto value = store.intValue(Key::agendaDays);
    if (value && (*value == 0 || *value == 1 || *value == 3 || *value == 7 || *value == 14 || *value == 31))
        return *value;
    return 7;
}

PanelSettings::DotStyle PanelSettings::dots(const SettingsStore& store)
{
    const auto text = store.stringValue(Key::dots);
    if (text == "single")
        return DotStyle::single;
    if (text == "none")
        return DotStyle::none;
    return DotStyle::calendarColours;
}

TimeZoneSet PanelSettings::timeZones(const SettingsStore& store)
{
    const auto value = store.object(Key::timeZones);
    if (!value || !value->is_array())
        return TimeZoneSet{};
    std::vector<TimeZoneSet::Entry> entries;
    for (const auto& element : *value) {
        if (!element.is_object())
            return TimeZoneSet{};
        for (const auto& [key, member] : element.items()) {
            if (!member.is_string())
                return TimeZoneSet{};
        }
    }
    for (const auto& element : *value) {
        const auto identifier = element.find("identifier");
        if (identifier == element.end() || identifier->get<std::string>().empty())
            continue;
        TimeZoneSet::Entry entry{identifier->get<std::string>(), std::nullopt};
        if (const auto label = element.find("label"); label != element.end())
            entry.label = TimeZoneSet::trimmedLabel(label->get<std::string>());
        entries.push_back(std::move(entry));
        if (entries.size() == 8)
            break;
    }
    return TimeZoneSet::fromDecoded(std::move(entries), 0);
}

PanelPositioner::Policy PanelSettings::panelPosition(const SettingsStore& store)
{
    return store.stringValue(Key::panelPosition) == "topRight" ? PanelPositioner::Policy::topRight
                                                               : PanelPositioner::Policy::belowStatusItem;
}

std::int64_t PanelSettings::gridRows(const SettingsStore& store)
{
    const auto value = store.intValue(Key::gridRows);
    return value && *value >= 6 && *value <= 10 ? *value : 6;
}

std::optional<Weekday> PanelSettings::firstWeekday(const SettingsStore& store)
{
    const auto value = store.intValue(Key::firstWeekday);
    return value ? weekdayFromRaw(*value) : std::nullopt;
}

bool PanelSettings::flag(const SettingsStore& store, std::string_view key)
{
    const auto stored = store.storedObject(key);
    if (!stored)
        return store.boolValue(key).value_or(false);
    if (stored->is_boolean())
        return stored->get<bool>();
    for (const auto& flag : flagDefaults) {
        if (flag.key == key)
            return flag.value;
    }
    return false;
}

} // namespace vantrel
