#pragma once

// Opening the application at login: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/vantrel.desktop (~/.config when the variable
// is unset or not absolute). It is on while that file exists and does not
// say Hidden=true. Switching on writes the entry (atomically, replacing a
// link there instead of following it); switching off removes it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class LaunchAtLogin {
public:
    // `directory` holds the entry; `executable` is the program to start.
    LaunchAtLogin(std::filesystem::path directory, std::string executable);

    // $XDG_CONFIG_HOME/autostart, else $HOME/.config/autostart.
    static std::filesystem::path defaultDirectory();

    std::filesystem::path entryPath() const { return directory_ / "vantrel.desktop"; }

    bool isEnabled() const;
    // Returns the reason when the entry could not be written or removed.
    std::optional<std::string> setEnabled(bool enabled);

    // The entry's text for the executable.
    static std::string entryText(std::string_view executable);
    // One argument of an Exec line, quoted by the Desktop Entry rules
    // (reserved characters inside double quotes with ", `, $ and \ escaped;
    // % doubled) and then escaped as a string value (\ doubled).
    static std::string execArgument(std::string_view argument);

private:
    std::filesystem::path directory_;
    std::string executable_;
};

} // namespace vantrel
