/*
 * Types a script of keys into the application's own windows during a debug run. fromEnvironment
 * reads the script from VANTREL_TYPE, and parse turns it into a list of units, each a key or a
 * pause. The first panelDidShow starts the typing; post() then sends one unit and schedules itself
 * for the next until the list ends. Delayed calls are wrapped by the lifetime guard, since the
 * object may be gone when they fall due.
 */
#include "Vantrel/Integration/DebugTyping.h"

#include "Platform/Log.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cctype>

namespace vantrel {

namespace {

// A key written by name in a script token: the lowercase word, the Qt key, and the text the key
// event carries, which is empty for the arrows.
struct NamedKey {
    const char* word;
    int key;
    const char* text;
};

constexpr NamedKey namedKeys[] = {
    {"return", Qt::Key_Return, "\r"},
    {"tab", Qt::Key_Tab, "\t"},
    {"esc", Qt::Key_Escape, "\x1b"},
    {"escape", Qt::Key_Escape, "\x1b"},
    {"delete", Qt::Key_Backspace, "\x7f"},
    {"space", Qt::Key_Space, " "},
    {"left", Qt::Key_Left, ""},
    {"right", Qt::Key_Right, ""},
    {"down", Qt::Key_Down, ""},
    {"up", Qt::Key_Up, ""},
};

DebugTyping::Unit typed(const QString& text)
{
    int key = 0;
    if (text.size() == 1) {
        // Qt's key codes for ASCII letters are the capitals' codes, so "a" gets key 65 and keeps
        // its text "a". Characters beyond ASCII keep key 0 and are carried by their text alone.
        const QChar c = text.front().toUpper();
        if (c.unicode() < 0x80)
            key = c.unicode();
    }
    return DebugTyping::Unit{DebugTyping::Unit::Type::character, text, key, Qt::NoModifier};
}

std::string describe(const DebugTyping::Unit& unit)
{
    if (unit.key == Qt::Key_Return)
        return "return";
    if (unit.key == Qt::Key_Tab)
        return "tab";
    if (unit.key == Qt::Key_Escape)
        return "escape";
    return "'" + unit.text.toStdString() + "'";
}

} // namespace

std::unique_ptr<DebugTyping> DebugTyping::fromEnvironment(const std::map<std::string, std::string>& environment,
                                                          bool isDebugRun, Executor& main)
{
    if (!isDebugRun)
        return nullptr;
    auto it = environment.find("VANTREL_TYPE");
    if (it == environment.end() || it->second.empty())
        return nullptr;
    return std::make_unique<DebugTyping>(parse(it->second), main);
}

DebugTyping::DebugTyping(std::vector<Unit> units, Executor& main) : units_(std::move(units)), main_(main) {}

DebugTyping::~DebugTyping() = default;

// Reads the inside of a <...> token as modifiers followed by one key, joined by dashes:
// "cmd-shift-z" gives the Z key with text "z" and two modifiers. Returns none when a modifier or
// the key is not known.
std::optional<DebugTyping::Unit> DebugTyping::keyEquivalent(const std::string& token)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= token.size()) {
        auto dash = token.find('-', start);
        if (dash == std::string::npos)
            dash = token.size();
        // Empty pieces are dropped, so "cmd--a" reads as "cmd-a", and a token of dashes alone has
        // no key.
        if (dash > start)
            pieces.push_back(token.substr(start, dash - start));
        start = dash + 1;
    }
    if (pieces.empty())
        return std::nullopt;
    Qt::KeyboardModifiers modifiers;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        // cmd maps to Qt's Control modifier and ctrl to its Meta modifier, the pairing Qt uses on
        // macOS.
        if (pieces[i] == "cmd")
            modifiers |= Qt::ControlModifier;
        else if (pieces[i] == "shift")
            modifiers |= Qt::ShiftModifier;
        else if (pieces[i] == "opt")
            modifiers |= Qt::AltModifier;
        else if (pieces[i] == "ctrl")
            modifiers |= Qt::MetaModifier;
        else
            return std::nullopt;
    }
    const std::string& key = pieces.back();
    for (const auto& named : namedKeys)
        if (key == named.word)
            return Unit{Unit::Type::character, QString::fromLatin1(named.text), named.key, modifiers};
    const QString text = QString::fromStdString(key);
    // A character outside the basic plane takes two UTF-16 units, so a surrogate pair also counts
    // as one key.
    if (text.size() == 1 || (text.size() == 2 && text.front().isHighSurrogate())) {
        Unit unit = typed(text);
        unit.modifiers = modifiers;
        return unit;
    }
    return std::nullopt;
}

