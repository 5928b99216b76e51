#pragma once
// The keyboard vocabulary of the drop-down panel: one key press, with the
// panel area that has the focus, becomes a command, is consumed as a digit of
// a pending repeat count ("3" then Right moves three days), or is left to its
// normal receiver.
//
// Key codes and modifiers are platform-neutral: the Qt side maps its keys
// onto `KeyCode` and its modifiers onto `Modifiers` (Command = Ctrl,
// Option = Alt, Control = Super). Pure: no clock, no timers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class PanelKeyMap {
public:
    static constexpr std::int64_t maximumRepeatCount = 999;

    enum class Focus { field, grid, agenda, strip };
    static constexpr std::array<Focus, 4> allFocuses{Focus::field, Focus::grid, Focus::agenda, Focus::strip};
    static std::string_view rawValue(Focus focus) noexcept;
    static std::optional<Focus> focusFromRawValue(std::string_view raw) noexcept;
    // The area after (before) this one, cyclic.
    static Focus next(Focus focus) noexcept;
    static Focus previous(Focus focus) noexcept;

    // A set of modifier keys; key tables compare whole sets.
    struct Modifiers {
        int rawValue = 0;
        static const Modifiers none;
        static const Modifiers shift;
        static const Modifiers control;
        static const Modifiers option;
        static const Modifiers command;
        constexpr bool contains(Modifiers other) const noexcept
        {
            return (rawValue & other.rawValue) == other.rawValue;
        }
        constexpr bool isEmpty() const noexcept { return rawValue == 0; }
        friend constexpr Modifiers operator|(Modifiers a, Modifiers b) noexcept
        {
            return Modifiers{a.rawValue | b.rawValue};
        }
        friend constexpr bool operator==(Modifiers, Modifiers) = default;
    };

    // Virtual key codes of the keys the panel knows by code.
    struct KeyCode {
        static constexpr std::int64_t returnKey = 36;
        static constexpr std::int64_t tab = 48;
        static constexpr std::int64_t space = 49;
        static constexpr std::int64_t deleteKey = 51; // delete backwards (Backspace)
        static constexpr std::int64_t escape = 53;
        static constexpr std::int64_t keypadEnter = 76;
        static constexpr std::int64_t forwardDelete = 117;
        static constexpr std::int64_t left = 123;
        static constexpr std::int64_t right = 124;
        static constexpr std::int64_t down = 125;
        static constexpr std::int64_t up = 126;
    };

    // One key press: its key code, its characters ignoring modifiers other
    // than Shift (Shift+h gives "H"), and the held modifiers.
    struct Input {
        std::int64_t keyCode = 0;
        std::string characters;
        Modifiers modifiers;
        friend bool operator==(const Input&, const Input&) = default;
    };

    // A key that gives its command wherever the focus is, the quick-entry
    // field included: a character (a letter in either case) or a key code,
    // with exactly these modifiers.
    struct Key {
        Modifiers modifiers;
        char character = 0; // 0: the key is known by `keyCode`
        std::int64_t keyCode = 0;

        static constexpr Key typed(Modifiers m, char c) noexcept { return Key{m, c, 0}; }
        static constexpr Key code(Modifiers m, std::int64_t k) noexcept { return Key{m, 0, k}; }
        bool matches(const Input& input) const;
        friend constexpr bool operator==(const Key&, const Key&) = default;
    };

    struct Command {
        // Each kind has its name and key in commandInfo() below.
        enum class Kind {
            // These seven carry `amount`.
            moveDays,
            moveWeeks,
            moveMonths,
            moveYears,
            changeRows,
            agendaMove,
            stripOffset, // minutes
            // These carry nothing.
            escape,
            focusNext,
            focusPrevious,
            newEvent,
            joinNextMeeting,
            goToDate,
            openInCalendar,
            refresh,
            settings,
            togglePin,
            toggleWeekNumbers,
            toggleLocations,
            today,
            focusQuickEntry,
            agendaOpen,
            agendaSpace,
            agendaEdit,
            agendaDelete,
            agendaCopy,
            agendaCopyLink,
            stripNow,
            undo,
            redo,
        };
        Kind kind = Kind::escape;
        std::int64_t amount = 0; // days, weeks, months, years, rows or minutes; 0 for the others

        static constexpr bool hasAmount(Kind kind) noexcept { return kind <= Kind::stripOffset; }
        static constexpr Command of(Kind kind, std::int64_t amount = 0) noexcept
        {
            return Command{kind, hasAmount(kind) ? amount : 0};
        }
        friend constexpr bool operator==(const Command&, const Command&) = default;
    };

    // A command kind's name (the debug log's word for it, and the kind's own
    // name) and the key that gives it everywhere, where it has one; the
    // other keys depend on the focus area (handle()). The one place both are
    // written: the gear menu's shortcuts and the debug log's names are read
    // from it.
    struct CommandInfo {
        std::string_view name;
        std::optional<Key> key;
    };
    static constexpr CommandInfo commandInfo(Command::Kind kind) noexcept;
    static std::string_view name(Command::Kind kind) noexcept { return commandInfo(kind).name; }
    static std::optional<Command::Kind> commandKind(std::string_view name) noexcept;
    // Every kind, in declaration order.
    static std::vector<Command::Kind> allCommandKinds();

    struct Result {
        enum class Kind { command, consumed, unhandled };
        Kind kind = Kind::unhandled;
        Command command; // meaningful only for `command`

        static constexpr Result of(Command c) noexcept { return Result{Kind::command, c}; }
        static constexpr Result of(Command::Kind k, std::int64_t amount = 0) noexcept
        {
            return Result{Kind::command, Command::of(k, amount)};
        }
        static constexpr Result consumed() noexcept { return Result{Kind::consumed, {}}; }
        static constexpr Result unhandled() noexcept { return Result{Kind::unhandled, {}}; }
        friend constexpr bool operator==(const Result& a, const Result& b) noexcept
        {
            return a.kind == b.kind && (a.kind != Kind::command || a.command == b.command);
        }
    };

    PanelKeyMap() = default;

    // The pending count; none when no digits are pending.
    std::optional<std::int64_t> repeatCount() const noexcept { return repeatCount_; }

    // The one entry point. Pass `field` whenever a text field has the keyboard.
    Result handle(const Input& input, Focus focus);
    // Drops the pending count (the panel does so 3 s after the last digit).
    void clearRepeatCount() noexcept { repeatCount_.reset(); }

    friend bool operator==(const PanelKeyMap&, const PanelKeyMap&) = default;

