/*
 * Keeps one typed record of the menu-bar settings in step with the raw settings store.
 * Construction registers defaults, reads once and then subscribes; after that, both the store's
 * notifications and the setters here end in reload(), which reads the whole record anew and
 * notifies observers only if it differs from the one held. The time-zone list is decoded from
 * whichever stored shape is found, and the second clock is looked up in that list when it is asked
 * for, not when the settings are read.
 */
#include "Vantrel/MenuBar/MenuBarSettings.h"

#include "Vantrel/Shell/SettingSwitches.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel {

namespace {

using StoreValue = SettingsStore::Value;

// Takes only an object with an "entries" member. A conversion that throws gives up the whole set,
// so no half-read list gets out and decodeTimeZones() can go on to its next choice.
std::optional<TimeZoneSet> decodeWholeSet(const StoreValue& value)
{
    if (!value.is_object() || !value.contains("entries"))
        return std::nullopt;
    try {
        return value.get<TimeZoneSet>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A bare array has no place for a travel offset, so the set is built with 0. As with the whole
// set, one throwing entry loses the entire list.
std::optional<TimeZoneSet> decodeEntryArray(const StoreValue& value)
{
    if (!value.is_array())
        return std::nullopt;
    try {
        return TimeZoneSet(value.get<std::vector<TimeZoneSet::Entry>>(), 0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

MenuBarSettings::MenuBarSettings(SettingsStore& store, Executor& main) : store_(store)
{
    // The defaults must be in the store before the first read, which otherwise would have nothing
    // to fall back on for keys that were never set.
    registerDefaults(store_);
    values_ = read(store_);
    // The second lambda posts each delivery to `main`, so reload() runs there and not in the
    // thread or call that changed the store. `main` is captured by reference and must outlive the
    // subscription.
    subscription_ = store_.observe(guard_.wrap([this](const SettingsChange&) { reload(); }),
                                   [&main](std::function<void()> deliver) { main.post(std::move(deliver)); });
}

MenuBarSettings::~MenuBarSettings()
{
    // Members are destroyed in reverse order, which would take guard_ before subscription_.
    // Resetting here ends the subscription while the guard, the observers and the record are all
    // still alive.
    subscription_.reset();
}

void MenuBarSettings::registerDefaults(SettingsStore& store)
{
    using Schema = SettingsSchema;
    // The defaults are gathered in one object and registered in a single call. The time-zone list
    // gets none, which is why decodeTimeZones() has to accept an absent value.
    StoreValue defaults = StoreValue::object();
    Schema::addDefaults(defaults, Schema::iconStyle, Schema::clockPattern, Schema::secondClock, Schema::nextWindow,
                        Schema::nextWidth, Schema::baselineOffset);
    SettingSwitches::addDefaults(defaults, SettingsExport::Owner::menuBar);
    store.registerDefaults(defaults);
}

MenuBarSettings::Values MenuBarSettings::read(const SettingsStore& store)
{
    using Schema = SettingsSchema;
    Values v;
    // readCase() is given the parser from stored text to enum case; the setters write the same
    // text with rawValue(), so the two must stay inverse to each other.
    v.iconStyle = store.readCase(Schema::iconStyle, MenuBarTitlePlan::iconStyleFromRawValue);
    v.showMonth = SettingSwitches::read(store, SettingKey::showMonth);
    v.showWeekday = SettingSwitches::read(store, SettingKey::showWeekday);
    v.iconHidden = SettingSwitches::read(store, SettingKey::iconHidden);
    v.clockPattern = store.read(Schema::clockPattern);
    // An empty text and "none" both mean no second clock. Any other text is kept unchecked;
    // secondClock() decides later whether it names a usable zone.
    if (auto id = store.read(Schema::secondClock); !id.empty() && id != "none")
        v.secondClockIdentifier = std::move(id);
    v.nextEnabled = SettingSwitches::read(store, SettingKey::nextEnabled);
    v.nextWindow = store.readCase(Schema::nextWindow, MenuBarTitlePlan::nextEventWindowFromRawValue);
    v.nextWidth = store.readCase(Schema::nextWidth, MenuBarTitlePlan::nextEventWidthFromRawValue);
    v.meetingsOnly = SettingSwitches::read(store, SettingKey::meetingsOnly);
    v.videoGlyph = SettingSwitches::read(store, SettingKey::videoGlyph);
    v.baselineOffset = store.read(Schema::baselineOffset);
    v.timeZones = decodeTimeZones(store.object(timeZonesKey));
    return v;
}

void MenuBarSettings::reload()
{
    Values next = read(store_);
    // A setter reloads directly, and the store's own notification for the same write may reload
    // again. The second pass finds an equal record and stops here, so observers hear of one change
    // once.
    if (next == values_)
        return;
    values_ = std::move(next);
    observers_.notify(values_);
}

TimeZoneSet MenuBarSettings::decodeTimeZones(const std::optional<SettingsStore::Value>& stored)
{
    if (!stored)
        return {};
    const StoreValue& value = *stored;
    if (value.is_object())
        return decodeWholeSet(value).value_or(TimeZoneSet{});
    if (value.is_string()) {
        // Without a callback and with exceptions turned off, malformed JSON text comes back as a
        // discarded value, not as a throw.
        const StoreValue parsed = StoreValue::parse(value.get<std::string>(), nullptr, false);
        if (parsed.is_discarded())
            return {};
        // Text holding {"entries": [...]} is taken here, text holding [...] by the next line, and
        // text such as 5 by neither, which gives an empty set.
        if (auto set = decodeWholeSet(parsed))
            return *set;
        return decodeEntryArray(parsed).value_or(TimeZoneSet{});
    }
    if (!value.is_array())
        return {};
    std::vector<TimeZoneSet::Entry> entries;
    // One flag decides for the whole array. In ["Europe/Paris", {"identifier": "Asia/Tokyo"}] it
    // is false, so the loop skips the plain text and keeps only Tokyo. An empty array makes it
    // true, but the loop then adds nothing.
    const bool texts = std::all_of(value.begin(), value.end(), [](const StoreValue& v) { return v.is_string(); });
    for (const auto& element : value) {
        if (texts) {
            entries.push_back({element.get<std::string>(), std::nullopt});
        } else if (element.is_object()) {
            const auto id = element.find("identifier");
            if (id == element.end() || !id->is_string())
                continue;
            TimeZoneSet::Entry entry{id->get<std::string>(), std::nullopt};
            // A missing or non-text label costs only the label; the entry itself stays.
            if (const auto label = element.find("label"); label != element.end() && label->is_string())
                entry.label = label->get<std::string>();
            entries.push_back(std::move(entry));
        }
    }
    return TimeZoneSet(entries, 0);
}

std::optional<MenuBarTitlePlan::SecondClock> MenuBarSettings::secondClock() const
{
    return secondClock(values_);
}

std::optional<MenuBarTitlePlan::SecondClock> MenuBarSettings::secondClock(const Values& values)
{
    if (!values.secondClockIdentifier)
        return std::nullopt;
    const std::string& id = *values.secondClockIdentifier;
    const auto& entries = values.timeZones.entries();
    // With duplicate identifiers the first entry wins, and its title becomes the label.
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.identifier == id; });
    // The stored identifier is left alone when this fails, so the clock comes back by itself once
    // the zone is in the list again.
    if (entry == entries.end() || !PlatformTimeZone::named(id))
        return std::nullopt;
    std::string label = entry->shortTitle();
    return MenuBarTitlePlan::SecondClock{id, label};
}

MenuBarTitlePlan::Options MenuBarSettings::options() const
{
    return options(values_);
}

MenuBarTitlePlan::Options MenuBarSettings::options(const Values& v)
{
    // The fields are given by position and must follow the order in Options. Neighbouring Booleans
    // such as showMonth and showWeekday would swap without a compile error.
    return MenuBarTitlePlan::Options{v.iconStyle,    v.showMonth,   v.showWeekday,  v.iconHidden,
                                     v.clockPattern, v.nextEnabled, v.nextWindow,   v.nextWidth,
                                     v.meetingsOnly, v.videoGlyph,  secondClock(v), joinLead};
}

// The write is the argument, so it has finished before reload() runs. A refused write reloads too,
// and stays silent if the record is unchanged.
SettingsWriteResult MenuBarSettings::reloaded(SettingsWriteResult written)
{
    reload();
    return written;
}

SettingsWriteResult MenuBarSettings::setIconStyle(MenuBarTitlePlan::IconStyle style)
{
    return reloaded(store_.setString(iconStyleKey, std::string(MenuBarTitlePlan::rawValue(style))));
}

SettingsWriteResult MenuBarSettings::setShowMonth(bool on)
{
    return reloaded(SettingSwitches::write(store_, SettingKey::showMonth, on));
}

SettingsWriteResult MenuBarSettings::setShowWeekday(bool on)
{
    return reloaded(SettingSwitches::write(store_, SettingKey::showWeekday, on));
}

SettingsWriteResult MenuBarSettings::setClockPattern(std::string pattern)
{
    return reloaded(store_.setString(clockPatternKey, std::move(pattern)));
}

SettingsWriteResult MenuBarSettings::setNextEnabled(bool on)
{
    return reloaded(SettingSwitches::write(store_, SettingKey::nextEnabled, on));
}

SettingsWriteResult MenuBarSettings::setNextWindow(MenuBarTitlePlan::NextEventWindow window)
{
    return reloaded(store_.setString(nextWindowKey, std::string(MenuBarTitlePlan::rawValue(window))));
}

SettingsWriteResult MenuBarSettings::setNextWidth(MenuBarTitlePlan::NextEventWidth width)
{
    return reloaded(store_.setString(nextWidthKey, std::string(MenuBarTitlePlan::rawValue(width))));
}

SettingsWriteResult MenuBarSettings::setMeetingsOnly(bool on)
{
    return reloaded(SettingSwitches::write(store_, SettingKey::meetingsOnly, on));
}

SettingsWriteResult MenuBarSettings::setVideoGlyph(bool on)
{
    return reloaded(SettingSwitches::write(store_, SettingKey::videoGlyph, on));
}

SettingsWriteResult MenuBarSettings::setSecondClockIdentifier(std::optional<std::string> identifier)
{
    // read() turns "none" back into no identifier, so the round trip holds. An empty identifier is
    // stored as it is and also reads back as none.
    return reloaded(store_.setString(secondClockKey, identifier ? std::move(*identifier) : std::string("none")));
}

} // namespace vantrel
