/*
 * Grabs the configured shortcut on the X11 root window and runs a callback when it is pressed.
 * start() finds the connection, installs the event filter, makes the first grab and watches the
 * setting, whose changes lead to a new grab. grab() records the keycodes, modifiers_ and
 * numLockMask_; ungrab() and nativeEventFilter() rely on these describing the latest grab. On a
 * platform other than xcb start() returns false and nothing is installed.
 */
#include "Vantrel/Integration/GlobalShortcut.h"

#include "Platform/Log.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace vantrel {

namespace {

constexpr std::uint32_t numLockKeysym = 0xff7f;

xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

} // namespace

// Goes by the key's name, not its code. One-character names use the character code as keysym, with
// letters in lower case: "A" gives the code of 'a', 0x61. Names it does not know give nullopt, and
// grab() then leaves the shortcut ungrabbed.
std::optional<std::uint32_t> GlobalShortcut::x11Keysym(int keyCode)
{
    const auto name = ToggleShortcut::keyName(keyCode);
    if (!name)
        return std::nullopt;
    const std::string& n = *name;
    if (n.size() == 1) {
        const char c = n[0];
        if (c >= 'A' && c <= 'Z')
            return static_cast<std::uint32_t>(c - 'A' + 'a');
        return static_cast<std::uint32_t>(static_cast<unsigned char>(c));
    }
    // The function keys are numbered in a row from F1: "F5" gives 0xffbe + 4 = 0xffc2. The digit
    // test keeps out other names that begin with F.
    if (n.size() >= 2 && n[0] == 'F' && n[1] >= '0' && n[1] <= '9')
        return 0xffbeu + static_cast<std::uint32_t>(std::atoi(n.c_str() + 1) - 1);
    if (n.starts_with("Num+")) {
        // For a bare "Num+" this reads the string's terminating null, which is allowed and ends in
        // the default case. "Num+7" gives 0xffb0 + 7 = 0xffb7.
        const char c = n[4];
        if (c >= '0' && c <= '9')
            return 0xffb0u + static_cast<std::uint32_t>(c - '0');
        switch (c) {
        case '.':
            return 0xffaeu;
        case '*':
            return 0xffaau;
        case '+':
            return 0xffabu;
        case '-':
            return 0xffadu;
        case '/':
            return 0xffafu;
        case '=':
            return 0xffbdu;
        default:
            return std::nullopt;
        }
    }
    static const std::pair<const char*, std::uint32_t> named[] = {
        {"Return", 0xff0d}, {"Tab", 0xff09},   {"Space", 0x20},    {"Backspace", 0xff08}, {"Esc", 0xff1b},
        {"Clear", 0xff0b},  {"Enter", 0xff8d}, {"Help", 0xff6a},   {"Home", 0xff50},      {"PgUp", 0xff55},
        {"Del", 0xffff},    {"End", 0xff57},   {"PgDown", 0xff56}, {"Left", 0xff51},      {"Right", 0xff53},
        {"Down", 0xff54},   {"Up", 0xff52},
    };
    for (const auto& [text, sym] : named) {
        if (n == text)
            return sym;
    }
    return std::nullopt;
}

// The shortcut's command becomes X11 Control, while its control becomes Mod4, so the two must not
// be mixed up when changing this.
std::uint16_t GlobalShortcut::x11Modifiers(int modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & ToggleShortcut::commandMask)
        mask |= controlMask;
    if (modifiers & ToggleShortcut::shiftMask)
        mask |= shiftMask;
    if (modifiers & ToggleShortcut::optionMask)
        mask |= mod1Mask;
    if (modifiers & ToggleShortcut::controlMask)
        mask |= mod4Mask;
    return mask;
}

// X11 matches the modifiers of a grab exactly, so one grabbed without the lock bits would fail
// while Caps Lock or Num Lock is on. With modifiers 4, Caps Lock 2 and Num Lock 16 the masks are
// 4, 6, 20 and 22. A Num Lock mask of 0 only repeats the first two.
std::vector<std::uint16_t> GlobalShortcut::lockCombinations(std::uint16_t modifiers, std::uint16_t numLockMask)
{
    return {modifiers, static_cast<std::uint16_t>(modifiers | lockMask),
            static_cast<std::uint16_t>(modifiers | numLockMask),
            static_cast<std::uint16_t>(modifiers | lockMask | numLockMask)};
}

GlobalShortcut::GlobalShortcut(SettingsStore& settings, std::function<void()> onActivated, QObject* parent)
    : QObject(parent), settings_(settings), onActivated_(std::move(onActivated))
{}

GlobalShortcut::~GlobalShortcut()
{
    // Goes first, so that no settings change comes in while the keys are being released.
    subscription_.reset();
    if (started_) {
        ungrab();
        qApp->removeNativeEventFilter(this);
    }
}

