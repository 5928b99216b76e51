#pragma once

// The settings schema: each setting that the settings store holds under a
// key of its own is declared here once, with its key, its default and what it
// accepts (a range or a list of choices), and is read back by one rule for
// its kind. The settings file's table takes its kinds from here
// (SettingsExport::settings), each owner registers its keys' defaults from
// here, and the store's typed reader (SettingsStore::read) reads by these
// declarations.
//
// The reading rule. The value the store holds for the key (the stored value,
// else the registered default) counts when JSON holds it as the setting's
// type and it is one the setting accepts; anything else, or nothing, reads as
// the declared default (or as false, where a Boolean's declaration says so):
//  - a Boolean counts as a JSON Boolean and, where the reading its
//    declaration names (BoolReading) says so, as a number equal to 0 or 1
//    (the event service's calendar options); the reading also says whether a
//    value that does not count, and a key that holds nothing at all, read as
//    the default or as false (the menu bar's switches read anything but a
//    Boolean as false, like the store's Boolean getter);
//  - a whole number only as a JSON integer (7.0 is no integer) inside
//    lo...hi, or equal to one of the choices;
//  - a number as any JSON number, clamped into lo...hi;
//  - a choice only as one of its texts, exactly (letter case counts);
//  - a text as any JSON text;
//  - a list of texts only as an array whose elements are all texts; it has
//    no default, and anything else reads as none.
//
// A few settings keep readers of their owners', because their stored forms
// are read more leniently (the highlighted weekdays, the time zones, the
// shortcut) or without the file's upper bounds (the composer's lengths):
// those take their defaults and bounds from here only.

#include "CalendarCore/SettingsFile/SettingsExport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel {

// How a Boolean setting reads the value the store holds for its key.
struct BoolReading {
    enum class Fallback { toDefault, toFalse };

    // Whether a number equal to 0 or 1 counts, as false or true; otherwise
    // only a JSON Boolean counts.
    bool zeroOrOneCounts;
    // What a value that does not count reads as.
    Fallback unsuitable;
    // What the key reads as when the store holds nothing for it (nothing
    // stored and no default registered).
    Fallback absent;

    // A Boolean or a number equal to 0 or 1; anything else, or nothing,
    // reads as the default.
    static const BoolReading zeroOrOne;
    // Only a Boolean; anything else, or nothing, reads as the default.
    static const BoolReading booleanOrDefault;
    // Only a Boolean; anything else reads as the default, but a key that
    // holds nothing, not even a registered default, reads as false.
    static const BoolReading booleanOrDefaultOnceRegistered;
    // The store's Boolean getter: only a Boolean; anything else, or
    // nothing, reads as false.
    static const BoolReading booleanOrFalse;

    friend constexpr bool operator==(const BoolReading&, const BoolReading&) = default;
};

inline constexpr BoolReading BoolReading::zeroOrOne{true, Fallback::toDefault, Fallback::toDefault};
inline constexpr BoolReading BoolReading::booleanOrDefault{false, Fallback::toDefault, Fallback::toDefault};
inline constexpr BoolReading BoolReading::booleanOrDefaultOnceRegistered{false, Fallback::toDefault, Fallback::toFalse};
inline constexpr BoolReading BoolReading::booleanOrFalse{false, Fallback::toFalse, Fallback::toFalse};

struct BoolSetting {
    std::string_view key;
    bool defaultValue;
    BoolReading reading;
};

struct IntSetting {
    std::string_view key;
    std::int64_t defaultValue;
    std::int64_t lo;
    std::int64_t hi;

    constexpr bool accepts(std::int64_t value) const { return value >= lo && value <= hi; }
    // The value when it lies in lo...hi, else the default.
    constexpr std::int64_t orDefault(std::int64_t value) const { return accepts(value) ? value : defaultValue; }
    // The value moved into lo...hi.
    constexpr std::int64_t clamped(std::int64_t value) const { return std::clamp(value, lo, hi); }
};

template <std::size_t N>
struct IntChoiceSetting {
    std::string_view key;
    std::int64_t defaultValue;
    std::array<std::int64_t, N> choices;

