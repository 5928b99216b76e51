#pragma once

// The recorder of the global shortcut that opens and closes the panel: a
// key-sequence field cut to one key combination. A combination needs Ctrl,
// Alt or Super (function keys may stand alone); anything else is refused
// with a one-line reason and changes nothing. An accepted combination is
// stored at once in the settings file's key-code form (ToggleShortcut), and
// the global key grab follows the stored value. The clear button removes the
// shortcut.

#include "Platform/SettingsStore.h"
#include "Vantrel/Shell/ToggleShortcut.h"

#include <QKeySequenceEdit>
#include <QWidget>

#include <optional>
#include <variant>

class QLabel;
class QToolButton;

namespace vantrel {

class ShortcutRecorder final : public QWidget {
    Q_OBJECT
public:
    static const QString refusalText;

    explicit ShortcutRecorder(SettingsStore& store, QWidget* parent = nullptr);

    // Shows the stored shortcut again.
    void refresh();
    // Names the field for assistive technology, with the text field inside
    // it that takes the keyboard focus (a screen reader reads that one).
    void nameField(const QString& name);

    QKeySequenceEdit* editor() const { return editor_; }
    QToolButton* clearButton() const { return clear_; }
    // The reason shown under the field, empty when none.
    QString refusal() const;
    // The text the field shows: what Qt calls Meta is the Super key here.
    QString shownText() const;
    // A key sequence's text from Qt with the desktop's key names.
    static QString desktopText(const QString& qtText);

    // The stored form of a typed combination, or the reason it is refused.
    static std::variant<CarbonShortcut, QString> shortcutFor(QKeyCombination combination);
    // The combination that shows a stored shortcut (none for an unknown key).
    static std::optional<QKeyCombination> combinationFor(CarbonShortcut shortcut);

private:
    void typed(QKeyCombination combination);

    SettingsStore& store_;
    QKeySequenceEdit* editor_ = nullptr;
    QToolButton* clear_ = nullptr;
    QLabel* reason_ = nullptr;
};

} // namespace vantrel
