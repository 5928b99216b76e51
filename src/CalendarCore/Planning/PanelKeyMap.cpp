/*
 * Resolves key presses against one static table and keeps a single piece of state, the pending
 * repeat count. A press goes through handle(), which takes the first row that fits both the
 * focused area and the key; only a press in the grid that fits no row is tried as a digit. Digits
 * build up the count, and the next key bound to the grid alone multiplies its amount by it and
 * clears it. The lookups for shown keys, command names and focus names are static and leave the
 * count alone.
 */
#include "CalendarCore/Planning/PanelKeyMap.h"

#include "CalendarCore/Support/AsciiCase.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vantrel {

namespace {

using CommandKind = PanelKeyMap::Command::Kind;
using Modifiers = PanelKeyMap::Modifiers;
using KeyCode = PanelKeyMap::KeyCode;
using Result = PanelKeyMap::Result;

// The characters, turned to lower case, are exactly the one ASCII character
// (a letter matches in either case).
bool isLetterAnyCase(std::string_view chars, char letter)
{
    if (chars.size() == 1) {
        const char c = chars.front();
        // Only the typed character is lowered, so the table must give its either-case letters in
        // lower case; an upper-case one would not match here.
        return asciiLower(c) == letter;
    }
    // A few non-ASCII characters lower-case to an ASCII letter (the Kelvin sign to "k").
    if (chars.empty() || chars.size() > 8)
        return false;
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(chars.data(), static_cast<int32_t>(chars.size())));
    // The root locale keeps the result independent of the user's language, where Turkish, for one,
    // has its own rules for the letter i.
    text.toLower(icu::Locale::getRoot());
    // The length check rejects characters that lower-case to a letter plus a combining mark, such
    // as the dotted capital I.
    return text.length() == 1 && text.charAt(0) == static_cast<char16_t>(letter);
}

// Takes one ASCII digit; digits of other scripts and longer strings give none.
std::optional<std::int64_t> digitValue(std::string_view chars)
{
    if (chars.size() != 1 || chars.front() < '0' || chars.front() > '9')
        return std::nullopt;
    return chars.front() - '0';
}

// The kinds are numbered from 0 without gaps; the first number past the last
// kind has no name.
CommandKind kindNumbered(int number)
{
    // The enum has int beneath it, so the cast is well defined even for the number just past the
    // last kind.
    return static_cast<CommandKind>(number);
}

// Ends the loops over all kinds. A new kind needs its case in name(): without one, the loops would
// stop there and miss the kinds after it.
bool isKind(int number)
{
    return !PanelKeyMap::name(kindNumbered(number)).empty();
}

using Areas = PanelKeyMap::Areas;
using Binding = PanelKeyMap::Binding;
using Key = PanelKeyMap::Key;

// Short names for the rows below. A row's modifiers are compared as a whole set, so
// Command+Shift+C does not also fit the row for Command+C.
constexpr Modifiers none = Modifiers::none;
constexpr Modifiers shift = Modifiers::shift;
constexpr Modifiers control = Modifiers::control;
constexpr Modifiers option = Modifiers::option;
constexpr Modifiers command = Modifiers::command;

