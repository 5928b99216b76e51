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
        return asciiLower(c) == letter;
    }
    // A few non-ASCII characters lower-case to an ASCII letter (the Kelvin sign to "k").
    if (chars.empty() || chars.size() > 8)
        return false;
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(chars.data(), static_cast<int32_t>(chars.size())));
    text.toLower(icu::Locale::getRoot());
    return text.length() == 1 && text.charAt(0) == static_cast<char16_t>(letter);
}

std::optional<std::int64_t> digitValue(std::string_view chars)
{
    if (chars.size() != 1 || chars.front() < '0' || chars.front() > '9')
        return std::nullopt;
    return chars.front() - '0';
}

bool noneOrShift(Modifiers m)
{
    return m == Modifiers::none || m == Modifiers::shift;
}

// The kinds are numbered from 0 without gaps; the first number past the last
// kind has no name.
CommandKind kindNumbered(int number)
{
    return static_cast<CommandKind>(number);
}

bool isKind(int number)
{
    return !PanelKeyMap::commandInfo(kindNumbered(number)).name.empty();
}

} // namespace

bool PanelKeyMap::Key::matches(const Input& input) const
{
    if (input.modifiers != modifiers)
        return false;
    return character != 0 ? isLetterAnyCase(input.characters, character) : input.keyCode == keyCode;
}

