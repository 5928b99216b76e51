/*
 * Records a keyboard shortcut typed into a field and keeps it in the settings store. A key press
 * goes from the edit to typed(), and shortcutFor() turns it into a key code with a modifier mask
 * or into a refusal text. An accepted shortcut is stored, and refresh() then reads the store again
 * and shows what it finds through combinationFor(). Both conversions meet in one table that pairs
 * Qt keys with key names, so a key can be recorded and shown only if it has a row there.
 */
#include "Vantrel/Settings/ShortcutRecorder.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace vantrel {

namespace {

// The name must be spelled exactly as ToggleShortcut::keyName() returns it, because both
// conversions compare names. The keypad flag is part of the match: one Qt key can stand for two
// physical keys.
struct KeyEntry {
    Qt::Key key;
    bool keypad;
    const char* name; // the name in ToggleShortcut's key table
};

// Qt's keys beside the names of the settings format's key table.
const std::vector<KeyEntry>& keyEntries()
{
    // Built on the first call and kept. Row order matters, since every search over the list stops
    // at its first match.
    static const std::vector<KeyEntry> entries = [] {
        std::vector<KeyEntry> list;
        static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                              "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
        for (int i = 0; i < 26; ++i)
            list.push_back({static_cast<Qt::Key>(Qt::Key_A + i), false, letters[i]});
        static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        static const char* const keypadDigits[] = {"Num+0", "Num+1", "Num+2", "Num+3", "Num+4",
                                                   "Num+5", "Num+6", "Num+7", "Num+8", "Num+9"};
        // Qt reports a keypad digit as the same key with KeypadModifier, so each digit needs two
        // rows: Qt::Key_7 is "7" without the flag and "Num+7" with it.
        for (int i = 0; i < 10; ++i) {
            list.push_back({static_cast<Qt::Key>(Qt::Key_0 + i), false, digits[i]});
            list.push_back({static_cast<Qt::Key>(Qt::Key_0 + i), true, keypadDigits[i]});
        }
        static const char* const functions[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10",
                                                "F11", "F12", "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20"};
        for (int i = 0; i < 20; ++i)
            list.push_back({static_cast<Qt::Key>(Qt::Key_F1 + i), false, functions[i]});
        // "Enter" has two rows so that a press is found with or without the keypad flag. The
        // keypad row comes first, so combinationFor() picks that one when it searches by name.
        const KeyEntry others[] = {
            {Qt::Key_Equal, false, "="},
            {Qt::Key_Minus, false, "-"},
            {Qt::Key_BracketRight, false, "]"},
            {Qt::Key_BracketLeft, false, "["},
            {Qt::Key_Apostrophe, false, "'"},
            {Qt::Key_Semicolon, false, ";"},
            {Qt::Key_Backslash, false, "\\"},
            {Qt::Key_Comma, false, ","},
            {Qt::Key_Slash, false, "/"},
            {Qt::Key_Period, false, "."},
            {Qt::Key_QuoteLeft, false, "`"},
            {Qt::Key_Return, false, "Return"},
            {Qt::Key_Tab, false, "Tab"},
            {Qt::Key_Space, false, "Space"},
            {Qt::Key_Backspace, false, "Backspace"},
            {Qt::Key_Escape, false, "Esc"},
            {Qt::Key_Clear, false, "Clear"},
            {Qt::Key_Enter, true, "Enter"},
            {Qt::Key_Enter, false, "Enter"},
            {Qt::Key_Help, false, "Help"},
            {Qt::Key_Home, false, "Home"},
            {Qt::Key_PageUp, false, "PgUp"},
            {Qt::Key_Delete, false, "Del"},
            {Qt::Key_End, false, "End"},
            {Qt::Key_PageDown, false, "PgDown"},
            {Qt::Key_Left, false, "Left"},
            {Qt::Key_Right, false, "Right"},
            {Qt::Key_Down, false, "Down"},
            {Qt::Key_Up, false, "Up"},
            {Qt::Key_Period, true, "Num+."},
            {Qt::Key_Asterisk, true, "Num+*"},
            {Qt::Key_Plus, true, "Num++"},
            {Qt::Key_Slash, true, "Num+/"},
            {Qt::Key_Minus, true, "Num+-"},
            {Qt::Key_Equal, true, "Num+="},
        };
        list.insert(list.end(), std::begin(others), std::end(others));
        return list;
    }();
    return entries;
}

// The settings format's key code of a key name, through ToggleShortcut's table.
std::optional<int> codeForName(const std::string& name)
{
    // Inverts keyName() by trying codes 0 to 127; the lowest code wins if two share a name. A name
    // without a code gives nullopt, which shortcutFor() reports as a key that cannot be used.
    for (int code = 0; code < 128; ++code) {
        if (ToggleShortcut::keyName(code) == name)
            return code;
    }
    return std::nullopt;
}

bool isFunctionKey(Qt::Key key)
{
    // Wider than the key table, which ends at F20: F21 alone passes the modifier rule in
    // shortcutFor() but is then refused for having no code.
    return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

// Ends recording after the first combination. Qt writes the Super key as
// "Meta", and writes the field again on its own (on focus out, after a
// pause in typing): every text the field gets is turned into the desktop's
// words as it is set.
class OneChordEdit final : public QKeySequenceEdit {
public:
    std::function<void(QKeyCombination)> onCombination;

    OneChordEdit()
    {
        if (auto* field = findChild<QLineEdit*>()) {
            // setText() emits textChanged again, so this runs a second time. It stops there
            // because translated text stays as it is: "Meta+K" becomes "Super+K", which comes back
            // unchanged.
            connect(field, &QLineEdit::textChanged, this, [field](const QString& shown) {
                const QString text = ShortcutRecorder::desktopText(shown);
                if (text != shown)
                    field->setText(text);
            });
        }
    }

    void showSequence(const QKeySequence& sequence)
    {
        if (keySequence() != sequence) {
            // Blocks only the signals of the edit itself. The inner line edit still emits
            // textChanged, so the new text is still translated.
            const QSignalBlocker blocker(this);
            setKeySequence(sequence);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        const bool modifierOnly = key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
                                  key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R ||
                                  key == Qt::Key_AltGr || key == Qt::Key_unknown || key == 0;
        // A modifier pressed on its own, or a key Qt cannot identify, is left to the base class
        // and recording goes on. Any other key is kept from the base class, so the field changes
        // only when refresh() shows the stored shortcut.
        if (modifierOnly) {
            QKeySequenceEdit::keyPressEvent(event);
            return;
        }
        event->accept();
        if (onCombination)
            onCombination(QKeyCombination(event->modifiers(), static_cast<Qt::Key>(key)));
    }
};

} // namespace

const QString ShortcutRecorder::refusalText = QStringLiteral("Use Ctrl, Alt or Super with the key, or a function key.");

ShortcutRecorder::ShortcutRecorder(SettingsStore& store, QWidget* parent) : QWidget(parent), store_(store)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(3);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* edit = new OneChordEdit;
    edit->setAccessibleName(QStringLiteral("Shortcut"));
    edit->setMinimumWidth(150);
    edit->onCombination = [this](QKeyCombination combination) { typed(combination); };
    editor_ = edit;
    clear_ = new QToolButton;
    clear_->setText(QStringLiteral("×"));
    clear_->setAutoRaise(true);
    clear_->setToolTip(QStringLiteral("Clear shortcut"));
    clear_->setAccessibleName(QStringLiteral("Clear shortcut"));
    connect(clear_, &QToolButton::clicked, this, [this] {
        ToggleShortcut::set(store_, std::nullopt);
        reason_->clear();
        reason_->hide();
        refresh();
    });
    row->addWidget(editor_);
    row->addWidget(clear_);
    outer->addLayout(row);
    reason_ = new QLabel;
    reason_->setTextFormat(Qt::PlainText);
    QFont small = reason_->font();
    // pointSizeF() is -1 for a font sized in pixels; such a font keeps its size. Otherwise 10
    // points become 9.2.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.92);
    reason_->setFont(small);
    reason_->hide();
    outer->addWidget(reason_, 0, Qt::AlignRight);
    refresh();
}

void ShortcutRecorder::nameField(const QString& name)
{
    editor_->setAccessibleName(name);
    if (auto* field = editor_->findChild<QLineEdit*>())
        field->setAccessibleName(name);
}

QString ShortcutRecorder::desktopText(const QString& qtText)
{
    // Compares whole parts, so "Meta+Shift+K" becomes "Super+Shift+K". A plus key survives:
    // "Ctrl++" splits into "Ctrl" and two empty parts, which join back to the same text.
    QStringList parts = qtText.split(QLatin1Char('+'));
    for (QString& part : parts) {
        if (part == QLatin1String("Meta"))
            part = QStringLiteral("Super");
    }
    return parts.join(QLatin1Char('+'));
}

QString ShortcutRecorder::shownText() const
{
    const auto* field = editor_->findChild<QLineEdit*>();
    return field ? field->text() : QString();
}

QString ShortcutRecorder::refusal() const
{
    // isHidden() is true only after an explicit hide, so the reason is also returned while the
    // window around it is not showing.
    return reason_->isHidden() ? QString() : reason_->text();
}

void ShortcutRecorder::refresh()
{
    const auto current = ToggleShortcut::current(store_);
    QKeySequence shown;
    if (current) {
        if (const auto combination = combinationFor(*current))
            shown = QKeySequence(*combination);
    }
    static_cast<OneChordEdit*>(editor_)->showSequence(shown);
    // Depends on the stored value, not on the shown text: a stored shortcut that has no Qt key
    // leaves the field empty but can still be cleared.
    clear_->setEnabled(current.has_value());
}

void ShortcutRecorder::typed(QKeyCombination combination)
{
    const auto result = shortcutFor(combination);
    if (const auto* reason = std::get_if<QString>(&result)) {
        reason_->setText(*reason);
        reason_->show();
        // Nothing was stored, so this puts the previous shortcut back. The field keeps the focus
        // for another try.
        refresh();
        return;
    }
    reason_->clear();
    reason_->hide();
    ToggleShortcut::set(store_, std::get<CarbonShortcut>(result));
    refresh();
    editor_->clearFocus();
}

std::variant<CarbonShortcut, QString> ShortcutRecorder::shortcutFor(QKeyCombination combination)
{
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    const Qt::Key key = combination.key();
    const bool keypad = mods.testFlag(Qt::KeypadModifier);
    const bool hasModifier =
        mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::AltModifier) || mods.testFlag(Qt::MetaModifier);
    // Shift does not count as a modifier here: Shift+K is refused, while Shift+F5 is accepted.
    if (!hasModifier && !isFunctionKey(key))
        return refusalText;
    std::optional<int> code;
    for (const auto& entry : keyEntries()) {
        if (entry.key == key && entry.keypad == keypad) {
            code = codeForName(entry.name);
            break;
        }
    }
    // With Num Lock off, keypad 7 can arrive as Qt::Key_Home with the keypad flag. No row has that
    // pair, so the search ignores the flag and stores the code of "Home"; it is then shown as the
    // main key.
    if (!code && keypad) { // a keypad key the table knows only by its main name
        for (const auto& entry : keyEntries()) {
            if (entry.key == key) {
                code = codeForName(entry.name);
                break;
            }
        }
    }
    if (!code)
        return QStringLiteral("This key cannot be used for the shortcut.");
    int modifiers = 0;
    // Command is Ctrl, Option is Alt and Control is Super on this desktop.
    if (mods.testFlag(Qt::ControlModifier))
        modifiers |= ToggleShortcut::commandMask;
    if (mods.testFlag(Qt::AltModifier))
        modifiers |= ToggleShortcut::optionMask;
    if (mods.testFlag(Qt::MetaModifier))
        modifiers |= ToggleShortcut::controlMask;
    if (mods.testFlag(Qt::ShiftModifier))
        modifiers |= ToggleShortcut::shiftMask;
    // The mask has no keypad bit; the key code alone tells "7" from "Num+7".
    return CarbonShortcut{*code, modifiers};
}

std::optional<QKeyCombination> ShortcutRecorder::combinationFor(CarbonShortcut shortcut)
{
    const auto name = ToggleShortcut::keyName(shortcut.keyCode);
    if (!name)
        return std::nullopt;
    for (const auto& entry : keyEntries()) {
        if (*name != entry.name)
            continue;
        Qt::KeyboardModifiers mods;
        if (shortcut.modifiers & ToggleShortcut::commandMask)
            mods |= Qt::ControlModifier;
        if (shortcut.modifiers & ToggleShortcut::optionMask)
            mods |= Qt::AltModifier;
        if (shortcut.modifiers & ToggleShortcut::controlMask)
            mods |= Qt::MetaModifier;
        if (shortcut.modifiers & ToggleShortcut::shiftMask)
            mods |= Qt::ShiftModifier;
        // Restores the flag from the row, so the code for "Num+7" becomes Qt::Key_7 with
        // KeypadModifier, the pair shortcutFor() matched.
        if (entry.keypad)
            mods |= Qt::KeypadModifier;
        return QKeyCombination(mods, entry.key);
    }
    // The code has a name but no row in keyEntries(); refresh() then shows an empty field.
    return std::nullopt;
}

} // namespace vantrel
