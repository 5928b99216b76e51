/*
 * Translates keys both ways between Qt and the panel's keyboard map, and words them for people and
 * for the debug log. A key press comes in through panelKeyInput, which fills an Input the map can
 * look up; panelKeySequence goes the other way, and panelKeyText and then withPanelKey build on it
 * for tooltips and titles. One table of named keys serves both directions, so they can't drift
 * apart. debugKeyInput makes the same kind of Input from a script's token, and debugResultText
 * words the map's answer. The functions are free and keep no state between calls.
 */
#include "Vantrel/Panel/PanelKeyInput.h"

#include "CalendarCore/Support/AsciiCase.h"

#include <QKeyEvent>

#include <array>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

// The keys the keyboard map knows by code: Qt's key, the map's code and the
// characters the key types.
struct NamedKey {
    Qt::Key qt;
    std::int64_t code;
    // Empty for the arrows and forward delete, which the map can tell apart only by their code.
    std::string_view characters;
};
constexpr std::array<NamedKey, 11> namedKeys{{{Qt::Key_Return, PanelKeyMap::KeyCode::returnKey, "\r"},
                                              {Qt::Key_Enter, PanelKeyMap::KeyCode::keypadEnter, "\x03"},
                                              {Qt::Key_Tab, PanelKeyMap::KeyCode::tab, "\t"},
                                              {Qt::Key_Space, PanelKeyMap::KeyCode::space, " "},
                                              {Qt::Key_Backspace, PanelKeyMap::KeyCode::deleteKey, "\x7f"},
                                              {Qt::Key_Delete, PanelKeyMap::KeyCode::forwardDelete, ""},
                                              {Qt::Key_Escape, PanelKeyMap::KeyCode::escape, "\x1b"},
                                              {Qt::Key_Left, PanelKeyMap::KeyCode::left, ""},
                                              {Qt::Key_Right, PanelKeyMap::KeyCode::right, ""},
                                              {Qt::Key_Down, PanelKeyMap::KeyCode::down, ""},
                                              {Qt::Key_Up, PanelKeyMap::KeyCode::up, ""}}};

} // namespace

// Modifiers are gathered first, then the key is tried as Backtab, as a named key, as a letter and
// as other printable ASCII; the first match wins. A key that fits none still returns its
// modifiers, with no characters and the default key code.
PanelKeyMap::Input panelKeyInput(int key, Qt::KeyboardModifiers modifiers)
{
    PanelKeyMap::Input input;
    int raw = 0;
    if (modifiers & Qt::ShiftModifier)
        raw |= PanelKeyMap::Modifiers::shift.rawValue;
    if (modifiers & Qt::MetaModifier)
        raw |= PanelKeyMap::Modifiers::control.rawValue;
    if (modifiers & Qt::AltModifier)
        raw |= PanelKeyMap::Modifiers::option.rawValue;
    if (modifiers & Qt::ControlModifier)
        raw |= PanelKeyMap::Modifiers::command.rawValue;
    input.modifiers = PanelKeyMap::Modifiers{raw};
    const bool shift = modifiers & Qt::ShiftModifier;

    // Qt reports Shift+Tab as a key of its own, which the table lacks. It becomes Tab with Shift
    // added here, so the result holds Shift even if the modifiers passed in did not.
    if (key == Qt::Key_Backtab) { // Shift+Tab
        input.keyCode = PanelKeyMap::KeyCode::tab;
        input.characters = "\t";
        input.modifiers = input.modifiers | PanelKeyMap::Modifiers::shift;
        return input;
    }
    for (const NamedKey& named : namedKeys) {
        if (key == named.qt) {
            input.keyCode = named.code;
            input.characters = std::string(named.characters);
            return input;
        }
    }
    // Qt has one code per letter whatever the case, so Shift alone picks it: Key_T is 19 past
    // Key_A and gives "t", or "T" with Shift. Caps Lock has no say.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char base = static_cast<char>('a' + (key - Qt::Key_A));
        input.characters = std::string(1, shift ? static_cast<char>(base - 'a' + 'A') : base);
    } else if (key >= 0x20 && key < 0x7f) {
        // In this range Qt's key code is the ASCII character itself, so Key_3 (0x33) gives "3".
        // Space lies in the range too but has already returned from the table with its key code.
        input.characters = std::string(1, static_cast<char>(key));
    }
    return input;
}

PanelKeyMap::Input panelKeyInput(const QKeyEvent& event)
{
    return panelKeyInput(event.key(), event.modifiers());
}

// Inverse of panelKeyInput for one key of the map. A key with a character is found by that
// character, and one whose character is 0 by its key code in the table.
QKeySequence panelKeySequence(const PanelKeyMap::Key& key)
{
    using Modifiers = PanelKeyMap::Modifiers;
    Qt::KeyboardModifiers modifiers;
    if (key.modifiers.contains(Modifiers::shift))
        modifiers |= Qt::ShiftModifier;
    if (key.modifiers.contains(Modifiers::control))
        modifiers |= Qt::MetaModifier;
    if (key.modifiers.contains(Modifiers::option))
        modifiers |= Qt::AltModifier;
    if (key.modifiers.contains(Modifiers::command))
        modifiers |= Qt::ControlModifier;
    int qtKey = 0;
    // Lower-case letters must be tested before the general ASCII range: Qt's letter codes are the
    // upper-case ones, so 't' (0x74) has to become Key_T (0x54).
    if (key.character >= 'a' && key.character <= 'z')
        qtKey = Qt::Key_A + (key.character - 'a');
    else if (key.character > 0x20 && key.character < 0x7f)
        qtKey = key.character; // Qt's codes of the other printable ASCII keys are the characters
    else if (key.character == 0) {
        for (const NamedKey& named : namedKeys) {
            if (named.code == key.keyCode)
                qtKey = named.qt;
        }
    }
    // Still 0 means that nothing matched; an empty sequence is returned rather than one made of
    // modifiers alone.
    if (qtKey == 0)
        return {};
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(qtKey)));
}