    constexpr bool accepts(std::int64_t value) const
    {
        return std::find(choices.begin(), choices.end(), value) != choices.end();
    }
    // The value when it is one of the choices, else the default.
    constexpr std::int64_t orDefault(std::int64_t value) const { return accepts(value) ? value : defaultValue; }
};

struct DoubleSetting {
    std::string_view key;
    double defaultValue;
    double lo;
    double hi;

    // The value moved into lo...hi; the default for one that is not finite.
    double clamped(double value) const { return std::isfinite(value) ? std::clamp(value, lo, hi) : defaultValue; }
};

template <std::size_t N>
struct StringChoiceSetting {
    std::string_view key;
    std::string_view defaultValue;
    std::array<std::string_view, N> choices;

    constexpr bool accepts(std::string_view text) const
    {
        return std::find(choices.begin(), choices.end(), text) != choices.end();
    }
};

struct StringSetting {
    std::string_view key;
    std::string_view defaultValue;
};

// A list of texts; none (the key absent) is its default.
struct StringListSetting {
    std::string_view key;
};

struct SettingsSchema {
    SettingsSchema() = delete;

    using Key = SettingsExport::Key;

    // The settings of the settings file, in the file's order.
    static constexpr StringChoiceSetting<3> appearanceTheme{
        SettingsExport::rawValue(Key::appearanceTheme), "system", {"system", "light", "dark"}};
    static constexpr StringChoiceSetting<9> accentTheme{
        SettingsExport::rawValue(Key::accentTheme),
        "system",
        {"system", "blue", "purple", "pink", "red", "orange", "yellow", "green", "graphite"}};
    static constexpr StringChoiceSetting<2> panelPosition{
        SettingsExport::rawValue(Key::panelPosition), "underIcon", {"underIcon", "topRight"}};
    static constexpr StringListSetting selectedCalendars{SettingsExport::rawValue(Key::selectedCalendars)};
    static constexpr StringListSetting selectedReminderLists{SettingsExport::rawValue(Key::selectedReminderLists)};
    // The event service's calendar options, read by its rule (the panel
    // reads showOverdue and showDeclined through the event service).
    static constexpr BoolSetting showReminders{SettingsExport::rawValue(Key::showReminders), false,
                                               BoolReading::zeroOrOne};
    static constexpr BoolSetting showCompletedReminders{SettingsExport::rawValue(Key::showCompletedReminders), false,
                                                        BoolReading::zeroOrOne};
    static constexpr BoolSetting showOverdue{SettingsExport::rawValue(Key::showOverdue), true, BoolReading::zeroOrOne};
    static constexpr BoolSetting showDeclined{SettingsExport::rawValue(Key::showDeclined), false,
                                              BoolReading::zeroOrOne};
    static constexpr BoolSetting mergeDuplicates{SettingsExport::rawValue(Key::mergeDuplicates), true,
                                                 BoolReading::zeroOrOne};
    // The empty text: no calendar chosen, the store's default.
    static constexpr StringSetting defaultCalendar{SettingsExport::rawValue(Key::defaultCalendar), ""};
    static constexpr IntChoiceSetting<SettingsExport::agendaDayChoices.size()> agendaDays{
        SettingsExport::rawValue(Key::agendaDays), 7, SettingsExport::agendaDayChoices};
    // The panel's switches read a value that is no Boolean as their
    // defaults; the menu bar's read it as off (the store's Boolean getter).
    static constexpr BoolSetting showLocations{SettingsExport::rawValue(Key::showLocations), true,
                                               BoolReading::booleanOrDefaultOnceRegistered};
    static constexpr BoolSetting showEmptyDays{SettingsExport::rawValue(Key::showEmptyDays), false,
                                               BoolReading::booleanOrDefaultOnceRegistered};
    static constexpr BoolSetting hideFinished{SettingsExport::rawValue(Key::hideFinished), false,
                                              BoolReading::booleanOrDefaultOnceRegistered};
    // Minutes; the composer reads these three without their upper bounds.
    static constexpr IntSetting defaultDurationMinutes{SettingsExport::rawValue(Key::defaultDurationMinutes), 60, 1,
                                                       1440};
    // -1: no alert.
    static constexpr IntSetting defaultAlertMinutes{SettingsExport::rawValue(Key::defaultAlertMinutes), 10, -1, 10080};
    static constexpr IntSetting defaultAllDayAlertDays{SettingsExport::rawValue(Key::defaultAllDayAlertDays), 0, -1,
                                                       365};
    static constexpr StringChoiceSetting<3> size{
        SettingsExport::rawValue(Key::size), "medium", {"small", "medium", "large"}};
    // 0: the region's first weekday; 1 (Sunday) ... 7 (Saturday).
    static constexpr IntSetting firstWeekday{SettingsExport::rawValue(Key::firstWeekday), 0, 0, 7};
    static constexpr BoolSetting showWeekNumbers{SettingsExport::rawValue(Key::showWeekNumbers), false,
                                                 BoolReading::booleanOrDefaultOnceRegistered};
    static constexpr IntSetting gridRows{SettingsExport::rawValue(Key::gridRows), 6, 6, 10};
    static constexpr StringChoiceSetting<3> dots{
        SettingsExport::rawValue(Key::dots), "calendarColours", {"calendarColours", "single", "none"}};
    static constexpr StringChoiceSetting<3> iconStyle{
        SettingsExport::rawValue(Key::iconStyle), "filled", {"filled", "outlined", "glyph"}};
    static constexpr BoolSetting showMonth{SettingsExport::rawValue(Key::showMonth), false,
                                           BoolReading::booleanOrFalse};
    static constexpr BoolSetting showWeekday{SettingsExport::rawValue(Key::showWeekday), false,
                                             BoolReading::booleanOrFalse};
    static constexpr BoolSetting iconHidden{SettingsExport::rawValue(Key::iconHidden), false,
                                            BoolReading::booleanOrFalse};
    static constexpr StringSetting clockPattern{SettingsExport::rawValue(Key::clockPattern), ""};
    // "none" (or the empty text): no second clock.
    static constexpr StringSetting secondClock{SettingsExport::rawValue(Key::secondClock), "none"};
    static constexpr BoolSetting nextEnabled{SettingsExport::rawValue(Key::nextEnabled), false,
                                             BoolReading::booleanOrFalse};
    static constexpr StringChoiceSetting<6> nextWindow{
        SettingsExport::rawValue(Key::nextWindow), "3h", {"1h", "2h", "3h", "6h", "12h", "today"}};
    static constexpr StringChoiceSetting<3> nextWidth{
        SettingsExport::rawValue(Key::nextWidth), "regular", {"compact", "regular", "wide"}};
    static constexpr BoolSetting meetingsOnly{SettingsExport::rawValue(Key::meetingsOnly), false,
                                              BoolReading::booleanOrFalse};
    static constexpr BoolSetting videoGlyph{SettingsExport::rawValue(Key::videoGlyph), true,
                                            BoolReading::booleanOrFalse};
    // Points.
    static constexpr DoubleSetting baselineOffset{SettingsExport::rawValue(Key::baselineOffset), 0.0, -2.0, 2.0};

