#pragma once

// A hand on the session's X server: pointer moves, button presses and key
// strokes through the XTEST extension (the server treats them as coming
// from the real devices, grabs and focus included), and what the server
// knows of the application's windows: where each visible one is, what kind
// it is, and whether its event loop answers (_NET_WM_PING, which Qt answers
// on the main thread when it reaches the message).
//
// One connection, used from one thread. Every request is sent at once
// (flushed); sync() waits until the server has handled them.

#include "EndToEnd/DesktopSession.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::e2e {

// The window manager's frame around a client window, in pixels per side.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// A visible top-level window of the application.
struct AppWindow {
    xcb_window_t id = 0;
    Frame frame;
    // Popups, menus and tooltips bypass the window manager.
    bool overrideRedirect = false;
    // The last part of its _NET_WM_WINDOW_TYPE ("NORMAL", "POPUP_MENU",
    // "TOOLTIP"); empty when it has none.
    std::string type;
    std::string title;
    // The last parts of its _NET_WM_STATE ("SKIP_TASKBAR", "ABOVE").
    std::vector<std::string> states;
};

class XTestInput {
public:
    explicit XTestInput(const std::string& display)
    {
        int screenNumber = 0;
        connection_ = xcb_connect(display.c_str(), &screenNumber);
        if (xcb_connection_has_error(connection_))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        root_ = screens.data->root;
        xcb_test_get_version_reply_t* version =
            xcb_test_get_version_reply(connection_, xcb_test_get_version(connection_, 2, 2), nullptr);
        hasXTest_ = version != nullptr;
        free(version);
        symbols_ = xcb_key_symbols_alloc(connection_);
        // Replies to _NET_WM_PING go to the root window (Qt sends them for
        // structure, not substructure, notification).
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~XTestInput()
    {
        if (symbols_)
            xcb_key_symbols_free(symbols_);
        if (connection_)
            xcb_disconnect(connection_);
    }
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool usable() const { return connection_ && !xcb_connection_has_error(connection_) && hasXTest_ && symbols_; }

    void move(int x, int y)
    {
        fake(XCB_MOTION_NOTIFY, 0, x, y);
        xcb_flush(connection_);
    }

    // Button 1 left, 2 middle, 3 right, 4 and 5 the wheel's steps.
    void button(int number, bool down)
    {
        fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(number));
        xcb_flush(connection_);
    }

