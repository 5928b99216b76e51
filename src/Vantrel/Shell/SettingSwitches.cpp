#include "Vantrel/Shell/SettingSwitches.h"

#include "CalendarCore/SettingsFile/SettingsSchema.h"

#include <string>

namespace vantrel {

bool SettingSwitches::isSwitch(Key key)
{
    return SettingsExport::setting(key).switchDefault.has_value();
}

std::vector<SettingSwitches::Key> SettingSwitches::of(SettingsExport::Owner owner)
{
    std::vector<Key> keys;
    for (const Key key : SettingsExport::allKeys()) {
        const auto& setting = SettingsExport::setting(key);
        if (setting.switchDefault && setting.owner == owner)
            keys.push_back(key);
    }
    return keys;
}

bool SettingSwitches::read(const SettingsStore& store, Key key)
{
    if (const BoolSetting* declared = SettingsSchema::switchOf(key))
        return store.read(*declared);
    return store.read(BoolSetting{SettingsExport::rawValue(key), false, BoolReading::booleanOrFalse});
}

SettingsWriteResult SettingSwitches::write(SettingsStore& store, Key key, bool on)
{
    return store.setBool(SettingsExport::setting(key).name(), on);
}

void SettingSwitches::addDefaults(SettingsStore::Value& defaults, SettingsExport::Owner owner)
{
    for (const Key key : of(owner)) {
        const auto& setting = SettingsExport::setting(key);
        defaults[std::string(setting.name())] = *setting.switchDefault;
    }
}

} // namespace vantrel
