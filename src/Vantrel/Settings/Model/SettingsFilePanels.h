#pragma once

// The file panels and warnings of the settings export and import, shown on
// the settings window. The window's implementation uses window-modal Qt file
// dialogs and message boxes; tests answer with paths of their own.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vantrel {

class SettingsFilePanels {
public:
    using Chosen = std::function<void(std::optional<std::filesystem::path>)>;

    virtual ~SettingsFilePanels() = default;

    // Asks where to save the export (`suggestedName` offered); none when
    // the user cancels. The answer may come later, from the event loop.
    virtual void chooseExportFile(const std::string& suggestedName, Chosen done) = 0;
    // Asks which file to import; none when the user cancels.
    virtual void chooseImportFile(Chosen done) = 0;
    // A warning with one OK button; nothing waits for it.
    virtual void presentAlert(const std::string& title, const std::string& text) = 0;
};

} // namespace vantrel