// By command kind, in declaration order. A command's first key is the one
// shown with it (the first in each direction for a move). A letter typed
// with or without Shift is a row for each.
constexpr Binding keys[] = {
    {Areas::grid, Key::code(none, KeyCode::left), CommandKind::moveDays, -1},
    {Areas::grid, Key::code(none, KeyCode::right), CommandKind::moveDays, 1},
    {Areas::grid, Key::exact(none, 'h'), CommandKind::moveDays, -1},
    {Areas::grid, Key::exact(shift, 'h'), CommandKind::moveDays, -1},
    {Areas::grid, Key::exact(none, 'l'), CommandKind::moveDays, 1},
    {Areas::grid, Key::exact(shift, 'l'), CommandKind::moveDays, 1},
    {Areas::grid, Key::code(none, KeyCode::down), CommandKind::moveWeeks, 1},
    {Areas::grid, Key::code(none, KeyCode::up), CommandKind::moveWeeks, -1},
    {Areas::grid, Key::exact(none, 'j'), CommandKind::moveWeeks, 1},
    {Areas::grid, Key::exact(shift, 'j'), CommandKind::moveWeeks, 1},
    {Areas::grid, Key::exact(none, 'k'), CommandKind::moveWeeks, -1},
    {Areas::grid, Key::exact(shift, 'k'), CommandKind::moveWeeks, -1},
    {Areas::grid, Key::code(option, KeyCode::left), CommandKind::moveMonths, -1},
    {Areas::grid, Key::code(option, KeyCode::right), CommandKind::moveMonths, 1},
    {Areas::grid, Key::exact(none, 'H'), CommandKind::moveMonths, -1},
    {Areas::grid, Key::exact(shift, 'H'), CommandKind::moveMonths, -1},
    {Areas::grid, Key::exact(none, 'L'), CommandKind::moveMonths, 1},
    {Areas::grid, Key::exact(shift, 'L'), CommandKind::moveMonths, 1},
    {Areas::grid, Key::code(shift | option, KeyCode::left), CommandKind::moveYears, -1},
    {Areas::grid, Key::code(shift | option, KeyCode::right), CommandKind::moveYears, 1},
    {Areas::grid, Key::exact(none, 'K'), CommandKind::moveYears, -1},
    {Areas::grid, Key::exact(shift, 'K'), CommandKind::moveYears, -1},
    {Areas::grid, Key::exact(none, 'J'), CommandKind::moveYears, 1},
    {Areas::grid, Key::exact(shift, 'J'), CommandKind::moveYears, 1},
    {Areas::grid, Key::typed(control, 'j'), CommandKind::changeRows, 1},
    {Areas::grid, Key::typed(control, 'k'), CommandKind::changeRows, -1},
    {Areas::agenda, Key::code(none, KeyCode::down), CommandKind::agendaMove, 1},
    {Areas::agenda, Key::code(none, KeyCode::up), CommandKind::agendaMove, -1},
    {Areas::strip, Key::code(none, KeyCode::right), CommandKind::stripOffset, 15},
    {Areas::strip, Key::code(none, KeyCode::left), CommandKind::stripOffset, -15},
    {Areas::strip, Key::code(command, KeyCode::right), CommandKind::stripOffset, 60},
    {Areas::strip, Key::code(command, KeyCode::left), CommandKind::stripOffset, -60},
    {Areas::everywhere, Key::code(none, KeyCode::escape), CommandKind::escape},
    {Areas::everywhere, Key::code(none, KeyCode::tab), CommandKind::focusNext},
    {Areas::everywhere, Key::code(shift, KeyCode::tab), CommandKind::focusPrevious},
    {Areas::everywhere, Key::typed(command, 'n'), CommandKind::newEvent},
    {Areas::everywhere, Key::typed(command, 'j'), CommandKind::joinNextMeeting},
    {Areas::everywhere, Key::typed(command | shift, 't'), CommandKind::goToDate},
    {Areas::everywhere, Key::typed(command, 'o'), CommandKind::openInCalendar},
    {Areas::everywhere, Key::typed(command | option, 'r'), CommandKind::refresh},
    {Areas::everywhere, Key::typed(command, ','), CommandKind::settings},
    {Areas::gridAndAgenda, Key::typed(none, 'p'), CommandKind::togglePin},
    {Areas::gridAndAgenda, Key::typed(shift, 'p'), CommandKind::togglePin},
    {Areas::gridAndAgenda, Key::typed(none, 'w'), CommandKind::toggleWeekNumbers},
    {Areas::gridAndAgenda, Key::typed(shift, 'w'), CommandKind::toggleWeekNumbers},
    {Areas::gridAndAgenda, Key::typed(none, '.'), CommandKind::toggleLocations},
    {Areas::gridAndAgenda, Key::typed(shift, '.'), CommandKind::toggleLocations},
    {Areas::grid, Key::code(none, KeyCode::space), CommandKind::today},
    {Areas::grid, Key::exact(none, 't'), CommandKind::today},
    {Areas::grid, Key::exact(shift, 't'), CommandKind::today},
    {Areas::grid, Key::code(none, KeyCode::returnKey), CommandKind::focusQuickEntry},
    {Areas::grid, Key::code(none, KeyCode::keypadEnter), CommandKind::focusQuickEntry},
    {Areas::agenda, Key::code(none, KeyCode::returnKey), CommandKind::agendaOpen},
    {Areas::agenda, Key::code(none, KeyCode::keypadEnter), CommandKind::agendaOpen},
    {Areas::agenda, Key::code(none, KeyCode::space), CommandKind::agendaSpace},
    {Areas::agenda, Key::typed(command, 'e'), CommandKind::agendaEdit},
    {Areas::agenda, Key::code(none, KeyCode::deleteKey), CommandKind::agendaDelete},
    {Areas::agenda, Key::code(none, KeyCode::forwardDelete), CommandKind::agendaDelete},
    {Areas::agenda, Key::typed(command, 'c'), CommandKind::agendaCopy},
    {Areas::agenda, Key::typed(command | shift, 'c'), CommandKind::agendaCopyLink},
    {Areas::strip, Key::code(none, KeyCode::space), CommandKind::stripNow},
    {Areas::outsideField, Key::typed(command, 'z'), CommandKind::undo},
    {Areas::outsideField, Key::typed(command | shift, 'z'), CommandKind::redo},
};

std::int64_t sign(std::int64_t value)
{
    // Gives -1, 0 or 1, so that amounts can be compared by direction alone.
    return (value > 0) - (value < 0);
}

} // namespace

bool PanelKeyMap::Key::matches(const Input& input) const
{
    // Extra modifiers make a key fail just as missing ones do.
    if (input.modifiers != modifiers)
        return false;
    if (character == 0)
        return input.keyCode == keyCode;
    // The exact comparison spans the whole string, so "H" fits neither an 'h' row nor a longer
    // text that starts with H. Shift is judged separately, which is why the table lists such
    // letters both with and without it.
    return eitherCase ? isLetterAnyCase(input.characters, character)
                      : input.characters == std::string_view(&character, 1);
}

