#pragma once

// The global shortcut that shows or hides the panel from any application: an
// X11 key grab on the root window of the stored "togglePanel" shortcut, in
// every combination of Caps Lock and Num Lock, grabbed again when the setting
// changes. A shortcut another program holds already (in any of those
// combinations) is not grabbed at all: that is logged once and the rest of
// the application works on. Without X11 (a Wayland session without
// XWayland) there are no grabs: one log line says so.
//
// The settings file keeps the shortcut as a key code and modifier mask of the
// settings format (ToggleShortcut); `x11Keysym` and `x11Modifiers` map them to
// X11 keys: Command is Control, Option is Alt (Mod1), Control is Super (Mod4).
//
// Main thread only.

#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Vantrel/Shell/ToggleShortcut.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class GlobalShortcut : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr std::uint16_t shiftMask = 1;   // ShiftMask
    static constexpr std::uint16_t lockMask = 2;    // LockMask (Caps Lock)
    static constexpr std::uint16_t controlMask = 4; // ControlMask
    static constexpr std::uint16_t mod1Mask = 8;    // Alt
    static constexpr std::uint16_t mod4Mask = 64;   // Super

    // The X11 keysym of a key code of the settings format; none for an unknown code.
    static std::optional<std::uint32_t> x11Keysym(int keyCode);
    // The X11 modifier mask of a modifier mask of the settings format.
    static std::uint16_t x11Modifiers(int modifiers);
    // The four masks to grab: the modifiers alone and with Caps Lock, Num Lock and both.
    static std::vector<std::uint16_t> lockCombinations(std::uint16_t modifiers, std::uint16_t numLockMask);

    GlobalShortcut(SettingsStore& settings, std::function<void()> onActivated, QObject* parent = nullptr);
    ~GlobalShortcut() override;

    // Grabs the stored shortcut and follows the setting. False without X11.
    bool start();
    bool isGrabbed() const { return !grabbedKeycodes_.empty(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void grab();
    void ungrab();

    SettingsStore& settings_;
    std::function<void()> onActivated_;
    SettingsStore::Subscription subscription_;
    void* connection_ = nullptr; // xcb_connection_t*, owned by Qt
    std::uint32_t root_ = 0;
    std::uint16_t numLockMask_ = 0;
    std::uint16_t modifiers_ = 0;
    std::vector<std::uint8_t> grabbedKeycodes_;
    std::set<std::string> reportedConflicts_;
    bool started_ = false;
    LifetimeGuard guard_;
};

} // namespace vantrel
