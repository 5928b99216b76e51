#pragma once

// The General tab: the global shortcut, opening at login, where the panel
// opens, the update checks and the settings file's export and import. Every
// control acts the moment it changes. The tab keeps no state of its own: it
// reads everything again when a model it shows changes.
//
// Where the desktop runs no tray there is no icon to open the panel under:
// the panel picker shows where it opens then (at the top right), offers
// nothing else and writes nothing, and a note under it says why. The stored
// choice is kept for when a tray starts.

#include "Platform/Signal.h"
#include "Vantrel/Shell/UpdateController.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace vantrel {

class LaunchAtLogin;
class SettingLabel;
class SettingsDefaultsModel;
class SettingsForm;
class SettingsMessage;
class SettingsTransferModel;
class ShortcutRecorder;

class GeneralSettingsView final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        UpdateController& updates;
        SettingsDefaultsModel& settings;
        SettingsTransferModel& transfer;
        LaunchAtLogin& launchAtLogin;
        // The application's version text ("dev" when empty).
        std::string appVersion;
    };

    explicit GeneralSettingsView(Dependencies dependencies, QWidget* parent = nullptr);
    ~GeneralSettingsView() override;

    // Reads every shown value again.
    void refresh();

    // Whether the desktop runs a tray (true until told otherwise).
    void setTrayRuns(bool runs);
    bool trayRuns() const { return trayRuns_; }
    // The note said where no tray runs.
    static const QString noTrayNote;

    // "Vantrel <version>", or "Vantrel <found version> is available".
    QString versionTitle() const;

    ShortcutRecorder* shortcutRecorder() const { return recorder_; }
    QCheckBox* launchAtLoginToggle() const { return login_; }
    QComboBox* panelPositionPicker() const { return position_; }
    QPushButton* updateButton() const { return update_; }
    QCheckBox* automaticChecksToggle() const { return automatic_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* importButton() const { return import_; }
    SettingsMessage* messageRow() const { return message_; }
    SettingsMessage* panelNote() const { return panelNote_; }

private:
    // The tab, one section at a time; each stores the controls it makes.
    void addShortcutSection();
    void addPanelSection();
    void addUpdatesSection();
    void addFileSection();

    Dependencies deps_;
    SettingsForm* form_ = nullptr;
    ShortcutRecorder* recorder_ = nullptr;
    QCheckBox* login_ = nullptr;
    QComboBox* position_ = nullptr;
    SettingsMessage* panelNote_ = nullptr;
    QWidget* panelNoteRow_ = nullptr;
    bool trayRuns_ = true;
    SettingLabel* version_ = nullptr;
    QPushButton* update_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* import_ = nullptr;
    SettingsMessage* message_ = nullptr;
    QWidget* messageRow_ = nullptr;
    Connection settingsObserver_;
    Connection transferObserver_;
    Connection checkObserver_;
};

} // namespace vantrel