std::vector<DebugTyping::Unit> DebugTyping::parse(const std::string& script)
{
    std::vector<Unit> units;
    const QString text = QString::fromStdString(script);
    qsizetype i = 0;
    // Adds the character at this index and returns how many UTF-16 units it took, so the caller
    // can step past a surrogate pair whole.
    auto addCharacter = [&](qsizetype at) {
        qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        units.push_back(typed(text.mid(at, length)));
        return length;
    };
    // Runs until there is one unit more than the maximum, which lets the check after the loop tell
    // a script that was cut from one that just fits.
    while (i < text.size() && units.size() <= maximumUnits) {
        const QChar c = text.at(i);
        if (c == '\\' && i + 1 < text.size()) {
            const QChar n = text.at(i + 1);
            if (n == 'n')
                units.push_back(Unit{Unit::Type::character, "\r", Qt::Key_Return, Qt::NoModifier});
            else if (n == 't')
                units.push_back(Unit{Unit::Type::character, "\t", Qt::Key_Tab, Qt::NoModifier});
            else if (n == 'e')
                units.push_back(Unit{Unit::Type::character, "\x1b", Qt::Key_Escape, Qt::NoModifier});
            else {
                // Any other escaped character is typed as it is, so "\<" gives "<" instead of
                // opening a token. The 1 steps over the backslash.
                i += 1 + addCharacter(i + 1);
                continue;
            }
            i += 2;
            continue;
        }
        if (c == '<') {
            const qsizetype close = text.indexOf('>', i + 1);
            // Without a closing bracket the "<" is typed like any other character.
            if (close >= 0) {
                // Lowercased, so <Return> works like <return>, and <cmd-A> sends the text "a";
                // shift has to be written out.
                const std::string token = text.mid(i + 1, close - i - 1).toLower().toStdString();
                if (token == "pause") {
                    units.push_back(Unit{Unit::Type::pause, {}, 0, Qt::NoModifier});
                } else if (auto unit = keyEquivalent(token)) {
                    units.push_back(*unit);
                } else {
                    // An unknown token is skipped whole and the rest of the script still runs.
                    Log::debug([&] { return "debug typing: unknown token <" + token + ">"; });
                }
                i = close + 1;
                continue;
            }
        }
        i += addCharacter(i);
    }
    if (units.size() > maximumUnits) {
        units.resize(maximumUnits);
        Log::debug([] { return std::string("debug typing: script cut at 4096 keys"); });
    }
    return units;
}

void DebugTyping::panelDidShow()
{
    // Typing starts once per object; showing the panel again does not repeat it.
    if (started_)
        return;
    started_ = true;
    Log::debug([&] { return "debug typing: " + std::to_string(units_.size()) + " keys in 1.0 s"; });
    main_.postAfter(1.0, guard_.wrap([this] { post(0); }));
}

void DebugTyping::post(std::size_t next)
{
    if (next >= units_.size()) {
        Log::debug([] { return std::string("debug typing: done"); });
        return;
    }
    const Unit& unit = units_[next];
    // Holds the index of the next unit, not the unit, and is used by both the pause and the key
    // path.
    auto then = guard_.wrap([this, next] { post(next + 1); });
    if (unit.type == Unit::Type::pause) {
        main_.postAfter(0.5, then);
        return;
    }
    // Without an active window nothing has the keyboard focus, so the panel is asked to take it
    // before a target is chosen.
    if (!QApplication::activeWindow() && panelWindow) {
        if (QWidget* panel = panelWindow()) {
            Log::debug([] { return std::string("debug typing: no key window, making the panel key again"); });
            panel->activateWindow();
            panel->raise();
        }
    }
    // The focused widget comes first, then the active window, then the panel, which may not have
    // become active yet.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target && panelWindow)
        target = panelWindow();
    const qulonglong window = target ? static_cast<qulonglong>(target->window()->internalWinId()) : 0;
    Log::debug([&] {
        return "debug typing: " + describe(unit) + " modifiers " +
               std::to_string(static_cast<unsigned>(unit.modifiers.toInt())) + " to window " + std::to_string(window);
    });
    // Qt's event queue takes ownership of posted events, so they are not deleted here. With no
    // target the key is dropped, but the script goes on.
    if (target) {
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, unit.key, unit.modifiers, unit.text));
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, unit.key, unit.modifiers, unit.text));
    }
    // The events above are only queued; the delay returns to the event loop before the next key
    // picks its target, so a focus change made by this key can count.
    main_.postAfter(0.06, then);
}

} // namespace vantrel
