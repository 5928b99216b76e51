#pragma once
// The keyboard vocabulary of the drop-down panel: one key press, with the
// panel area that has the focus, becomes a command, is consumed as a digit of
// a pending repeat count ("3" then Right moves three days), or is left to its
// normal receiver.
//
// Every key is a row of one key table (keyTable()), by command: the map
// reads keys from it, and the panel shows a command's key from it.
//
// Key codes and modifiers are platform-neutral: the Qt side maps its keys
// onto `KeyCode` and its modifiers onto `Modifiers` (Command = Ctrl,
// Option = Alt, Control = Super). Pure: no clock, no timers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

    // The areas a key works in.
    struct Areas {
        int rawValue = 0;
        static const Areas everywhere;   // the quick-entry field included
        static const Areas outsideField; // grid, agenda and strip
        static const Areas gridAndAgenda;
        static const Areas grid;
        static const Areas agenda;
        static const Areas strip;
        static constexpr Areas of(Focus focus) noexcept { return Areas{1 << static_cast<int>(focus)}; }
        constexpr bool contains(Focus focus) const noexcept { return (rawValue & of(focus).rawValue) != 0; }
        friend constexpr Areas operator|(Areas a, Areas b) noexcept { return Areas{a.rawValue | b.rawValue}; }
        friend constexpr bool operator==(Areas, Areas) = default;
    };

    // A key with exactly these modifiers: a character or a key code.
    struct Key {
        Modifiers modifiers;
        char character = 0; // 0: the key is known by `keyCode`
        std::int64_t keyCode = 0;
        bool eitherCase = true; // a letter `character` in either case

        // A character; a letter in either case.
        static constexpr Key typed(Modifiers m, char c) noexcept { return Key{m, c, 0, true}; }
        // This very character: "H" is not "h".
        static constexpr Key exact(Modifiers m, char c) noexcept { return Key{m, c, 0, false}; }
        static constexpr Key code(Modifiers m, std::int64_t k) noexcept { return Key{m, 0, k, true}; }
        bool matches(const Input& input) const;
        friend constexpr bool operator==(const Key&, const Key&) = default;
    };

    struct Command {
        // Each kind has its name in name() below and its keys in keyTable().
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

    // A command kind's name: the debug log's word for it, and the kind's own name.
    static constexpr std::string_view name(Command::Kind kind) noexcept;
    static std::optional<Command::Kind> commandKind(std::string_view name) noexcept;
    // Every kind, in declaration order.
    static std::vector<Command::Kind> allCommandKinds();

    // One row of the key table: in these areas, this key gives this
    // command. `amount` is the amount of a command that carries one; for a
    // key of the grid alone it is multiplied by the pending repeat count
    // (one step without one), which such a key uses up.
    struct Binding {
        Areas areas;
        Key key;
        Command::Kind kind = Command::Kind::escape;
        std::int64_t amount = 0;
    };
    // Every key of the panel but the digits of a repeat count, the one place
    // each is written: handle() reads keys from it, and the keys the panel
    // shows (its menus' shortcuts, its tooltips) come from it. No two rows
    // of one area share a key.
    static std::span<const Binding> keyTable() noexcept;
    // The key shown with a command: the first row of the table that gives
    // it (for a command with an amount, one in the direction of its
    // amount); none when no key gives it.
    static std::optional<Key> shownKey(Command command) noexcept;
    // Whether the input is one of the command kind's keys in the area.
    static bool isKey(const Input& input, Command::Kind kind, Focus focus);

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
    // A digit in the grid, pending as part of the repeat count.
    Result takeDigit(const Input& input);
    // The step of a grid move; reading it clears the count.
    std::int64_t takeStep() noexcept;

    std::optional<std::int64_t> repeatCount_;
};

inline constexpr PanelKeyMap::Modifiers PanelKeyMap::Modifiers::none{0};
inline constexpr PanelKeyMap::Modifiers PanelKeyMap::Modifiers::shift{1};
inline constexpr PanelKeyMap::Modifiers PanelKeyMap::Modifiers::control{2};
inline constexpr PanelKeyMap::Modifiers PanelKeyMap::Modifiers::option{4};
inline constexpr PanelKeyMap::Modifiers PanelKeyMap::Modifiers::command{8};

inline constexpr PanelKeyMap::Areas PanelKeyMap::Areas::grid = PanelKeyMap::Areas::of(PanelKeyMap::Focus::grid);
inline constexpr PanelKeyMap::Areas PanelKeyMap::Areas::agenda = PanelKeyMap::Areas::of(PanelKeyMap::Focus::agenda);
inline constexpr PanelKeyMap::Areas PanelKeyMap::Areas::strip = PanelKeyMap::Areas::of(PanelKeyMap::Focus::strip);
inline constexpr PanelKeyMap::Areas PanelKeyMap::Areas::gridAndAgenda =
    PanelKeyMap::Areas::grid | PanelKeyMap::Areas::agenda;
inline constexpr PanelKeyMap::Areas PanelKeyMap::Areas::outsideField =
    PanelKeyMap::Areas::gridAndAgenda | PanelKeyMap::Areas::strip;
inline constexpr PanelKeyMap::Areas PanelKeyMap::Areas::everywhere =
    PanelKeyMap::Areas::outsideField | PanelKeyMap::Areas::of(PanelKeyMap::Focus::field);

constexpr std::string_view PanelKeyMap::name(Command::Kind kind) noexcept
{
    using K = Command::Kind;
    switch (kind) {
    case K::moveDays:
        return "moveDays";
    case K::moveWeeks:
        return "moveWeeks";
    case K::moveMonths:
        return "moveMonths";
    case K::moveYears:
        return "moveYears";
    case K::changeRows:
        return "changeRows";
    case K::agendaMove:
        return "agendaMove";
    case K::stripOffset:
        return "stripOffset";
    case K::escape:
        return "escape";
    case K::focusNext:
        return "focusNext";
    case K::focusPrevious:
        return "focusPrevious";
    case K::newEvent:
        return "newEvent";
    case K::joinNextMeeting:
        return "joinNextMeeting";
    case K::goToDate:
        return "goToDate";
    case K::openInCalendar:
        return "openInCalendar";
    case K::refresh:
        return "refresh";
    case K::settings:
        return "settings";
    case K::togglePin:
        return "togglePin";
    case K::toggleWeekNumbers:
        return "toggleWeekNumbers";
    case K::toggleLocations:
        return "toggleLocations";
    case K::today:
        return "today";
    case K::focusQuickEntry:
        return "focusQuickEntry";
    case K::agendaOpen:
        return "agendaOpen";
    case K::agendaSpace:
        return "agendaSpace";
    case K::agendaEdit:
        return "agendaEdit";
    case K::agendaDelete:
        return "agendaDelete";
    case K::agendaCopy:
        return "agendaCopy";
    case K::agendaCopyLink:
        return "agendaCopyLink";
    case K::stripNow:
        return "stripNow";
    case K::undo:
        return "undo";
    case K::redo:
        return "redo";
    }
    // Not a kind: the kinds are numbered from 0 without gaps, so a count
    // past the last one ends here.
    return "";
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
