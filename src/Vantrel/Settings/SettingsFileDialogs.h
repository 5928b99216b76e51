#pragma once

// The settings window's file panels and warnings: window-modal Qt file
// dialogs (JSON files) and warning boxes on the settings window. Nothing
// blocks: each answer arrives from the event loop.

#include "Vantrel/Settings/Model/SettingsFilePanels.h"

#include <QPointer>
#include <QWidget>

namespace vantrel {

class SettingsFileDialogs final : public SettingsFilePanels {
public:
    explicit SettingsFileDialogs(QWidget& window) : window_(&window) {}

    void chooseExportFile(const std::string& suggestedName, Chosen done) override;
    void chooseImportFile(Chosen done) override;
    void presentAlert(const std::string& title, const std::string& text) override;

private:
    QPointer<QWidget> window_;
};

} // namespace vantrel
