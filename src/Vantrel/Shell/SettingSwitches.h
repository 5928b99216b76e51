#pragma once

// The switches of the settings file: the Booleans of the settings schema's
// rows that an owner other than the calendars keeps (SettingsSchema::switchOf),
// each held by the settings store under its name. One rule reads, writes,
// registers, exports and imports all of them, so a new switch is one row of
// the schema (VANTREL_PORTABLE_SETTINGS) and its control.
//
// Reading: the settings store's typed reader (SettingsStore::read), with the
// switch's declaration, whose reading (BoolReading) says how it reads a value
// that is no Boolean: the stored Boolean, else the registered default (false
// when none is registered); a value held as anything else reads as the
// switch's default, except for the menu bar's switches, which read it as off.

#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "Platform/SettingsStore.h"

#include <vector>

namespace vantrel {

struct SettingSwitches {
    // Whether the key is one of the switches.
    static bool isSwitch(SettingKey key);
    // The switches of one owner, in declaration order of the file.
    static std::vector<SettingKey> of(SettingsExport::Owner owner);

    static bool read(const SettingsStore& store, SettingKey key);
    static SettingsWriteResult write(SettingsStore& store, SettingKey key, bool on);
    // Adds the defaults of the owner's switches to `defaults` (for registerDefaults).
    static void addDefaults(SettingsStore::Value& defaults, SettingsExport::Owner owner);
};

} // namespace vantrel