    void click(int number, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            fake(XCB_BUTTON_PRESS, static_cast<uint8_t>(number));
            fake(XCB_BUTTON_RELEASE, static_cast<uint8_t>(number));
        }
        xcb_flush(connection_);
    }

    void clickAt(int x, int y, int number = 1)
    {
        move(x, y);
        sync();
        click(number);
        sync();
    }

    // A chord as xdotool writes it: modifiers and a key joined by "+"
    // ("ctrl+shift+t", "Escape", "alt+Left", "J"); false for a name it
    // does not know.
    bool key(const std::string& chord)
    {
        std::vector<uint8_t> codes;
        std::size_t begin = 0;
        while (begin <= chord.size()) {
            std::size_t end = chord.find('+', begin);
            // A lone "+" is the key itself.
            if (end == begin && begin + 1 == chord.size())
                end = std::string::npos;
            const std::string part = chord.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            const auto sym = keysym(part);
            if (!sym)
                return false;
            bool shifted = false;
            const auto code = keycode(*sym, shifted);
            if (!code)
                return false;
            if (shifted)
                codes.push_back(*keycode(0xffe1, shifted));
            codes.push_back(*code);
            if (end == std::string::npos)
                break;
            begin = end + 1;
        }
        // A keyboard's pace between the strokes of a chord (as xdotool's):
        // toolkits read the modifiers' state from the server's notices.
        for (const uint8_t code : codes) {
            fake(XCB_KEY_PRESS, code);
            pause();
        }
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            fake(XCB_KEY_RELEASE, *code);
        xcb_flush(connection_);
        return true;
    }

    // Holds a chord ("super+shift+k": modifiers and one key) as another
    // program's global shortcut does: a key grab on the root window, until
    // this connection closes. False when the server refused it.
    bool grabKey(const std::string& chord)
    {
        static const std::map<std::string, uint16_t> masks = {{"shift", XCB_MOD_MASK_SHIFT},
                                                              {"ctrl", XCB_MOD_MASK_CONTROL},
                                                              {"alt", XCB_MOD_MASK_1},
                                                              {"super", XCB_MOD_MASK_4}};
        uint16_t modifiers = 0;
        std::size_t begin = 0;
        for (std::size_t end; (end = chord.find('+', begin)) != std::string::npos; begin = end + 1) {
            const auto mask = masks.find(chord.substr(begin, end - begin));
            if (mask == masks.end())
                return false;
            modifiers |= mask->second;
        }
        const auto sym = keysym(chord.substr(begin));
        bool shifted = false;
        const auto code = sym ? keycode(*sym, shifted) : std::nullopt;
        if (!code)
            return false;
        xcb_generic_error_t* error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, *code,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(error);
        return error == nullptr;
    }

    // Types printable ASCII text (other characters are skipped).
    void type(const std::string& text)
    {
        for (const char c : text) {
            if (c < 0x20 || c > 0x7e)
                continue;
            bool shifted = false;
            const auto code = keycode(static_cast<xcb_keysym_t>(c), shifted);
            if (!code)
                continue;
            bool ignored = false;
            const uint8_t shift = *keycode(0xffe1, ignored);
            if (shifted) {
                fake(XCB_KEY_PRESS, shift);
                pause();
            }
            fake(XCB_KEY_PRESS, *code);
            fake(XCB_KEY_RELEASE, *code);
            if (shifted)
                fake(XCB_KEY_RELEASE, shift);
        }
        xcb_flush(connection_);
    }

    // Waits until the server has handled every request sent so far.
    void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    // While held, the server serves this connection alone: input faked here
    // is delivered as the windows stand, and no other program's request (a
    // window closing, say) comes between the strokes. Events still reach
    // the other programs.
    void holdServer()
    {
        xcb_grab_server(connection_);
        sync();
    }
    void releaseServer()
    {
        xcb_ungrab_server(connection_);
        sync();
    }

    // The window that has the keyboard.
    xcb_window_t focus()
    {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t window = reply ? reply->focus : xcb_window_t{XCB_NONE};
        free(reply);
        return window;
    }

    // The process's visible top-level windows, bottom to top.
    std::vector<AppWindow> windows(pid_t pid)
    {
        std::vector<AppWindow> found;
        for (const xcb_window_t top : children(root_)) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, top), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            const bool bypass = attributes && attributes->override_redirect;
            free(attributes);
            if (!viewable)
                continue;
            // A managed window sits inside the window manager's frame.
            std::optional<xcb_window_t> client;
            if (cardinal(top, "_NET_WM_PID") == static_cast<uint32_t>(pid)) {
                client = top;
            } else {
                for (const xcb_window_t inner : children(top))
                    if (cardinal(inner, "_NET_WM_PID") == static_cast<uint32_t>(pid))
                        client = inner;
            }
            if (!client)
                continue;
            AppWindow window;
            window.id = *client;
            window.overrideRedirect = bypass;
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, *client), nullptr);
            xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
                connection_, xcb_translate_coordinates(connection_, *client, root_, 0, 0), nullptr);
            if (geometry && place)
                window.frame = Frame{place->dst_x, place->dst_y, geometry->width, geometry->height};
            free(geometry);
            free(place);
            window.type = windowType(*client);
            window.title = text(*client, "_NET_WM_NAME");
            window.states = states(*client);
            found.push_back(std::move(window));
        }
        return found;
    }

    // The frame the window manager put around a client (_NET_FRAME_EXTENTS);
    // none before it set one.
    std::optional<FrameExtents> frameExtents(xcb_window_t window)
    {
        const auto values = cardinals(window, "_NET_FRAME_EXTENTS", 4);
        if (values.size() != 4)
            return std::nullopt;
        return FrameExtents{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                            static_cast<int>(values[3])};
    }

    // The whole window, frame and title bar included: the client's place
    // grown by its frame extents.
    static Frame outerFrame(const Frame& client, const FrameExtents& extents)
    {
        return Frame{client.x - extents.left, client.y - extents.top, client.width + extents.left + extents.right,
                     client.height + extents.top + extents.bottom};
    }

    // The desktop's work area (_NET_WORKAREA of the first desktop): the
    // screen less the docks' struts; none when the window manager set none.
    std::optional<Frame> workArea()
    {
        const auto values = cardinals(root_, "_NET_WORKAREA", 4);
        if (values.size() != 4)
            return std::nullopt;
        return Frame{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                     static_cast<int>(values[3])};
    }

    // Asks the window manager to move the window's frame to x, y, as a
    // pager or a taskbar does (_NET_MOVERESIZE_WINDOW, north-west gravity).
    void moveFrame(xcb_window_t window, int x, int y)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_MOVERESIZE_WINDOW");
        // North-west gravity, x and y given, from a pager.
        message.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (1u << 8) | (1u << 9) | (2u << 12);
        message.data.data32[1] = static_cast<uint32_t>(x);
        message.data.data32[2] = static_cast<uint32_t>(y);
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    // Asks the window to close, as its title bar's close button does.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    // Sends _NET_WM_PING to one of the application's windows and waits for
    // the answer; the milliseconds it took, or none after `limit`.
    std::optional<long> ping(xcb_window_t window, std::chrono::milliseconds limit)
    {
        const uint32_t token = ++pings_;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("_NET_WM_PING");
        message.data.data32[1] = token;
        message.data.data32[2] = window;
        const auto sent = Clock::now();
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
        const auto deadline = sent + limit;
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                bool answered = false;
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* reply = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    answered = reply->data.data32[0] == atom("_NET_WM_PING") && reply->data.data32[1] == token;
                }
                free(event);
                if (answered)
                    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
            }
            if (xcb_connection_has_error(connection_))
                return std::nullopt;
            pollfd poller{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&poller, 1, 20);
        }
        return std::nullopt;
    }

    // The workspace the user is on (_NET_CURRENT_DESKTOP); none without one.
    std::optional<uint32_t> currentDesktop() { return cardinal(root_, "_NET_CURRENT_DESKTOP"); }

    // The workspace a client is on (_NET_WM_DESKTOP; 0xFFFFFFFF: all of them).
    std::optional<uint32_t> desktopOf(xcb_window_t window) { return cardinal(window, "_NET_WM_DESKTOP"); }

    // Takes the user to another workspace, as a pager does.
    void switchDesktop(uint32_t desktop)
    {
        rootMessage(root_, "_NET_CURRENT_DESKTOP", {desktop, XCB_CURRENT_TIME, 0, 0, 0});
    }

    // Asks the window manager to minimise the client, as a taskbar does
    // (WM_CHANGE_STATE to IconicState).
    void iconify(xcb_window_t window) { rootMessage(window, "WM_CHANGE_STATE", {3, 0, 0, 0, 0}); }

    // The client's WM_STATE: 1 normal, 3 iconic; none when withdrawn.
    std::optional<uint32_t> wmState(xcb_window_t window)
    {
        const xcb_atom_t state = atom("WM_STATE");
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, state, state, 0, 1), nullptr);
        std::optional<uint32_t> value;
        if (reply && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        free(reply);
        return value;
    }

    // The first `count` 32-bit values of a property of the type (any type by default).
    std::vector<uint32_t> values32(xcb_window_t window, const std::string& name, uint32_t count,
                                   xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(name), type, 0, count), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(first, first + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }

    // The last parts of the atoms an atom-list property holds, with the
    // prefix taken off ("_NET_WM_ACTION_" for _NET_WM_ALLOWED_ACTIONS).
    std::vector<std::string> atomNames(xcb_window_t window, const std::string& property, const std::string& prefix)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_ATOM_ATOM, 0, 64), nullptr);
        std::vector<std::string> names;
        if (reply && reply->format == 32) {
            const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
                xcb_get_atom_name_reply_t* named =
                    xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, first[i]), nullptr);
                if (named) {
                    std::string name(xcb_get_atom_name_name(named),
                                     static_cast<std::size_t>(xcb_get_atom_name_name_length(named)));
                    if (name.rfind(prefix, 0) == 0)
                        name.erase(0, prefix.size());
                    names.push_back(std::move(name));
                }
                free(named);
            }
        }
        free(reply);
        return names;
    }

    // The clients the window manager stacks, bottom to top
    // (_NET_CLIENT_LIST_STACKING).
    std::vector<xcb_window_t> stacking()
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024),
            nullptr);
        std::vector<xcb_window_t> clients;
        if (reply && reply->format == 32) {
            const auto* first = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            clients.assign(first, first + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return clients;
    }

    // The client on top of every other one but the docks (panels stay
    // above windows); none without a stacking list.
    std::optional<xcb_window_t> topmostClient()
    {
        const std::vector<xcb_window_t> clients = stacking();
        for (auto at = clients.rbegin(); at != clients.rend(); ++at)
            if (windowType(*at) != "DOCK")
                return *at;
        return std::nullopt;
    }

private:
    // A client message to the window manager about `window`, sent to the root.
    void rootMessage(xcb_window_t window, const std::string& type, std::array<uint32_t, 5> data)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom(type);
        for (std::size_t i = 0; i < data.size(); ++i)
            message.data.data32[i] = data[i];
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    void pause()
    {
        xcb_flush(connection_);
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }

    void fake(uint8_t type, uint8_t detail, int x = 0, int y = 0)
    {
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    }

    static std::optional<xcb_keysym_t> keysym(const std::string& name)
    {
        static const std::map<std::string, xcb_keysym_t> named = {
            {"shift", 0xffe1},     {"ctrl", 0xffe3},        {"alt", 0xffe9}, {"super", 0xffeb},
            {"Escape", 0xff1b},    {"Return", 0xff0d},      {"Tab", 0xff09}, {"BackSpace", 0xff08},
            {"Delete", 0xffff},    {"Left", 0xff51},        {"Up", 0xff52},  {"Right", 0xff53},
            {"Down", 0xff54},      {"Home", 0xff50},        {"End", 0xff57}, {"Page_Up", 0xff55},
            {"Page_Down", 0xff56}, {"space", 0x20},         {"comma", 0x2c}, {"period", 0x2e},
            {"KP_Enter", 0xff8d},  {"ISO_Left_Tab", 0xfe20}};
        if (const auto found = named.find(name); found != named.end())
            return found->second;
        if (name.size() == 1 && name[0] > 0x20 && name[0] <= 0x7e)
            return static_cast<xcb_keysym_t>(name[0]);
        return std::nullopt;
    }

    // The key that gives the symbol; `shifted` when it takes Shift.
    std::optional<uint8_t> keycode(xcb_keysym_t sym, bool& shifted)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
        if (!codes || codes[0] == XCB_NO_SYMBOL) {
            free(codes);
            return std::nullopt;
        }
        const uint8_t code = codes[0];
        free(codes);
        shifted = xcb_key_symbols_get_keysym(symbols_, code, 0) != sym;
        return code;
    }

    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        std::vector<xcb_window_t> list;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree)
            return list;
        const xcb_window_t* first = xcb_query_tree_children(tree);
        list.assign(first, first + xcb_query_tree_children_length(tree));
        free(tree);
        return list;
    }

    xcb_atom_t atom(const std::string& name)
    {
        if (const auto found = atoms_.find(name); found != atoms_.end())
            return found->second;
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        atoms_[name] = value;
        return value;
    }

    std::optional<uint32_t> cardinal(xcb_window_t window, const std::string& name)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<uint32_t> value;
        if (reply && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        free(reply);
        return value;
    }

    std::vector<uint32_t> cardinals(xcb_window_t window, const std::string& name, uint32_t count)
    {
        return values32(window, name, count, XCB_ATOM_CARDINAL);
    }

    std::string text(xcb_window_t window, const std::string& name)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        std::string value;
        if (reply)
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        free(reply);
        return value;
    }

    // The last parts of the window's _NET_WM_STATE atoms.
    std::vector<std::string> states(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32),
            nullptr);
        std::vector<std::string> names;
        if (reply && reply->format == 32) {
            const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
                xcb_get_atom_name_reply_t* named =
                    xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, first[i]), nullptr);
                if (named) {
                    std::string name(xcb_get_atom_name_name(named),
                                     static_cast<std::size_t>(xcb_get_atom_name_name_length(named)));
                    const std::string prefix = "_NET_WM_STATE_";
                    if (name.rfind(prefix, 0) == 0)
                        name.erase(0, prefix.size());
                    names.push_back(std::move(name));
                }
                free(named);
            }
        }
        free(reply);
        return names;
    }

    std::string windowType(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 1),
            nullptr);
        std::string name;
        if (reply && xcb_get_property_value_length(reply) == 4) {
            const xcb_atom_t type = *static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            xcb_get_atom_name_reply_t* named =
                xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, type), nullptr);
            if (named) {
                name.assign(xcb_get_atom_name_name(named),
                            static_cast<std::size_t>(xcb_get_atom_name_name_length(named)));
                const std::string prefix = "_NET_WM_WINDOW_TYPE_";
                if (name.rfind(prefix, 0) == 0)
                    name.erase(0, prefix.size());
            }
            free(named);
        }
        free(reply);
        return name;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool hasXTest_ = false;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::map<std::string, xcb_atom_t> atoms_;
    uint32_t pings_ = 0;
};

} // namespace vantrel::e2e