std::optional<PanelKeyMap::Command::Kind> PanelKeyMap::commandKind(std::string_view name) noexcept
{
    for (int number = 0; isKind(number); ++number) {
        if (commandInfo(kindNumbered(number)).name == name)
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
    return "field";
}

std::optional<PanelKeyMap::Focus> PanelKeyMap::focusFromRawValue(std::string_view raw) noexcept
{
    for (Focus focus : allFocuses) {
        if (rawValue(focus) == raw)
            return focus;
    }
    return std::nullopt;
}

PanelKeyMap::Focus PanelKeyMap::next(Focus focus) noexcept
{
    return allFocuses[(static_cast<std::size_t>(focus) + 1) % allFocuses.size()];
}

PanelKeyMap::Focus PanelKeyMap::previous(Focus focus) noexcept
{
    return allFocuses[(static_cast<std::size_t>(focus) + allFocuses.size() - 1) % allFocuses.size()];
}

PanelKeyMap::Result PanelKeyMap::handle(const Input& input, Focus focus)
{
    const Modifiers m = input.modifiers;
    const std::string_view chars = input.characters;

    // Keys that work everywhere, the quick-entry field included (no two
    // kinds share a key).
    for (int number = 0; isKind(number); ++number) {
        const auto key = commandInfo(kindNumbered(number)).key;
        if (key && key->matches(input))
            return Result::of(kindNumbered(number));
    }

    // The text field gets every other key.
    if (focus == Focus::field)
        return Result::unhandled();

    if (isLetterAnyCase(chars, 'z')) {
        if (m == Modifiers::command)
            return Result::of(CommandKind::undo);
        if (m == (Modifiers::command | Modifiers::shift))
            return Result::of(CommandKind::redo);
    }

    if (focus == Focus::strip)
        return handleStrip(input);

    if (noneOrShift(m)) {
        if (chars == "p" || chars == "P")
            return Result::of(CommandKind::togglePin);
        if (chars == "w" || chars == "W")
            return Result::of(CommandKind::toggleWeekNumbers);
        if (chars == ".")
            return Result::of(CommandKind::toggleLocations);
    }

    return focus == Focus::grid ? handleGrid(input) : handleAgenda(input);
}

std::int64_t PanelKeyMap::takeStep() noexcept
{
    const std::int64_t step = repeatCount_ && *repeatCount_ >= 2 ? *repeatCount_ : 1;
    repeatCount_.reset();
    return step;
}

PanelKeyMap::Result PanelKeyMap::handleGrid(const Input& input)
{
    const Modifiers m = input.modifiers;
    const std::string_view chars = input.characters;
    const std::int64_t key = input.keyCode;
    const bool none = m == Modifiers::none;
    const Modifiers shiftOption = Modifiers::shift | Modifiers::option;

    if (none) {
        if (const auto digit = digitValue(chars)) {
            if (repeatCount_) {
                repeatCount_ = std::min(*repeatCount_ * 10 + *digit, maximumRepeatCount);
                return Result::consumed();
            }
            if (*digit == 0)
                return Result::unhandled();
            repeatCount_ = *digit;
            return Result::consumed();
        }
        if (key == KeyCode::returnKey || key == KeyCode::keypadEnter) {
            repeatCount_.reset();
            return Result::of(CommandKind::focusQuickEntry);
        }
        if (key == KeyCode::space) {
            repeatCount_.reset();
            return Result::of(CommandKind::today);
        }
        if (key == KeyCode::left)
            return Result::of(CommandKind::moveDays, -takeStep());
        if (key == KeyCode::right)
            return Result::of(CommandKind::moveDays, takeStep());
    }
    if (m == Modifiers::option) {
        if (key == KeyCode::left)
            return Result::of(CommandKind::moveMonths, -takeStep());
        if (key == KeyCode::right)
            return Result::of(CommandKind::moveMonths, takeStep());
    }
    if (m == shiftOption) {
        if (key == KeyCode::left)
            return Result::of(CommandKind::moveYears, -takeStep());
        if (key == KeyCode::right)
            return Result::of(CommandKind::moveYears, takeStep());
    }
    if (none) {
        if (key == KeyCode::down)
            return Result::of(CommandKind::moveWeeks, takeStep());
        if (key == KeyCode::up)
            return Result::of(CommandKind::moveWeeks, -takeStep());
    }
    if (m == Modifiers::control) {
        if (isLetterAnyCase(chars, 'j'))
            return Result::of(CommandKind::changeRows, takeStep());
        if (isLetterAnyCase(chars, 'k'))
            return Result::of(CommandKind::changeRows, -takeStep());
    }
    if (noneOrShift(m)) {
        if (chars == "h")
            return Result::of(CommandKind::moveDays, -takeStep());
        if (chars == "l")
            return Result::of(CommandKind::moveDays, takeStep());
        if (chars == "j")
            return Result::of(CommandKind::moveWeeks, takeStep());
        if (chars == "k")
            return Result::of(CommandKind::moveWeeks, -takeStep());
        if (chars == "H")
            return Result::of(CommandKind::moveMonths, -takeStep());
        if (chars == "L")
            return Result::of(CommandKind::moveMonths, takeStep());
        if (chars == "J")
            return Result::of(CommandKind::moveYears, takeStep());
        if (chars == "K")
            return Result::of(CommandKind::moveYears, -takeStep());
        if (chars == "t") {
            repeatCount_.reset();
            return Result::of(CommandKind::today);
        }
    }
    return Result::unhandled();
}

PanelKeyMap::Result PanelKeyMap::handleAgenda(const Input& input) const
{
    const Modifiers m = input.modifiers;
    const std::int64_t key = input.keyCode;
    if (m == Modifiers::none) {
        if (key == KeyCode::returnKey || key == KeyCode::keypadEnter)
            return Result::of(CommandKind::agendaOpen);
        if (key == KeyCode::space)
            return Result::of(CommandKind::agendaSpace);
        if (key == KeyCode::deleteKey || key == KeyCode::forwardDelete)
            return Result::of(CommandKind::agendaDelete);
        if (key == KeyCode::down)
            return Result::of(CommandKind::agendaMove, 1);
        if (key == KeyCode::up)
            return Result::of(CommandKind::agendaMove, -1);
    }
    if (m == Modifiers::command) {
        if (isLetterAnyCase(input.characters, 'e'))
            return Result::of(CommandKind::agendaEdit);
        if (isLetterAnyCase(input.characters, 'c'))
            return Result::of(CommandKind::agendaCopy);
    }
    if (m == (Modifiers::command | Modifiers::shift) && isLetterAnyCase(input.characters, 'c')) {
        return Result::of(CommandKind::agendaCopyLink);
    }
    return Result::unhandled();
}

PanelKeyMap::Result PanelKeyMap::handleStrip(const Input& input)
{
    const Modifiers m = input.modifiers;
    const std::int64_t key = input.keyCode;
    if (m == Modifiers::none) {
        if (key == KeyCode::space)
            return Result::of(CommandKind::stripNow);
        if (key == KeyCode::right)
            return Result::of(CommandKind::stripOffset, 15);
        if (key == KeyCode::left)
            return Result::of(CommandKind::stripOffset, -15);
    }
    if (m == Modifiers::command) {
        if (key == KeyCode::right)
            return Result::of(CommandKind::stripOffset, 60);
        if (key == KeyCode::left)
            return Result::of(CommandKind::stripOffset, -60);
    }
    return Result::unhandled();
}

} // namespace vantrel