private:
    Result handleGrid(const Input& input);
    Result handleAgenda(const Input& input) const;
    static Result handleStrip(const Input& input);
    // The step of a grid move; reading it clears the count.
    std::int64_t takeStep() noexcept;

    std::optional<std::int64_t> repeatCount_;
};

inline constexpr PanelKeyMap::Modifiers PanelKeyMap::Modifiers::none{0};
inline constexpr PanelKeyMap::Modifiers PanelKeyMap::Modifiers::shift{1};
inline constexpr PanelKeyMap::Modifiers PanelKeyMap::Modifiers::control{2};
inline constexpr PanelKeyMap::Modifiers PanelKeyMap::Modifiers::option{4};
inline constexpr PanelKeyMap::Modifiers PanelKeyMap::Modifiers::command{8};

constexpr PanelKeyMap::CommandInfo PanelKeyMap::commandInfo(Command::Kind kind) noexcept
{
    using K = Command::Kind;
    constexpr Modifiers command = Modifiers::command;
    switch (kind) {
    case K::moveDays:
        return {"moveDays", std::nullopt};
    case K::moveWeeks:
        return {"moveWeeks", std::nullopt};
    case K::moveMonths:
        return {"moveMonths", std::nullopt};
    case K::moveYears:
        return {"moveYears", std::nullopt};
    case K::changeRows:
        return {"changeRows", std::nullopt};
    case K::agendaMove:
        return {"agendaMove", std::nullopt};
    case K::stripOffset:
        return {"stripOffset", std::nullopt};
    case K::escape:
        return {"escape", Key::code(Modifiers::none, KeyCode::escape)};
    case K::focusNext:
        return {"focusNext", Key::code(Modifiers::none, KeyCode::tab)};
    case K::focusPrevious:
        return {"focusPrevious", Key::code(Modifiers::shift, KeyCode::tab)};
    case K::newEvent:
        return {"newEvent", Key::typed(command, 'n')};
    case K::joinNextMeeting:
        return {"joinNextMeeting", Key::typed(command, 'j')};
    case K::goToDate:
        return {"goToDate", Key::typed(command | Modifiers::shift, 't')};
    case K::openInCalendar:
        return {"openInCalendar", Key::typed(command, 'o')};
    case K::refresh:
        return {"refresh", Key::typed(command | Modifiers::option, 'r')};
    case K::settings:
        return {"settings", Key::typed(command, ',')};
    case K::togglePin:
        return {"togglePin", std::nullopt};
    case K::toggleWeekNumbers:
        return {"toggleWeekNumbers", std::nullopt};
    case K::toggleLocations:
        return {"toggleLocations", std::nullopt};
    case K::today:
        return {"today", std::nullopt};
    case K::focusQuickEntry:
        return {"focusQuickEntry", std::nullopt};
    case K::agendaOpen:
        return {"agendaOpen", std::nullopt};
    case K::agendaSpace:
        return {"agendaSpace", std::nullopt};
    case K::agendaEdit:
        return {"agendaEdit", std::nullopt};
    case K::agendaDelete:
        return {"agendaDelete", std::nullopt};
    case K::agendaCopy:
        return {"agendaCopy", std::nullopt};
    case K::agendaCopyLink:
        return {"agendaCopyLink", std::nullopt};
    case K::stripNow:
        return {"stripNow", std::nullopt};
    case K::undo:
        return {"undo", std::nullopt};
    case K::redo:
        return {"redo", std::nullopt};
    }
    // Not a kind: the kinds are numbered from 0 without gaps, so a count
    // past the last one ends here.
    return {"", std::nullopt};
}

} // namespace vantrel

template <>
struct std::hash<vantrel::PanelKeyMap> {
    std::size_t operator()(const vantrel::PanelKeyMap& m) const noexcept
    {
        return m.repeatCount() ? std::hash<std::int64_t>{}(*m.repeatCount()) : 0x5bd1e995u;
    }
};

template <>
struct std::hash<vantrel::PanelKeyMap::Input> {
    std::size_t operator()(const vantrel::PanelKeyMap::Input& i) const noexcept
    {
        std::size_t h = std::hash<std::int64_t>{}(i.keyCode);
        h ^= std::hash<std::string>{}(i.characters) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<int>{}(i.modifiers.rawValue) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};
