#pragma once

// The one reader of the menu-bar item's settings: the twelve "menubar.*" keys
// (their stored forms, registered defaults and ranges are their declarations
// in the settings schema, read by the store's typed reader; its six
// switches, showMonth ... videoGlyph, are read through SettingSwitches, and
// like the store's Boolean getter read a value that is no Boolean as off) and
// "appearance.timeZones", which resolves the second clock. Keeps the current values as one record and republishes it
// whenever the store changes.
//
// Main thread only: store notifications are handed to the main executor and
// reload there. Observers run after `values()` holds the new record.

#include "CalendarCore/Planning/MenuBarTitlePlan.h"
#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "CalendarCore/SettingsFile/SettingsSchema.h"
#include "CalendarCore/Time/TimeZoneSet.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class MenuBarSettings {
public:
    static constexpr std::string_view iconStyleKey = SettingsSchema::iconStyle.key;
    static constexpr std::string_view clockPatternKey = SettingsSchema::clockPattern.key;
    static constexpr std::string_view secondClockKey = SettingsSchema::secondClock.key;
    static constexpr std::string_view nextWindowKey = SettingsSchema::nextWindow.key;
    static constexpr std::string_view nextWidthKey = SettingsSchema::nextWidth.key;
    static constexpr std::string_view baselineOffsetKey = SettingsSchema::baselineOffset.key;
    static constexpr std::string_view timeZonesKey = SettingsSchema::timeZones.key;

    // Seconds before a meeting's start from which it can be joined; no setting.
    static constexpr double joinLead = 600;

    struct Values {
        MenuBarTitlePlan::IconStyle iconStyle = MenuBarTitlePlan::IconStyle::filled;
        bool showMonth = SettingsSchema::showMonth.defaultValue;
        bool showWeekday = SettingsSchema::showWeekday.defaultValue;
        bool iconHidden = SettingsSchema::iconHidden.defaultValue;
        std::string clockPattern;
        std::optional<std::string> secondClockIdentifier;
        bool nextEnabled = SettingsSchema::nextEnabled.defaultValue;
        MenuBarTitlePlan::NextEventWindow nextWindow = MenuBarTitlePlan::NextEventWindow::threeHours;
        MenuBarTitlePlan::NextEventWidth nextWidth = MenuBarTitlePlan::NextEventWidth::regular;
        bool meetingsOnly = SettingsSchema::meetingsOnly.defaultValue;
        bool videoGlyph = SettingsSchema::videoGlyph.defaultValue;
        double baselineOffset = SettingsSchema::baselineOffset.defaultValue; // points, in the schema's range
        TimeZoneSet timeZones;
        friend bool operator==(const Values&, const Values&) = default;
    };

    using Observer = std::function<void(Values)>;

    // Registers the defaults, reads the values and starts observing the store
    // (its notifications are delivered through `main`).
    MenuBarSettings(SettingsStore& store, Executor& main);
    ~MenuBarSettings();
    MenuBarSettings(const MenuBarSettings&) = delete;
    MenuBarSettings& operator=(const MenuBarSettings&) = delete;

    const Values& values() const { return values_; }
    SettingsStore& store() const { return store_; }

    // Called after each real change of values(), with the new record.
    [[nodiscard]] Connection observe(Observer observer) { return observers_.connect(std::move(observer)); }

    // Registers exactly the twelve "menubar.*" defaults.
    static void registerDefaults(SettingsStore& store);
    // The values a store holds, by the fallback rules.
    static Values read(const SettingsStore& store);
    // Reads the store again and publishes only when something changed.
    void reload();

    // The stored time-zone list in any of its accepted forms: a whole set
    // ({"entries": [...], "travelOffsetMinutes": n}) as an object or as JSON
    // text, an array of entries as JSON text, an array of identifier texts, or
    // an array of objects with a text "identifier" (others skipped). Anything
    // else is an empty set.
    static TimeZoneSet decodeTimeZones(const std::optional<SettingsStore::Value>& stored);

    // The second clock to show: only for a known zone that is also in the
    // time-zone list; its label, or the last path component of the identifier.
    std::optional<MenuBarTitlePlan::SecondClock> secondClock() const;
    static std::optional<MenuBarTitlePlan::SecondClock> secondClock(const Values& values);

    // The planner's options for the values.
    MenuBarTitlePlan::Options options() const;
    static MenuBarTitlePlan::Options options(const Values& values);

    // Writers: store the value under its key, then reload(); the store's
    // answer.
    SettingsWriteResult setIconStyle(MenuBarTitlePlan::IconStyle style);
    SettingsWriteResult setShowMonth(bool on);
    SettingsWriteResult setShowWeekday(bool on);
    SettingsWriteResult setClockPattern(std::string pattern);
    SettingsWriteResult setNextEnabled(bool on);
    SettingsWriteResult setNextWindow(MenuBarTitlePlan::NextEventWindow window);
    SettingsWriteResult setNextWidth(MenuBarTitlePlan::NextEventWidth width);
    SettingsWriteResult setMeetingsOnly(bool on);
    SettingsWriteResult setVideoGlyph(bool on);
    // None is stored as "none".
    SettingsWriteResult setSecondClockIdentifier(std::optional<std::string> identifier);

private:
    // The store's answer to a write, after reload().
    SettingsWriteResult reloaded(SettingsWriteResult written);

    SettingsStore& store_;
    Values values_;
    Signal<Values> observers_;
    SettingsStore::Subscription subscription_;
    LifetimeGuard guard_;
};

} // namespace vantrel
