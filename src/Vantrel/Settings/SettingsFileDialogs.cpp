/*
 * Opens window-modal dialogs on the settings window and returns at once. Both choosers set up a
 * file dialog and hand it to ask(), which turns its signals into one call of the callback and then
 * disposes of the dialog; a warning box needs no answer and deletes itself.
 */
#include "Vantrel/Settings/SettingsFileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include <memory>

namespace vantrel {

namespace {

// One answer per dialog: the chosen file, or none when it closes without one.
void ask(QFileDialog* dialog, SettingsFilePanels::Chosen done)
{
    // Shared by the two handlers below, which outlive this function.
    auto answered = std::make_shared<bool>(false);
    auto shared = std::make_shared<SettingsFilePanels::Chosen>(std::move(done));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answered, shared](const QString& file) {
        *answered = true;
        (*shared)(std::filesystem::path(file.toStdString()));
    });
    // Qt emits fileSelected before finished, so the flag is already set here when a file was
    // chosen; a cancelled dialog reaches this with false and reports none.
    QObject::connect(dialog, &QDialog::finished, dialog, [answered, shared, dialog](int) {
        if (!*answered)
            (*shared)(std::nullopt);
        // Deferred, because the dialog is still emitting its signal.
        dialog->deleteLater();
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

} // namespace

void SettingsFileDialogs::chooseExportFile(const std::string& suggestedName, Chosen done)
{
    // The pointer turns null when the window is destroyed; done is then not called.
    if (!window_)
        return;
    auto* dialog = new QFileDialog(window_, QStringLiteral("Export settings"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
    // Completes a name typed without a suffix: "backup" becomes "backup.json".
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->setDirectory(QDir::home());
    dialog->selectFile(QString::fromStdString(suggestedName));
    ask(dialog, std::move(done));
}

void SettingsFileDialogs::chooseImportFile(Chosen done)
{
    if (!window_)
        return;
    auto* dialog = new QFileDialog(window_, QStringLiteral("Import settings"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
    dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
    dialog->setDirectory(QDir::home());
    ask(dialog, std::move(done));
}

void SettingsFileDialogs::presentAlert(const std::string& title, const std::string& text)
{
    if (!window_)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title),
                                QMessageBox::Ok, window_);
    box->setTextFormat(Qt::PlainText);
    // Must come before the search below, since the box creates its informative label only when
    // this text is set.
    box->setInformativeText(QString::fromStdString(text));
    // The text can quote a file name: never read it as markup.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace vantrel
