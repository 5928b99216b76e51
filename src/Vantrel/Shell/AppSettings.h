#pragma once

// The registry of the four app-wide settings of the application shell:
// allowURLCommands, appearanceTheme, accentTheme and hasSeenWelcome. It
// registers their defaults, builds the snapshot that --settings-dump prints
// and validates and writes one setting given as text (--set key=value).
// Other parts of the app keep their own keys in the same store.

#include "CalendarCore/SettingsFile/SettingsSchema.h"
#include "Platform/SettingsStore.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class AppSettings {
public:
    AppSettings() = delete;

    static constexpr std::string_view allowURLCommands = SettingsSchema::allowURLCommands.key;
    static constexpr std::string_view appearanceTheme = SettingsSchema::appearanceTheme.key;
    static constexpr std::string_view accentTheme = SettingsSchema::accentTheme.key;
    static constexpr std::string_view hasSeenWelcome = SettingsSchema::hasSeenWelcome.key;

    // The registry's keys in order (the order of the "known:" list).
    static constexpr std::array<std::string_view, 4> allKeys{allowURLCommands, appearanceTheme, accentTheme,
                                                             hasSeenWelcome};

    // The snapshot's key for the display text of the panel shortcut.
    static constexpr std::string_view hotkeyKey = "hotkey";

    // Registers the four defaults of the settings schema in one registration.
    static void registerDefaults(SettingsStore& store);

    // The four keys with their values as the store gives them (registered
    // defaults count; a key without any value is left out), plus "hotkey"
    // with the display text of the panel shortcut ("" when it is cleared).
    static nlohmann::json snapshot(const SettingsStore& store);

    // Validates the text and stores the setting. Returns none on success, or
    // the message that says why the value or key was refused (nothing is
    // written then). Does not force the store to disk.
    static std::optional<std::string> apply(SettingsStore& store, std::string_view key, std::string_view value);
};

} // namespace vantrel
