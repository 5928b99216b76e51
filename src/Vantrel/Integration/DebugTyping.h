#pragma once

// Scripted typing of a debug run: VANTREL_TYPE holds a short key script, and
// the first time the panel shows, the script is replayed as key presses sent
// to the focused widget of this process (never to another application), one
// key every 0.06 s, a pause token waiting 0.5 s.
//
// Script: text types itself; \n, \t and \e are Return, Tab and Escape; a
// backslash before any other character types that character; <pause>; and
// key tokens such as <cmd-shift-left>, whose modifiers map as elsewhere on
// this desktop: cmd = Ctrl, opt = Alt, ctrl = Super, shift = Shift. Named
// keys: return, tab, esc, escape, delete, space, left, right, down, up. A
// token naming no key is dropped with a log line. A script longer than 4,096
// units is cut there, with one log line.
//
// Main thread only.

#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"

#include <QString>
#include <Qt>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vantrel {

class DebugTyping {
public:
    struct Unit {
        enum class Type { character, pause };
        Type type = Type::character;
        QString text;
        int key = 0; // Qt::Key
        Qt::KeyboardModifiers modifiers;
        friend bool operator==(const Unit&, const Unit&) = default;
    };

    static constexpr std::size_t maximumUnits = 4096;

    // None unless this is a debug run and VANTREL_TYPE is set and not empty.
    static std::unique_ptr<DebugTyping> fromEnvironment(const std::map<std::string, std::string>& environment,
                                                        bool isDebugRun, Executor& main);

    DebugTyping(std::vector<Unit> units, Executor& main);
    ~DebugTyping();
    DebugTyping(const DebugTyping&) = delete;
    DebugTyping& operator=(const DebugTyping&) = delete;

    static std::vector<Unit> parse(const std::string& script);
    static std::optional<Unit> keyEquivalent(const std::string& token);

    const std::vector<Unit>& units() const { return units_; }
    bool started() const { return started_; }
    // Call at every panel show: the first starts the replay 1.0 s later.
    void panelDidShow();
    // The window to make active when no window of ours is (the panel).
    std::function<QWidget*()> panelWindow;

private:
    void post(std::size_t next);
    std::vector<Unit> units_;
    Executor& main_;
    bool started_ = false;
    LifetimeGuard guard_;
};

} // namespace vantrel
