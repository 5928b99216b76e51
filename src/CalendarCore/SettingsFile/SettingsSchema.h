#pragma once

// The settings schema: the one list of the settings. Each setting that the
// settings store holds under a key of its own is a row of
// VANTREL_PORTABLE_SETTINGS (the settings that travel in the settings file)
// or VANTREL_LOCAL_SETTINGS (those that stay on this computer): its
// identifier, its section and owner (portable ones), and its declaration,
// which holds its name (the key in the store and the member in the file),
// its default, what it accepts (a range or a list of choices) and, for a
// Boolean, how it reads. Everything else is derived from the rows: the
// file's keys (SettingKey) and their names, the file's
// table (SettingsExport::settings), the switches (SettingSwitches), the
// defaults each owner registers, and the store's typed reader
// (SettingsStore::read), which reads by these declarations.
//
// A new setting is one row here, plus its control and whoever reads it; a
// new Boolean of the panel or the menu bar is a switch with nothing more to
// write (its reading, registering, export and import follow from the row).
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
//  - a text as any JSON text (the empty text as the default, where the
//    declaration says it stands for it);
//  - a list of texts only as an array whose elements are all texts; it has
//    no default, and anything else reads as none.
//
// A few settings keep readers of their owners', because their stored forms
// are read more leniently (the highlighted weekdays, the time zones, the
// shortcut) or without the file's upper bounds (the composer's lengths):
// those take their defaults and bounds from here only.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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
    // What an imported number outside lo...hi stores: the default, or
    // (when set) the nearest bound.
    bool importClamps = false;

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
    // Whether the empty text stands for the default (reads and imports as it).
    bool emptyIsDefault = false;
};

// A list of texts; none (the key absent) is its default.
struct StringListSetting {
    std::string_view key;
};

// The settings whose stored forms their owners read more leniently than the
// file does; the file's checks come from these.
struct ShortcutSetting {
    std::string_view key;
};
struct WeekdayListSetting {
    std::string_view key;
};
struct TimeZoneListSetting {
    std::string_view key;
    int maximum;
};

// Who keeps a setting in the running application. A Boolean kept by any but
// the calendars (the event service, which writes its options itself) is a
// switch: the store holds it under its name, and one rule reads, writes,
// registers, exports and imports it (SettingSwitches).
enum class SettingOwner { app, panel, calendars, composer, menuBar };

// The part of the settings a portable setting belongs to. The file lists
// the settings by section in the order general, calendars, composer,
// appearance, menu bar; an import applies them in importOrder below.
enum class SettingSection { general, calendars, composer, appearance, menuBar };

inline constexpr std::array<SettingSection, 5> importOrder{SettingSection::general, SettingSection::appearance,
                                                           SettingSection::calendars, SettingSection::composer,
                                                           SettingSection::menuBar};

inline constexpr std::array<std::int64_t, 6> agendaDayChoices = {0, 1, 3, 7, 14, 31};

