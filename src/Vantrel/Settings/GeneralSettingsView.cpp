/*
 * Builds a settings tab out of four form sections and keeps their controls in step with the models
 * behind them. The constructor makes the sections, subscribes to the settings, the transfer model
 * and the finished update check, then calls refresh() for the first fill. User input goes straight
 * to a model; what it led to comes back through refresh(), which reads the models again instead of
 * trusting the controls. The tray state is the one thing pushed in from outside, through
 * setTrayRuns().
 */
#include "Vantrel/Settings/GeneralSettingsView.h"

#include "Platform/Log.h"
#include "Vantrel/Panel/Views/PlainText.h"
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"
#include "Vantrel/Settings/Model/SettingsTransferModel.h"
#include "Vantrel/Settings/SettingLabel.h"
#include "Vantrel/Settings/SettingsForm.h"
#include "Vantrel/Settings/SettingsMessage.h"
#include "Vantrel/Settings/ShortcutRecorder.h"
#include "Vantrel/Shell/LaunchAtLogin.h"
#include "Vantrel/Shell/UpdateController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace vantrel {

namespace {

// There is no default label, so a compiler can warn when a tone is added to the enumeration and
// not mapped here. Info leaves the switch and shares the final return, which also catches a value
// that matches no case.
SettingsMessage::Tone tone(SettingsTransferModel::Tone t)
{
    switch (t) {
    case SettingsTransferModel::Tone::success:
        return SettingsMessage::Tone::success;
    case SettingsTransferModel::Tone::error:
        return SettingsMessage::Tone::error;
    case SettingsTransferModel::Tone::info:
        break;
    }
    return SettingsMessage::Tone::info;
}

} // namespace

// deps_ holds references to the four models, so they must outlive the view; only the version text
// is owned.
GeneralSettingsView::GeneralSettingsView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)), form_(SettingsForm::filling(*this))
{
    addShortcutSection();
    addPanelSection();
    addUpdatesSection();
    addFileSection();

    // The observers come after the sections because refresh() uses the controls without null
    // checks. A callback that ran before they were made would dereference a null pointer.
    settingsObserver_ = deps_.settings.observe([this] { refresh(); });
    transferObserver_ = deps_.transfer.observe([this] { refresh(); });
    checkObserver_ = deps_.updates.checkFinished.connect([this](UpdateController::Outcome) { refresh(); });
    refresh();
}

// The shortcut that opens the calendar, and opening at login.
void GeneralSettingsView::addShortcutSection()
{
    SettingsSection* section = form_->addSection();
    recorder_ = new ShortcutRecorder(deps_.settings.defaults());
    section->addRow(new SettingLabel(QStringLiteral("Open the calendar"),
                                     QStringLiteral("Press this shortcut in any app to open or close the calendar. "
                                                    "Click the field and type a new shortcut to change it.")),
                    recorder_);
    recorder_->nameField(recorder_->accessibleName());
    login_ = new QCheckBox;
    // toggled, not clicked: a toggle through assistive technology acts as
    // a click does (refresh() blocks the signal).
    connect(login_, &QCheckBox::toggled, this, [this](bool on) {
        // A returned value means the change failed and holds the reason, which is only logged. The
        // refresh() after it runs either way: it reads the real state back, so the box returns to
        // its old position when the system refused the change.
        if (const auto failure = deps_.launchAtLogin.setEnabled(on))
            Log::debug([&] { return "launch at login " + std::string(on ? "on" : "off") + " failed: " + *failure; });
        refresh();
    });
    section->addRow(PlainText::label(QStringLiteral("Open at login")), login_);
}

void GeneralSettingsView::addPanelSection()
{
    SettingsSection* section = form_->addSection(QStringLiteral("Panel"));
    // The titles here are also lookup keys: refresh() finds the top right entry by its text. If
    // the wording changes in one place only, findText() returns -1 and the picker goes blank while
    // no tray runs.
    position_ = form_->menuPicker(
        binding(deps_.settings, &SettingsDefaultsModel::panelPosition, &SettingsDefaultsModel::setPanelPosition),
        std::vector<std::pair<QString, PanelPosition>>{
            {QStringLiteral("Under the tray icon"), PanelPosition::underIcon},
            {QStringLiteral("At the top right of the screen"), PanelPosition::topRight}});
    section->addRow(new SettingLabel(QStringLiteral("Open the panel"),
                                     QStringLiteral("If the tray hides the icon, or a full-screen app covers it, the "
                                                    "panel opens at the top right anyway.")),
                    position_);
    panelNote_ = new SettingsMessage;
    panelNoteRow_ = section->addRow(panelNote_);
    panelNoteRow_->hide();
}

const QString GeneralSettingsView::noTrayNote = QStringLiteral(
    "This desktop has no tray running, so the panel opens at the top right of the screen until one starts.");

void GeneralSettingsView::setTrayRuns(bool runs)
{
    // trayRuns_ starts as true, so a first call with true changes nothing and skips the refresh.
    if (runs == trayRuns_)
        return;
    trayRuns_ = runs;
    refresh();
}