    // Settings that stay on this computer.
    static constexpr BoolSetting allowURLCommands{"allowURLCommands", false, BoolReading::booleanOrFalse};
    static constexpr BoolSetting hasSeenWelcome{"hasSeenWelcome", false, BoolReading::booleanOrFalse};
    static constexpr BoolSetting overdueExpanded{"calendars.overdueExpanded", false,
                                                 BoolReading::booleanOrDefaultOnceRegistered};
    static constexpr BoolSetting pinned{"panel.pinned", false, BoolReading::booleanOrDefaultOnceRegistered};
    static constexpr BoolSetting automaticUpdateChecks{"updates.automaticChecks", true, BoolReading::booleanOrDefault};

    // The switches of the settings file (those SettingsExport declares with
    // a default), in the file's order; SettingSwitches reads each by its
    // declaration here.
    static constexpr std::array<const BoolSetting*, 10> switches{
        &showWeekNumbers, &showLocations, &showEmptyDays, &hideFinished, &showMonth,
        &showWeekday,     &iconHidden,    &nextEnabled,   &meetingsOnly, &videoGlyph};
    // The switch declared under `key`; null when no switch has that key.
    static const BoolSetting* switchNamed(std::string_view key);

    // The typed reader: the value the store holds for the setting's key
    // (`held`: stored, else registered; none when neither) read by the rule
    // above.
    static bool read(const BoolSetting& setting, const std::optional<nlohmann::json>& held);
    static std::int64_t read(const IntSetting& setting, const std::optional<nlohmann::json>& held);
    template <std::size_t N>
    static std::int64_t read(const IntChoiceSetting<N>& setting, const std::optional<nlohmann::json>& held)
    {
        return setting.orDefault(readInt(held).value_or(setting.defaultValue));
    }
    static double read(const DoubleSetting& setting, const std::optional<nlohmann::json>& held);
    // One of the choices (text of static storage).
    template <std::size_t N>
    static std::string_view read(const StringChoiceSetting<N>& setting, const std::optional<nlohmann::json>& held)
    {
        if (held && held->is_string()) {
            const auto& text = held->get_ref<const std::string&>();
            for (const std::string_view choice : setting.choices) {
                if (choice == text)
                    return choice;
            }
        }
        return setting.defaultValue;
    }
    static std::string read(const StringSetting& setting, const std::optional<nlohmann::json>& held);
    static std::optional<std::vector<std::string>> read(const StringListSetting& setting,
                                                        const std::optional<nlohmann::json>& held);