// clang-format off
// The settings of the settings file, in the file's order:
// X(identifier, section, owner, (declaration)).
#define VANTREL_PORTABLE_SETTINGS(X) \
    X(appearanceTheme, general, app, (StringChoiceSetting<3>{"appearanceTheme", "system", {"system", "light", "dark"}})) \
    X(accentTheme, general, app, (StringChoiceSetting<9>{"accentTheme", "system", \
        {"system", "blue", "purple", "pink", "red", "orange", "yellow", "green", "graphite"}})) \
    /* The file's name; the store keeps the shortcut as ToggleShortcut says. */ \
    X(toggleShortcut, general, app, (ShortcutSetting{"general.shortcut.toggle"})) \
    X(panelPosition, general, panel, (StringChoiceSetting<2>{"general.panelPosition", "underIcon", {"underIcon", "topRight"}})) \
    X(selectedCalendars, calendars, calendars, (StringListSetting{"calendars.selected"})) \
    X(selectedReminderLists, calendars, calendars, (StringListSetting{"calendars.selectedReminderLists"})) \
    /* The event service's calendar options, read by its rule (the panel */ \
    /* reads showOverdue and showDeclined through the event service). */ \
    X(showReminders, calendars, calendars, (BoolSetting{"calendars.showReminders", false, BoolReading::zeroOrOne})) \
    X(showCompletedReminders, calendars, calendars, \
        (BoolSetting{"calendars.showCompletedReminders", false, BoolReading::zeroOrOne})) \
    X(showOverdue, calendars, calendars, (BoolSetting{"calendars.showOverdue", true, BoolReading::zeroOrOne})) \
    X(showDeclined, calendars, calendars, (BoolSetting{"calendars.showDeclined", false, BoolReading::zeroOrOne})) \
    X(mergeDuplicates, calendars, calendars, (BoolSetting{"calendars.mergeDuplicates", true, BoolReading::zeroOrOne})) \
    /* The empty text: no calendar chosen, the store's default. */ \
    X(defaultCalendar, calendars, calendars, (StringSetting{"calendars.defaultCalendar", ""})) \
    X(agendaDays, calendars, panel, \
        (IntChoiceSetting<agendaDayChoices.size()>{"calendars.agendaDays", 7, agendaDayChoices})) \
    /* The panel's switches read a value that is no Boolean as their */ \
    /* defaults; the menu bar's read it as off (the store's Boolean getter). */ \
    X(showLocations, calendars, panel, \
        (BoolSetting{"calendars.showLocations", true, BoolReading::booleanOrDefaultOnceRegistered})) \
    X(showEmptyDays, calendars, panel, \
        (BoolSetting{"calendars.showEmptyDays", false, BoolReading::booleanOrDefaultOnceRegistered})) \
    X(hideFinished, calendars, panel, \
        (BoolSetting{"calendars.hideFinished", false, BoolReading::booleanOrDefaultOnceRegistered})) \
    /* Minutes; the composer reads these three without their upper bounds. */ \
    X(defaultDurationMinutes, composer, composer, (IntSetting{"composer.defaultDurationMinutes", 60, 1, 1440})) \
    /* -1: no alert. */ \
    X(defaultAlertMinutes, composer, composer, (IntSetting{"composer.defaultAlertMinutes", 10, -1, 10080})) \
    X(defaultAllDayAlertDays, composer, composer, (IntSetting{"composer.defaultAllDayAlertDays", 0, -1, 365})) \
    X(size, appearance, panel, (StringChoiceSetting<3>{"appearance.size", "medium", {"small", "medium", "large"}})) \
    /* 0: the region's first weekday; 1 (Sunday) ... 7 (Saturday). */ \
    X(firstWeekday, appearance, panel, (IntSetting{"appearance.firstWeekday", 0, 0, 7})) \
    X(highlightedWeekdays, appearance, panel, (WeekdayListSetting{"appearance.highlightedWeekdays"})) \
    X(showWeekNumbers, appearance, panel, \
        (BoolSetting{"appearance.showWeekNumbers", false, BoolReading::booleanOrDefaultOnceRegistered})) \
    X(gridRows, appearance, panel, (IntSetting{"appearance.gridRows", 6, 6, 10, true})) \
    X(dots, appearance, panel, \
        (StringChoiceSetting<3>{"appearance.dots", "calendarColours", {"calendarColours", "single", "none"}})) \
    X(timeZones, appearance, panel, (TimeZoneListSetting{"appearance.timeZones", 8})) \
    X(iconStyle, menuBar, menuBar, \
        (StringChoiceSetting<3>{"menubar.icon.style", "filled", {"filled", "outlined", "glyph"}})) \
    X(showMonth, menuBar, menuBar, (BoolSetting{"menubar.icon.showMonth", false, BoolReading::booleanOrFalse})) \
    X(showWeekday, menuBar, menuBar, (BoolSetting{"menubar.icon.showWeekday", false, BoolReading::booleanOrFalse})) \
    X(iconHidden, menuBar, menuBar, (BoolSetting{"menubar.icon.hidden", false, BoolReading::booleanOrFalse})) \
    X(clockPattern, menuBar, menuBar, (StringSetting{"menubar.clock.pattern", ""})) \
    /* "none" (or the empty text): no second clock. */ \
    X(secondClock, menuBar, menuBar, (StringSetting{"menubar.secondClock", "none", true})) \
    X(nextEnabled, menuBar, menuBar, (BoolSetting{"menubar.next.enabled", false, BoolReading::booleanOrFalse})) \
    X(nextWindow, menuBar, menuBar, \
        (StringChoiceSetting<6>{"menubar.next.window", "3h", {"1h", "2h", "3h", "6h", "12h", "today"}})) \
    X(nextWidth, menuBar, menuBar, \
        (StringChoiceSetting<3>{"menubar.next.width", "regular", {"compact", "regular", "wide"}})) \
    X(meetingsOnly, menuBar, menuBar, (BoolSetting{"menubar.next.meetingsOnly", false, BoolReading::booleanOrFalse})) \
    X(videoGlyph, menuBar, menuBar, (BoolSetting{"menubar.next.videoGlyph", true, BoolReading::booleanOrFalse})) \
    /* Points. */ \
    X(baselineOffset, menuBar, menuBar, (DoubleSetting{"menubar.text.baselineOffset", 0.0, -2.0, 2.0}))

// The settings that stay on this computer: X(identifier, (declaration)).
#define VANTREL_LOCAL_SETTINGS(X) \
    X(allowURLCommands, (BoolSetting{"allowURLCommands", false, BoolReading::booleanOrFalse})) \
    X(hasSeenWelcome, (BoolSetting{"hasSeenWelcome", false, BoolReading::booleanOrFalse})) \
    X(overdueExpanded, (BoolSetting{"calendars.overdueExpanded", false, BoolReading::booleanOrDefaultOnceRegistered})) \
    X(pinned, (BoolSetting{"panel.pinned", false, BoolReading::booleanOrDefaultOnceRegistered})) \
    X(automaticUpdateChecks, (BoolSetting{"updates.automaticChecks", true, BoolReading::booleanOrDefault}))
