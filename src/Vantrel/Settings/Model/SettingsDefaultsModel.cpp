/*
 * Gives typed access to the panel and composer settings in one store. The model holds no copies:
 * getters read the store on each call and setters write to it. Setters do not notify by
 * themselves; the store's change notice is posted to the main executor and reaches the observers
 * through publish(). Limits are applied partly on writing and partly on reading, since the store
 * can also hold values that did not come through these setters.
 */
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"

#include "Vantrel/Shell/SettingSwitches.h"

#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

using StoreKey = PanelSettings::Key;

// Narrows to int without wrapping: with a 32-bit int, 3000000000 becomes 2147483647.
int saturated(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// Must stay the inverse of panelPositionFromRawValue(), or a stored position could not be read
// back.
std::string_view rawValue(PanelPosition position)
{
    return position == PanelPosition::topRight ? "topRight" : "underIcon";
}

std::optional<PanelPosition> panelPositionFromRawValue(std::string_view raw)
{
    // The match is exact, including letter case: "TopRight" gives none and leaves the fallback to
    // the caller.
    if (raw == "underIcon")
        return PanelPosition::underIcon;
    if (raw == "topRight")
        return PanelPosition::topRight;
    return std::nullopt;
}

// Defaults are registered before the subscription exists, so this model does not publish for them.
// The callback ignores which key changed, so any change it is told of reaches the observers.
// `main` is captured by reference and must outlive the subscription.
SettingsDefaultsModel::SettingsDefaultsModel(SettingsStore& defaults, Executor& main) : defaults_(defaults)
{
    PanelSettings::registerDefaults(defaults_);
    ComposerDefaults::registerDefaults(defaults_);
    // The subscription ends with the model, so the callback never outlives it.
    subscription_ = defaults_.observe([this](const SettingsChange&) { publish(); },
                                      [&main](std::function<void()> f) { main.post(std::move(f)); });
}

SettingsDefaultsModel::~SettingsDefaultsModel() = default;

void SettingsDefaultsModel::publish()
{
    observers_.notify();
}

bool SettingsDefaultsModel::isOn(SettingKey key) const
{
    return SettingSwitches::read(defaults_, key);
}

void SettingsDefaultsModel::setOn(SettingKey key, bool on)
{
    SettingSwitches::write(defaults_, key, on);
}

PanelMetrics::SizeClass SettingsDefaultsModel::size() const
{
    return PanelSettings::size(defaults_);
}

void SettingsDefaultsModel::setSize(PanelMetrics::SizeClass size)
{
    // Stored by name, so reordering the enum does not change the meaning of saved settings.
    defaults_.setString(StoreKey::size, std::string(PanelMetrics::rawValue(size)));
}

int SettingsDefaultsModel::firstWeekday() const
{
    return static_cast<int>(defaults_.read(SettingsSchema::firstWeekday));
}

void SettingsDefaultsModel::setFirstWeekday(int weekday)
{
    // The schema has the last word, so the stored value may differ from the argument; read it back
    // after setting.
    defaults_.setInt(StoreKey::firstWeekday, SettingsSchema::firstWeekday.orDefault(weekday));
}

Weekday SettingsDefaultsModel::effectiveFirstWeekday() const
{
    // A stored number that names no weekday means to follow the system calendar.
    if (const auto day = weekdayFromRaw(firstWeekday()))
        return *day;
    // The qualifier is needed because the member function of the same name hides the free one
    // here.
    return vantrel::firstWeekday(PlatformCalendar::current());
}

int SettingsDefaultsModel::gridRows() const
{
    return static_cast<int>(PanelSettings::gridRows(defaults_));
}

void SettingsDefaultsModel::setGridRows(int rows)
{
    defaults_.setInt(StoreKey::gridRows, SettingsSchema::gridRows.clamped(rows));
}

PanelSettings::DotStyle SettingsDefaultsModel::dots() const
{
    return PanelSettings::dots(defaults_);
}

void SettingsDefaultsModel::setDots(PanelSettings::DotStyle style)
{
    defaults_.setString(StoreKey::dots, std::string(PanelSettings::rawValue(style)));
}

int SettingsDefaultsModel::agendaDays() const
{
    return static_cast<int>(PanelSettings::agendaDays(defaults_));
}

void SettingsDefaultsModel::setAgendaDays(int days)
{
    defaults_.setInt(StoreKey::agendaDays, SettingsSchema::agendaDays.orDefault(days));
}

// The composer keys are read as the composer reads them.
int SettingsDefaultsModel::defaultDurationMinutes() const
{
    return saturated(ComposerDefaults::durationMinutes(defaults_));
}

void SettingsDefaultsModel::setDefaultDurationMinutes(int minutes)
{
    // Only the lower bound is enforced; a large value is stored as given. The explicit 64-bit type
    // lets the int be compared with the schema's bound.
    defaults_.setInt(ComposerDefaults::durationMinutesKey,
                     std::max<std::int64_t>(SettingsSchema::defaultDurationMinutes.lo, minutes));
}

int SettingsDefaultsModel::defaultAlertMinutes() const
{
    // The lower bound is applied on reading too, so a smaller value already in the store shows as
    // the bound. Raising and narrowing happen in 64 bits first, so a huge value ends at the int
    // limit.
    return saturated(std::max(SettingsSchema::defaultAlertMinutes.lo, ComposerDefaults::alertMinutes(defaults_)));
}

void SettingsDefaultsModel::setDefaultAlertMinutes(int minutes)
{
    defaults_.setInt(ComposerDefaults::alertMinutesKey,
                     std::max<std::int64_t>(SettingsSchema::defaultAlertMinutes.lo, minutes));
}

int SettingsDefaultsModel::defaultAllDayAlertDays() const
{
    return saturated(std::max(SettingsSchema::defaultAllDayAlertDays.lo, ComposerDefaults::allDayAlertDays(defaults_)));
}

void SettingsDefaultsModel::setDefaultAllDayAlertDays(int days)
{
    defaults_.setInt(ComposerDefaults::allDayAlertDaysKey,
                     std::max<std::int64_t>(SettingsSchema::defaultAllDayAlertDays.lo, days));
}

PanelPosition SettingsDefaultsModel::panelPosition() const
{
    return defaults_.readCase(SettingsSchema::panelPosition, panelPositionFromRawValue);
}

void SettingsDefaultsModel::setPanelPosition(PanelPosition position)
{
    defaults_.setString(StoreKey::panelPosition, std::string(rawValue(position)));
}

TimeZoneSet SettingsDefaultsModel::timeZones() const
{
    return MenuBarSettings::decodeTimeZones(defaults_.object(StoreKey::timeZones));
}

SettingsStore::Value SettingsDefaultsModel::storedTimeZones(const std::vector<TimeZoneSet::Entry>& entries)
{
    SettingsStore::Value list = SettingsStore::Value::array();
    // Entries past the maximum are dropped from the end; the first ones keep their order.
    const std::size_t count = std::min<std::size_t>(entries.size(), SettingsExport::maximumTimeZones);
    for (std::size_t i = 0; i < count; ++i) {
        SettingsStore::Value entry = SettingsStore::Value::object();
        entry["identifier"] = entries[i].identifier;
        if (entries[i].label) {
            // When trimming leaves no label, the key is omitted rather than stored empty.
            if (auto label = TimeZoneSet::trimmedLabel(*entries[i].label))
                entry["label"] = std::move(*label);
        }
        list.push_back(std::move(entry));
    }
    return list;
}

std::string SettingsDefaultsModel::durationLabel(int minutes)
{
    // Hours are used only for whole ones: 90 gives "90 minutes", 60 gives "1 hour" and 120 gives
    // "2 hours".
    if (minutes % 60 != 0)
        return std::to_string(minutes) + " minutes";
    if (minutes == 60)
        return "1 hour";
    return std::to_string(minutes / 60) + " hours";
}

} // namespace vantrel