    // The default as the store holds it (a Boolean, an integer, a number or a
    // text), for registering.
    static nlohmann::json storedDefault(const BoolSetting& setting) { return setting.defaultValue; }
    static nlohmann::json storedDefault(const IntSetting& setting) { return setting.defaultValue; }
    template <std::size_t N>
    static nlohmann::json storedDefault(const IntChoiceSetting<N>& setting)
    {
        return setting.defaultValue;
    }
    static nlohmann::json storedDefault(const DoubleSetting& setting) { return setting.defaultValue; }
    template <std::size_t N>
    static nlohmann::json storedDefault(const StringChoiceSetting<N>& setting)
    {
        return std::string(setting.defaultValue);
    }
    static nlohmann::json storedDefault(const StringSetting& setting) { return std::string(setting.defaultValue); }

    // Adds each setting's default under its key to `defaults`, a JSON object
    // for SettingsStore::registerDefaults.
    template <typename... Settings>
    static void addDefaults(nlohmann::json& defaults, const Settings&... settings)
    {
        ((defaults[std::string(settings.key)] = storedDefault(settings)), ...);
    }

    // What the file accepts for a setting declared here.
    static SettingsExport::Kind kind(const BoolSetting&) { return {SettingsExport::Kind::Bool{}}; }
    static SettingsExport::Kind kind(const IntSetting& setting)
    {
        return {SettingsExport::Kind::Int{setting.lo, setting.hi}};
    }
    template <std::size_t N>
    static SettingsExport::Kind kind(const IntChoiceSetting<N>& setting)
    {
        return {
            SettingsExport::Kind::IntChoice{std::vector<std::int64_t>(setting.choices.begin(), setting.choices.end())}};
    }
    static SettingsExport::Kind kind(const DoubleSetting& setting)
    {
        return {SettingsExport::Kind::Double{setting.lo, setting.hi}};
    }
    template <std::size_t N>
    static SettingsExport::Kind kind(const StringChoiceSetting<N>& setting)
    {
        return {SettingsExport::Kind::StringChoice{
            std::vector<std::string>(setting.choices.begin(), setting.choices.end())}};
    }
    static SettingsExport::Kind kind(const StringSetting&) { return {SettingsExport::Kind::String{}}; }
    static SettingsExport::Kind kind(const StringListSetting&) { return {SettingsExport::Kind::StringList{}}; }

private:
    // A JSON integer that fits 64 bits; none for anything else.
    static std::optional<std::int64_t> readInt(const std::optional<nlohmann::json>& held);
};

} // namespace vantrel