QString panelKeyText(const PanelKeyMap::Key& key)
{
    const QKeySequence sequence = panelKeySequence(key);
    if (sequence.isEmpty())
        return {};
    // Qt's names but for Super (its "Meta") and the arrows.
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // Meta is taken out before Qt writes the text, because Qt would name it "Meta"; the return
    // line puts "Super+" in front instead.
    QString text = QKeySequence(QKeyCombination(modifiers & ~Qt::MetaModifier, combination.key()))
                       .toString(QKeySequence::NativeText);
    constexpr std::array<std::pair<Qt::Key, char16_t>, 4> arrows{
        {{Qt::Key_Left, u'←'}, {Qt::Key_Right, u'→'}, {Qt::Key_Up, u'↑'}, {Qt::Key_Down, u'↓'}}};
    for (const auto& [arrow, glyph] : arrows) {
        if (combination.key() == arrow) {
            // The arrow's own name ends the text, so cutting its length leaves the modifiers:
            // "Alt+Left" loses the 4 characters of "Left" and becomes "Alt+←". The length comes
            // from Qt, as the native name may be translated.
            text.chop(QKeySequence(arrow).toString(QKeySequence::NativeText).size());
            text += QChar(glyph);
        }
    }
    return modifiers.testFlag(Qt::MetaModifier) ? QStringLiteral("Super+") + text : text;
}

QString withPanelKey(const QString& words, const PanelKeyMap::Command& command)
{
    const auto key = PanelKeyMap::shownKey(command);
    return key ? words + QStringLiteral(" (") + panelKeyText(*key) + QLatin1Char(')') : words;
}

QString withPanelKey(const QString& words, PanelKeyMap::Command::Kind kind)
{
    return withPanelKey(words, PanelKeyMap::Command::of(kind));
}

std::optional<PanelKeyMap::Input> debugKeyInput(std::string_view token)
{
    using KeyCode = PanelKeyMap::KeyCode;
    PanelKeyMap::Input input;
    // Handled before the split, which treats "-" as a separator and would find no pieces in it.
    if (token == "-") {
        input.characters = "-";
        return input;
    }
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    // Empty pieces are dropped, so "-a" reads as "a". The loop ends because begin moves past each
    // separator: "cmd-shift-t" yields pieces at 0, 4 and 10, then begin is 12, beyond the size of
    // 11.
    while (begin <= token.size()) {
        const std::size_t end = std::min(token.find('-', begin), token.size());
        if (end > begin)
            pieces.push_back(token.substr(begin, end - begin));
        begin = end + 1;
    }
    if (pieces.empty())
        return std::nullopt;
    PanelKeyMap::Modifiers modifiers;
    // Every piece but the last must be a modifier word, in any case and order; one unknown word
    // rejects the whole token.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        const std::string word = asciiLowered(pieces[i]);
        if (word == "cmd")
            modifiers = modifiers | PanelKeyMap::Modifiers::command;
        else if (word == "opt")
            modifiers = modifiers | PanelKeyMap::Modifiers::option;
        else if (word == "ctrl")
            modifiers = modifiers | PanelKeyMap::Modifiers::control;
        else if (word == "shift")
            modifiers = modifiers | PanelKeyMap::Modifiers::shift;
        else
            return std::nullopt;
    }
    const std::string_view key = pieces.back();
    const std::string name = asciiLowered(key);
    struct Named {
        std::string_view name;
        std::int64_t code;
        std::string_view characters;
    };
    // "delete" is the Backspace key, with the same code and character as in namedKeys. Forward
    // delete has no word here.
    static constexpr std::array<Named, 9> named{{{"tab", KeyCode::tab, "\t"},
                                                 {"left", KeyCode::left, ""},
                                                 {"right", KeyCode::right, ""},
                                                 {"up", KeyCode::up, ""},
                                                 {"down", KeyCode::down, ""},
                                                 {"space", KeyCode::space, " "},
                                                 {"return", KeyCode::returnKey, "\r"},
                                                 {"esc", KeyCode::escape, "\x1b"},
                                                 {"delete", KeyCode::deleteKey, "\x7f"}}};
    for (const auto& entry : named) {
        if (name == entry.name) {
            input.keyCode = entry.code;
            input.characters = std::string(entry.characters);
            input.modifiers = modifiers;
            return input;
        }
    }
    if (key.size() != 1)
        return std::nullopt;
    char c = key[0];
    // Only single characters get here, so an upper-case key name such as "ESC" has matched above
    // without gaining Shift.
    if (std::isupper(static_cast<unsigned char>(c)))
        modifiers = modifiers | PanelKeyMap::Modifiers::shift;
    // Keeps letter and modifier in step, as panelKeyInput does: "T" and "shift-t" both give the
    // character "T" with Shift.
    if (modifiers.contains(PanelKeyMap::Modifiers::shift))
        c = asciiUpper(c);
    input.characters = std::string(1, c);
    input.modifiers = modifiers;
    return input;
}

std::string debugResultText(const PanelKeyMap::Result& result)
{
    if (result.kind == PanelKeyMap::Result::Kind::unhandled)
        return "unhandled";
    if (result.kind == PanelKeyMap::Result::Kind::consumed)
        return "consumed";
    // Only a command is left now, so result.command is read just for that kind of result.
    std::string text(PanelKeyMap::name(result.command.kind));
    if (PanelKeyMap::Command::hasAmount(result.command.kind))
        text += "(" + std::to_string(result.command.amount) + ")";
    return text;
}

} // namespace vantrel