bool GlobalShortcut::start()
{
    if (started_)
        return true;
    auto* connection = x11Connection();
    if (!connection) {
        Log::write("global shortcut: this session has no X11 key grabs (Wayland without XWayland); use the tray "
                   "item to show the panel");
        return false;
    }
    connection_ = connection;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return false;
    // A grab on the root window works whichever window has the focus.
    root_ = screens.data->root;
    started_ = true;
    qApp->installNativeEventFilter(this);
    // start() returns true even if nothing could be grabbed here; a later change of the setting
    // tries again.
    grab();
    subscription_ = settings_.observe([regrab = guard_.wrap([this] { grab(); })](SettingsChange change) {
        for (const auto& key : change.keys) {
            if (key == ToggleShortcut::settingsKey) {
                // Queued, so the new grab runs from the event loop after the settings store has
                // finished notifying. The return below keeps it to one grab per change.
                QMetaObject::invokeMethod(qApp, regrab, Qt::QueuedConnection);
                return;
            }
        }
    });
    return true;
}

void GlobalShortcut::ungrab()
{
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    if (!connection)
        return;
    for (const auto keycode : grabbedKeycodes_) {
        // The masks must be the ones the keys were grabbed with, so this has to run before grab()
        // replaces modifiers_ and numLockMask_.
        for (const auto mask : lockCombinations(modifiers_, numLockMask_))
            xcb_ungrab_key(connection, keycode, root_, mask);
    }
    xcb_flush(connection);
    grabbedKeycodes_.clear();
}

void GlobalShortcut::grab()
{
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    if (!connection)
        return;
    // Comes before every early return below, so a cleared or unmappable shortcut also releases the
    // old keys.
    ungrab();
    const auto shortcut = ToggleShortcut::current(settings_);
    if (!shortcut)
        return; // cleared by the user
    const auto keysym = x11Keysym(shortcut->keyCode);
    if (!keysym) {
        Log::debug([&] { return "global shortcut: no X11 key for " + ToggleShortcut::displayText(*shortcut); });
        return;
    }
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(connection));
    if (!symbols)
        return;
    // The modifier that Num Lock sets on this keyboard.
    numLockMask_ = 0;
    // The keycode list ends with XCB_NO_SYMBOL and has to be released with free(). If no key
    // carries Num Lock the pointer is null and the mask stays 0.
    if (std::unique_ptr<xcb_keycode_t, decltype(&std::free)> numLock{
            xcb_key_symbols_get_keycode(symbols.get(), numLockKeysym), &std::free}) {
        const auto cookie = xcb_get_modifier_mapping(connection);
        if (std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply{
                xcb_get_modifier_mapping_reply(connection, cookie, nullptr), &std::free}) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
            const int perModifier = reply->keycodes_per_modifier;
            // The mapping has eight rows of perModifier keycodes, where 0 marks an unused place.
            // With 4 per row, a match in codes[16] to codes[19] belongs to row 4 and gives the
            // mask 1 << 4 = 16.
            for (int modifier = 0; modifier < 8 && numLockMask_ == 0; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t code = codes[modifier * perModifier + i];
                    for (const xcb_keycode_t* k = numLock.get(); code != 0 && *k != XCB_NO_SYMBOL; ++k) {
                        if (*k == code)
                            numLockMask_ = static_cast<std::uint16_t>(1u << modifier);
                    }
                }
            }
        }
    }
    modifiers_ = x11Modifiers(shortcut->modifiers);
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes{xcb_key_symbols_get_keycode(symbols.get(), *keysym),
                                                                  &std::free};
    if (!keycodes)
        return;
    bool conflict = false;
    // Several keys may carry the same keysym, and each of them is grabbed.
    for (const xcb_keycode_t* k = keycodes.get(); *k != XCB_NO_SYMBOL; ++k) {
        for (const auto mask : lockCombinations(modifiers_, numLockMask_)) {
            const auto cookie =
                xcb_grab_key_checked(connection, 1, root_, mask, *k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Waits for the server's answer to this one request; a refused grab shows up here as
            // an error.
            if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error{xcb_request_check(connection, cookie),
                                                                                 &std::free}) {
                conflict = true;
            }
        }
        // Recorded even after a refusal, because ungrab() goes by this list to release the
        // combinations that did succeed. Ungrabbing a refused one is harmless, as X11 releases
        // only the client's own grabs.
        grabbedKeycodes_.push_back(*k);
    }
    const std::string text = ToggleShortcut::displayText(*shortcut);
    if (conflict) {
        // Another program holds the shortcut, or some of its Caps Lock and
        // Num Lock combinations: the combinations taken here are let go, so
        // the shortcut does not work only with some lock keys on.
        ungrab();
        // insert() reports true only the first time, so each shortcut text is logged once as
        // taken.
        if (reportedConflicts_.insert(text).second)
            Log::write("global shortcut: " + text +
                       " is already taken by another program; the panel opens from the "
                       "tray item");
        return;
    }
    xcb_flush(connection);
    Log::debug([&] { return "global shortcut: grabbed " + text; });
}

bool GlobalShortcut::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || grabbedKeycodes_.empty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by a client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    // Drops the lock bits that lockCombinations() added: state 22 with Caps Lock 2 and Num Lock 16
    // becomes 4, which matches modifiers_ 4.
    const auto relevant = static_cast<std::uint16_t>(press->state & ~(lockMask | numLockMask_));
    if (relevant != modifiers_)
        return false;
    for (const auto keycode : grabbedKeycodes_) {
        if (keycode == press->detail) {
            if (onActivated_)
                onActivated_();
            // Returning true keeps Qt from handling the key press any further.
            return true;
        }
    }
    return false;
}

} // namespace vantrel
