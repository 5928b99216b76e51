#pragma once

// The settings tabs' reader and writer of the panel, agenda, composer and
// placement settings. It keeps no copies: every property reads the store
// when it is read and writes it when it is set, with the same sanitising the
// panel and the composer apply when they read these keys (a wrong type or an
// out-of-range value reads as the default; writes are clamped).
//
// It registers the panel's and the composer's defaults when it is made, and
// tells its observers whenever the store changes, whoever changed it (a tab,
// a key pressed in the panel, an import, `--set` from another process), so
// open tabs show the stored state. Setting a property sends nothing itself:
// the store's change notification does.
//
// Main thread only: store notifications are handed to `main`.

#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "CalendarCore/Time/TimeZoneSet.h"
#include "CalendarCore/Time/Weekday.h"
#include "Platform/Executor.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"
#include "Vantrel/Panel/Model/PanelSettings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class PanelPosition { underIcon, topRight };
std::string_view rawValue(PanelPosition position);
// Exactly "underIcon" or "topRight"; anything else gives none.
std::optional<PanelPosition> panelPositionFromRawValue(std::string_view raw);

class SettingsDefaultsModel {
public:
    // The choices of the composer-default pickers.
    static constexpr std::array<int, 6> durationChoices{15, 30, 45, 60, 90, 120};
    static constexpr std::array<int, 7> alertChoices{-1, 0, 5, 10, 15, 30, 60};
    static constexpr std::array<int, 5> allDayAlertChoices{-1, 0, 1, 2, 7};

    using Observer = std::function<void()>;

    SettingsDefaultsModel(SettingsStore& defaults, Executor& main);
    ~SettingsDefaultsModel();
    SettingsDefaultsModel(const SettingsDefaultsModel&) = delete;
    SettingsDefaultsModel& operator=(const SettingsDefaultsModel&) = delete;

    SettingsStore& defaults() const { return defaults_; }

    // Called on the main queue after any change of the store.
    [[nodiscard]] Connection observe(Observer observer) { return observers_.connect(std::move(observer)); }

    // A switch of the settings file (SettingSwitches), read and written by its rule.
    bool isOn(SettingKey key) const;
    void setOn(SettingKey key, bool on);

    PanelMetrics::SizeClass size() const;
    void setSize(PanelMetrics::SizeClass size);
    // 0 (the region's first weekday) ... 7; anything else reads and stores
    // the default (the settings schema's, as for every property below).
    int firstWeekday() const;
    void setFirstWeekday(int weekday);
    // The stored weekday, or the current calendar's first weekday for 0.
    Weekday effectiveFirstWeekday() const;
    // In the schema's range: other stored values read the default, writes
    // are clamped.
    int gridRows() const;
    void setGridRows(int rows);
    PanelSettings::DotStyle dots() const;
    void setDots(PanelSettings::DotStyle style);
    // One of the schema's choices; anything else reads and stores the default.
    int agendaDays() const;
    void setAgendaDays(int days);
    // Reads the default for a missing, non-integer or non-positive value;
    // stores at least 1.
    int defaultDurationMinutes() const;
    void setDefaultDurationMinutes(int minutes);
    // Negative values read and store -1 (no alert); missing reads the default.
    int defaultAlertMinutes() const;
    void setDefaultAlertMinutes(int minutes);
    // Negative values read and store -1 (no alert); missing reads the default.
    int defaultAllDayAlertDays() const;
    void setDefaultAllDayAlertDays(int days);
    // Exactly "topRight" reads topRight; anything else underIcon.
    PanelPosition panelPosition() const;
    void setPanelPosition(PanelPosition position);
    // The extra time zones (callers write them with storedTimeZones()).
    TimeZoneSet timeZones() const;

    // The storage form of a time-zone list: at most 8 entries in order, each
    // {"identifier": ...} plus "label" when the label trims to text
    // (TimeZoneSet::trimmedLabel, the one rule for labels).
    static SettingsStore::Value storedTimeZones(const std::vector<TimeZoneSet::Entry>& entries);

    // "45 minutes", "1 hour", "2 hours".
    static std::string durationLabel(int minutes);

private:
    void publish();

    SettingsStore& defaults_;
    Signal<> observers_;
    SettingsStore::Subscription subscription_;
};

} // namespace vantrel
