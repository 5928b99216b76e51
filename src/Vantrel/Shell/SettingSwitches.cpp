/*
 * Treats each schema row that has a switchDefault as a Boolean switch, and reads and writes it in
 * the settings store. isSwitch() and of() test that same field, and addDefaults() fills in the
 * rows that of() returns.
 */
#include "Vantrel/Shell/SettingSwitches.h"

#include "CalendarCore/SettingsFile/SettingsSchema.h"

#include <string>

namespace vantrel {

bool SettingSwitches::isSwitch(SettingKey key)
{
    return SettingsExport::setting(key).switchDefault.has_value();
}

std::vector<SettingKey> SettingSwitches::of(SettingsExport::Owner owner)
{
    std::vector<SettingKey> keys;
    for (const SettingKey key : SettingsExport::allKeys()) {
        const auto& setting = SettingsExport::setting(key);
        if (setting.switchDefault && setting.owner == owner)
            keys.push_back(key);
    }
    return keys;
}

bool SettingSwitches::read(const SettingsStore& store, SettingKey key)
{
    if (const BoolSetting* declared = SettingsSchema::switchOf(key))
        return store.read(*declared);
    // A key without a declaration is still read, by its raw value as the name, with false as its
    // default.
    return store.read(BoolSetting{SettingsExport::rawValue(key), false, BoolReading::booleanOrFalse});
}

SettingsWriteResult SettingSwitches::write(SettingsStore& store, SettingKey key, bool on)
{
    return store.setBool(SettingsExport::setting(key).name(), on);
}

void SettingSwitches::addDefaults(SettingsStore::Value& defaults, SettingsExport::Owner owner)
{
    for (const SettingKey key : of(owner)) {
        const auto& setting = SettingsExport::setting(key);
        // The dereference relies on of() having kept only rows with a default.
        defaults[std::string(setting.name())] = *setting.switchDefault;
    }
}

} // namespace vantrel