// The version with the update button, and the automatic checks.
void GeneralSettingsView::addUpdatesSection()
{
    SettingsSection* section = form_->addSection(QStringLiteral("Updates"));
    // versionTitle() needs nothing but deps_, so it can be called here while the later controls
    // are still null.
    version_ = new SettingLabel(versionTitle(),
                                QStringLiteral("With an update feed set (updateFeedURL), Vantrel checks it for a new "
                                               "version when it opens and once a day. It only tells you about a new "
                                               "version: it never downloads or installs anything."));
    update_ = new QPushButton;
    connect(update_, &QPushButton::clicked, this, [this] {
        if (QWidget* top = window()) {
            top->raise();
            top->activateWindow();
        }
        deps_.updates.checkNow(true);
    });
    section->addRow(version_, update_);
    // The two directions take different paths: the state is read from the update controller, but a
    // change is written to the settings store under the controller's key. The box therefore shows
    // the controller's answer and not the raw stored value.
    automatic_ = form_->toggle(SettingsBinding<bool>{
        [this] { return deps_.updates.automaticChecks(); },
        [this](bool on) { deps_.settings.defaults().setBool(UpdateController::automaticChecksKey, on); }});
    section->addRow(new SettingLabel(QStringLiteral("Check for updates automatically"),
                                     QStringLiteral("Turn this off to check only when you choose Check for Updates.")),
                    automatic_);
}

// Export and import of the settings file, with the message of the last one.
void GeneralSettingsView::addFileSection()
{
    SettingsSection* section = form_->addSection(QStringLiteral("Settings"));
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    export_ = new QPushButton(QStringLiteral("Export…"));
    import_ = new QPushButton(QStringLiteral("Import…"));
    buttonRow->addWidget(export_);
    buttonRow->addWidget(import_);
    // Neither button handles a result here. The outcome is read from the transfer model's
    // message() in refresh(), which the transfer observer calls.
    connect(export_, &QPushButton::clicked, this, [this] { deps_.transfer.exportSettings(); });
    connect(import_, &QPushButton::clicked, this, [this] { deps_.transfer.importSettings(); });
    section->addRow(new SettingLabel(QStringLiteral("Settings file"),
                                     QStringLiteral("The file holds every setting and can be imported on another "
                                                    "computer. Importing replaces the settings here.")),
                    buttons);
    message_ = new SettingsMessage;
    messageRow_ = section->addRow(message_);
    messageRow_->hide();
}

GeneralSettingsView::~GeneralSettingsView() = default;

QString GeneralSettingsView::versionTitle() const
{
    // A found version takes the place of the running one: with "2.0" running and "2.1" found, the
    // title is "Vantrel 2.1 is available" and 2.0 is not shown.
    if (const auto& found = deps_.updates.availableVersion())
        return QStringLiteral("Vantrel ") + QString::fromStdString(*found) + QStringLiteral(" is available");
    return QStringLiteral("Vantrel ") +
           QString::fromStdString(deps_.appVersion.empty() ? std::string("dev") : deps_.appVersion);
}

// The form is refreshed first so that the choice made below for a missing tray has the last word
// on the picker. In the other order the picker would go back to the stored position, which is not
// where the panel opens then.
void GeneralSettingsView::refresh()
{
    form_->refresh();
    recorder_->refresh();
    // Without a tray the picker shows where the panel opens, disabled.
    if (!trayRuns_)
        position_->setCurrentIndex(position_->findText(QStringLiteral("At the top right of the screen")));
    // Enabling follows the tray both ways, so the picker can be used again once a tray starts, and
    // by then form_->refresh() has put the stored choice back.
    position_->setEnabled(trayRuns_);
    // The text is set only when it differs, so repeated refreshes leave a note that is already
    // shown alone.
    if (!trayRuns_ && panelNote_->text() != noTrayNote)
        panelNote_->setMessage(noTrayNote, SettingsMessage::Tone::info);
    panelNoteRow_->setVisible(!trayRuns_);
    panelNote_->setVisible(!trayRuns_);
    // Puts the reason on the disabled picker itself for assistive technology, and clears it when a
    // tray runs.
    position_->setAccessibleDescription(trayRuns_ ? QString() : noTrayNote);
    const bool enabled = deps_.launchAtLogin.isEnabled();
    if (login_->isChecked() != enabled) {
        // Without the blocker, setChecked() would emit toggled, whose handler writes the state
        // back to the system and calls refresh() again from inside this one.
        const QSignalBlocker blocker(login_);
        login_->setChecked(enabled);
    }
    version_->setTitle(versionTitle());
    // The text has to be set before the width below it is measured. A title 120 pixels wide gives
    // a minimum width of 120 + 2 * 15 = 150.
    update_->setText(deps_.updates.availableVersion() ? QStringLiteral("Update…")
                                                      : QStringLiteral("Check for Updates…"));
    // The style gives a long title only a few pixels on either side; keep
    // the room the short Export… and Import… have.
    update_->setMinimumWidth(update_->fontMetrics().horizontalAdvance(update_->text()) + 2 * 15);
    const auto& message = deps_.transfer.message();
    // The model's message decides whether the row is there at all, so the row goes away again once
    // the model has none.
    if (message) {
        message_->setMessage(QString::fromStdString(message->text), tone(message->tone));
        messageRow_->show();
    } else {
        messageRow_->hide();
    }
}

} // namespace vantrel
