#pragma once

// The global shortcut named "togglePanel" (opens and closes the panel), as
// kept in the settings store.
//
// The store holds it under `settingsKey` as {"carbonKeyCode": n,
// "carbonModifiers": m}: the key code and modifier mask of the settings file
// format. JSON null means the user cleared the shortcut; a missing or
// malformed entry means the default, Control-Shift-C (shown as Super+Shift+C:
// Command is Ctrl, Option is Alt and Control is Super on this desktop).

#include "Platform/SettingsStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct CarbonShortcut {
    int keyCode = 0;
    int modifiers = 0;
    friend bool operator==(const CarbonShortcut&, const CarbonShortcut&) = default;
};

class ToggleShortcut {
public:
    ToggleShortcut() = delete;

    static constexpr std::string_view name = "togglePanel";
    static constexpr std::string_view settingsKey = "shortcut.togglePanel";

    // Modifier bits of the mask.
    static constexpr int commandMask = 0x0100;
    static constexpr int shiftMask = 0x0200;
    static constexpr int optionMask = 0x0800;
    static constexpr int controlMask = 0x1000;

    static constexpr int keyCodeC = 8;
    static constexpr CarbonShortcut defaultShortcut{keyCodeC, controlMask | shiftMask};

    // The shortcut currently set, or none when the user cleared it.
    static std::optional<CarbonShortcut> current(const SettingsStore& store);

    // Sets the shortcut, or clears it with none.
    static SettingsWriteResult set(SettingsStore& store, std::optional<CarbonShortcut> shortcut);

    // "Super+Shift+C": modifiers in the order Super, Ctrl, Alt, Shift, then
    // the key's name; an unknown key code reads "Key <code>".
    static std::string displayText(CarbonShortcut shortcut);

    // The key's name alone ("C", "F5", "Space"), or none for an unknown code.
    static std::optional<std::string> keyName(int keyCode);
};

} // namespace vantrel
