/*
 * Converts raw stored values into the panel's enums, sets and time zone list, and writes the
 * highlighted weekdays back. Scalar settings go through the store's read or readCase with their
 * schema declaration, while the two list settings are fetched as raw values and checked here
 * element by element. The lists differ in strictness: a bad weekday is dropped alone, but a
 * wrongly typed time zone entry empties the whole list. Nothing is cached between calls, so a
 * reader asks the store each time.
 */
#include "Vantrel/Panel/Model/PanelSettings.h"

#include "Vantrel/Shell/SettingSwitches.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// A base-10 integer: one optional sign, then digits only.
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
    // from_chars would take a second "-" ("--5" read as 5).
    if (start == text.size() || text[start] < '0' || text[start] > '9')
        return std::nullopt;
    // Only the magnitude is parsed, so the negation below cannot overflow; a number too large for
    // 64 bits sets ec and gives none.
    std::int64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // Stopping short of the end means trailing text: "3x" gives none, not 3.
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return negative ? -value : value;
}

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
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "calendarColours";
}

std::optional<PanelSettings::DotStyle> PanelSettings::dotStyleFromRawValue(std::string_view raw)
{
    // A new style must be added to this list as well as to the switch, or its stored name would
    // not be read back. The match is exact, including case.
    for (const auto style : {DotStyle::calendarColours, DotStyle::single, DotStyle::none}) {
        if (rawValue(style) == raw)
            return style;
    }
    return std::nullopt;
}

void PanelSettings::registerDefaults(SettingsStore& store)
{
    using Schema = SettingsSchema;
    SettingsStore::Value defaults = SettingsStore::Value::object();
    Schema::addDefaults(defaults, Schema::size, Schema::firstWeekday, Schema::gridRows, Schema::dots,
                        Schema::agendaDays, Schema::panelPosition, Schema::showDeclined, Schema::showOverdue,
                        Schema::overdueExpanded, Schema::showCompletedReminders, Schema::pinned);
    defaults[std::string(Key::highlightedWeekdays)] = SettingsStore::Value::array();
    defaults[std::string(Key::timeZones)] = SettingsStore::Value::array();
    SettingSwitches::addDefaults(defaults, SettingsExport::Owner::panel);
    store.registerDefaults(defaults);
}

PanelMetrics::SizeClass PanelSettings::size(const SettingsStore& store)
{
    return store.readCase(SettingsSchema::size, PanelMetrics::sizeClassFromRawValue);
}

std::set<Weekday> PanelSettings::highlightedWeekdays(const SettingsStore& store)
{
    std::set<Weekday> result;
    const auto value = store.object(Key::highlightedWeekdays);
    if (!value || !value->is_array())
        return result;
    for (const auto& element : *value) {
        std::optional<std::int64_t> number;
        // Unsigned is tested first because is_number_integer also accepts unsigned values.
        // Checking the limit before the cast keeps a huge number from wrapping into a negative
        // one.
        if (element.is_number_unsigned()) {
            const auto raw = element.get<std::uint64_t>();
            if (raw <= 7)
                number = static_cast<std::int64_t>(raw);
        } else if (element.is_number_integer()) {
            number = element.get<std::int64_t>();
        } else if (element.is_string())
            number = parseInteger(element.get<std::string>());
        // One unusable element does not spoil the rest, and the set absorbs duplicates: ["2", 9,
        // "x", 6, 6] gives the weekdays 2 and 6.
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
    // Fixes the stored order by raw number, whatever order the set itself uses.
    std::sort(raw.begin(), raw.end());
    return store.set(Key::highlightedWeekdays, SettingsStore::Value(raw));
}

std::int64_t PanelSettings::agendaDays(const SettingsStore& store)
{
    return store.read(SettingsSchema::agendaDays);
}

PanelSettings::DotStyle PanelSettings::dots(const SettingsStore& store)
{
    return store.readCase(SettingsSchema::dots, dotStyleFromRawValue);
}

TimeZoneSet PanelSettings::timeZones(const SettingsStore& store)
{
    const auto value = store.object(Key::timeZones);
    if (!value || !value->is_array())
        return TimeZoneSet{};
    std::vector<TimeZoneSet::Entry> entries;
    // The whole list is checked before any entry is built: one element that is no object, or one
    // member that is no string, even under an unknown key, discards everything. The string reads
    // in the second loop rely on this.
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
        // Skipped entries do not count towards the maximum below, which limits the entries kept.
        if (identifier == element.end() || identifier->get<std::string>().empty())
            continue;
        TimeZoneSet::Entry entry{identifier->get<std::string>(), std::nullopt};
        if (const auto label = element.find("label"); label != element.end())
            entry.label = TimeZoneSet::trimmedLabel(label->get<std::string>());
        entries.push_back(std::move(entry));
        if (entries.size() == static_cast<std::size_t>(SettingsExport::maximumTimeZones))
            break;
    }
    return TimeZoneSet::fromDecoded(std::move(entries), 0);
}

PanelPositioner::Policy PanelSettings::panelPosition(const SettingsStore& store)
{
    // Any value other than exactly "topRight" means below the status item.
    return store.read(SettingsSchema::panelPosition) == "topRight" ? PanelPositioner::Policy::topRight
                                                                   : PanelPositioner::Policy::belowStatusItem;
}

std::int64_t PanelSettings::gridRows(const SettingsStore& store)
{
    return store.read(SettingsSchema::gridRows);
}

std::optional<Weekday> PanelSettings::firstWeekday(const SettingsStore& store)
{
    return weekdayFromRaw(store.read(SettingsSchema::firstWeekday));
}

} // namespace vantrel