// clang-format on

// The keys of the settings file, one per portable setting, in the file's order.
#define VANTREL_SETTING_KEY(id, section, owner, declaration) id,
enum class SettingKey { VANTREL_PORTABLE_SETTINGS(VANTREL_SETTING_KEY) };
#undef VANTREL_SETTING_KEY

struct SettingsSchema {
    SettingsSchema() = delete;

    // Each setting's declaration, by its identifier (SettingsSchema::gridRows).
#define VANTREL_DECLARE_PORTABLE(id, section, owner, declaration) static constexpr auto id = declaration;
#define VANTREL_DECLARE_LOCAL(id, declaration) static constexpr auto id = declaration;
    VANTREL_PORTABLE_SETTINGS(VANTREL_DECLARE_PORTABLE)
    VANTREL_LOCAL_SETTINGS(VANTREL_DECLARE_LOCAL)
#undef VANTREL_DECLARE_PORTABLE
#undef VANTREL_DECLARE_LOCAL

#define VANTREL_COUNT_SETTING(...) +1
    static constexpr std::size_t keyCount = 0 VANTREL_PORTABLE_SETTINGS(VANTREL_COUNT_SETTING);
#undef VANTREL_COUNT_SETTING

    // Each key's name, in the keys' order.
#define VANTREL_SETTING_NAME(id, section, owner, declaration) id.key,
    static constexpr std::array<std::string_view, keyCount> names{VANTREL_PORTABLE_SETTINGS(VANTREL_SETTING_NAME)};
#undef VANTREL_SETTING_NAME
    static constexpr std::string_view name(SettingKey key)
    {
        const auto i = static_cast<std::size_t>(key);
        return i < keyCount ? names[i] : std::string_view{};
    }

    // Calls `f` with the key's declaration (none for a key that is no setting).
    template <typename F>
    static constexpr void visit(SettingKey key, F&& f)
    {
        switch (key) {
#define VANTREL_VISIT_SETTING(id, section, owner, declaration)                                                         \
    case SettingKey::id:                                                                                               \
        f(id);                                                                                                         \
        return;
            VANTREL_PORTABLE_SETTINGS(VANTREL_VISIT_SETTING)
#undef VANTREL_VISIT_SETTING
        }
    }
    // Calls `f(key, declaration, section, owner)` for each portable setting, in the file's order.
    template <typename F>
    static constexpr void forEach(F&& f)
    {
#define VANTREL_EACH_SETTING(id, section, owner, declaration)                                                          \
    f(SettingKey::id, id, SettingSection::section, SettingOwner::owner);
        VANTREL_PORTABLE_SETTINGS(VANTREL_EACH_SETTING)
#undef VANTREL_EACH_SETTING
    }

    static constexpr SettingOwner owner(SettingKey key)
    {
        SettingOwner found = SettingOwner::app;
        forEach([&](SettingKey k, const auto&, SettingSection, SettingOwner o) {
            if (k == key)
                found = o;
        });
        return found;
    }
    // The key's declaration when it is a switch (a Boolean of any owner but
    // the calendars); null otherwise.
    static constexpr const BoolSetting* switchOf(SettingKey key)
    {
        const BoolSetting* found = nullptr;
        visit(key, [&](const auto& declaration) {
            if constexpr (std::is_same_v<std::decay_t<decltype(declaration)>, BoolSetting>) {
                if (owner(key) != SettingOwner::calendars)
                    found = &declaration;
            }
        });
        return found;
    }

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
    static nlohmann::json storedDefault(const BoolSetting& setting)
    {
        return setting.defaultValue;
    }
    static nlohmann::json storedDefault(const IntSetting& setting)
    {
        return setting.defaultValue;
    }
    template <std::size_t N>
    static nlohmann::json storedDefault(const IntChoiceSetting<N>& setting)
    {
        return setting.defaultValue;
    }
    static nlohmann::json storedDefault(const DoubleSetting& setting)
    {
        return setting.defaultValue;
    }
    template <std::size_t N>
    static nlohmann::json storedDefault(const StringChoiceSetting<N>& setting)
    {
        return std::string(setting.defaultValue);
    }
    static nlohmann::json storedDefault(const StringSetting& setting)
    {
        return std::string(setting.defaultValue);
    }

    // Adds each setting's default under its key to `defaults`, a JSON object
    // for SettingsStore::registerDefaults.
    template <typename... Settings>
    static void addDefaults(nlohmann::json& defaults, const Settings&... settings)
    {
        ((defaults[std::string(settings.key)] = storedDefault(settings)), ...);
    }

private:
    // A JSON integer that fits 64 bits; none for anything else.
    static std::optional<std::int64_t> readInt(const std::optional<nlohmann::json>& held);
};

} // namespace vantrel