std::span<const PanelKeyMap::Binding> PanelKeyMap::keyTable() noexcept
{
    // The table is static, so the span stays valid for the whole run of the program.
    return keys;
}

std::optional<PanelKeyMap::Key> PanelKeyMap::shownKey(Command command) noexcept
{
    for (const Binding& row : keys) {
        // Size is ignored: stripOffset by -60 finds the plain Left row of -15, as it comes first.
        // A move with amount 0 has no direction and finds no row.
        if (row.kind == command.kind && sign(row.amount) == sign(command.amount))
            return row.key;
    }
    return std::nullopt;
}

bool PanelKeyMap::isKey(const Input& input, Command::Kind kind, Focus focus)
{
    return std::any_of(std::begin(keys), std::end(keys), [&](const Binding& row) {
        // Direction plays no part: both Left and Right count as keys of moveDays in the grid.
        return row.kind == kind && row.areas.contains(focus) && row.key.matches(input);
    });
}

std::optional<PanelKeyMap::Command::Kind> PanelKeyMap::commandKind(std::string_view name) noexcept
{
    // The loop stops at the first unnamed number before comparing it, so an empty name gives none
    // instead of a value that is no kind.
    for (int number = 0; isKind(number); ++number) {
        if (PanelKeyMap::name(kindNumbered(number)) == name)
            return kindNumbered(number);
    }
    return std::nullopt;
}

std::vector<PanelKeyMap::Command::Kind> PanelKeyMap::allCommandKinds()
{
    std::vector<Command::Kind> kinds;
    for (int number = 0; isKind(number); ++number)
        kinds.push_back(kindNumbered(number));
    return kinds;
}

std::string_view PanelKeyMap::rawValue(Focus focus) noexcept
{
    switch (focus) {
    case Focus::field:
        return "field";
    case Focus::grid:
        return "grid";
    case Focus::agenda:
        return "agenda";
    case Focus::strip:
        return "strip";
    }
    // Reached only by a value outside the enum, which is then treated as the field.
    return "field";
}

std::optional<PanelKeyMap::Focus> PanelKeyMap::focusFromRawValue(std::string_view raw) noexcept
{
    for (Focus focus : allFocuses) {
        // Goes through rawValue() so that both directions share one spelling; the match is
        // case-sensitive.
        if (rawValue(focus) == raw)
            return focus;
    }
    return std::nullopt;
}

PanelKeyMap::Focus PanelKeyMap::next(Focus focus) noexcept
{
    // The enum value serves as the index, so allFocuses must keep the order of the enum. After
    // strip, (3 + 1) % 4 = 0 leads back to field.
    return allFocuses[(static_cast<std::size_t>(focus) + 1) % allFocuses.size()];
}

PanelKeyMap::Focus PanelKeyMap::previous(Focus focus) noexcept
{
    // The size is added first so that the unsigned index does not drop below zero: field gives (0
    // + 4 - 1) % 4 = 3, which is strip.
    return allFocuses[(static_cast<std::size_t>(focus) + allFocuses.size() - 1) % allFocuses.size()];
}

PanelKeyMap::Result PanelKeyMap::handle(const Input& input, Focus focus)
{
    for (const Binding& row : keys) {
        if (!row.areas.contains(focus) || !row.key.matches(input))
            continue;
        // Only rows for exactly the grid use the count: 3 and then Left gives -1 * 3 = -3 days.
        // Space there clears the count too, though its command carries no amount. Rows shared with
        // other areas, such as the one for p, leave the count pending.
        if (row.areas == Areas::grid)
            return Result::of(row.kind, row.amount * takeStep());
        return Result::of(row.kind, row.amount);
    }
    // Digits are tried last, which works because no row of the table uses one. A key that is no
    // digit comes back unhandled and leaves a pending count as it was.
    return focus == Focus::grid ? takeDigit(input) : Result::unhandled();
}

std::int64_t PanelKeyMap::takeStep() noexcept
{
    // A count of 1 means the same as no count, a single step.
    const std::int64_t step = repeatCount_ && *repeatCount_ >= 2 ? *repeatCount_ : 1;
    repeatCount_.reset();
    return step;
}

PanelKeyMap::Result PanelKeyMap::takeDigit(const Input& input)
{
    // A digit with any modifier held is not part of a count.
    const auto digit = input.modifiers == Modifiers::none ? digitValue(input.characters) : std::nullopt;
    if (!digit)
        return Result::unhandled();
    if (repeatCount_) {
        // 1 and then 2 gives 1 * 10 + 2 = 12. The cap holds after every digit, so 999 followed by
        // 5 stays 999 and long typing cannot overflow.
        repeatCount_ = std::min(*repeatCount_ * 10 + *digit, maximumRepeatCount);
        return Result::consumed();
    }
    // A count cannot start with 0, so a pending one is at least 1; after another digit a 0 is
    // taken, as in 10.
    if (*digit == 0)
        return Result::unhandled();
    repeatCount_ = *digit;
    return Result::consumed();
}

} // namespace vantrel
