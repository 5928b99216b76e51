/*
 * Checks how key presses become commands, given which of the panel's four areas has the focus. A
 * press is a key code, a text and modifiers; the map answers with a command and its amount, with
 * consumed for a digit that goes into the pending repeat count, or with unhandled. That count is
 * the state the tests follow between presses, so single keys run on a new map and sequences share
 * one. Later tests walk the map's own list of kinds and its key table, and random presses then
 * check the rules that hold in any order.
 */
#include "CalendarCore/Planning/PanelKeyMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Focus = PanelKeyMap::Focus;
using Input = PanelKeyMap::Input;
using Kind = PanelKeyMap::Command::Kind;
using KeyCode = PanelKeyMap::KeyCode;
using Modifiers = PanelKeyMap::Modifiers;
using Result = PanelKeyMap::Result;

const Modifiers kNone = Modifiers::none;
const Modifiers kShift = Modifiers::shift;
const Modifiers kControl = Modifiers::control;
const Modifiers kOption = Modifiers::option;
const Modifiers kCommand = Modifiers::command;

// A key known by its characters; 0 stands for "some letter key".
Input chars(std::string text, Modifiers m = kNone)
{
    return Input{0, std::move(text), m};
}
// The text stays empty, so the press can match by its code and not by a character.
Input key(std::int64_t code, Modifiers m = kNone)
{
    return Input{code, "", m};
}

Result command(Kind kind, std::int64_t amount = 0)
{
    return Result::of(kind, amount);
}
// Consumed means that the press was taken without giving a command, as with a digit of a repeat
// count. Unhandled means that the map gives the press no meaning in that area.
const Result kConsumed = Result::consumed();
const Result kUnhandled = Result::unhandled();

TEST(PanelKeyMapTest, FocusOrderAndRawValues)
{
    // These four checks pin the cycle field, grid, agenda, strip at both ends: going on from strip
    // wraps to field, and going back from field wraps to strip.
    EXPECT_EQ(PanelKeyMap::next(Focus::field), Focus::grid);
    EXPECT_EQ(PanelKeyMap::next(Focus::strip), Focus::field);
    EXPECT_EQ(PanelKeyMap::previous(Focus::field), Focus::strip);
    EXPECT_EQ(PanelKeyMap::previous(Focus::agenda), Focus::grid);
    for (Focus f : PanelKeyMap::allFocuses)
        EXPECT_EQ(PanelKeyMap::focusFromRawValue(PanelKeyMap::rawValue(f)), f);
    EXPECT_EQ(PanelKeyMap::rawValue(Focus::agenda), "agenda");
    // The lookup is exact about case, so a capitalised name finds no area.
    EXPECT_FALSE(PanelKeyMap::focusFromRawValue("Grid"));
}

// Single key presses on a fresh map.
TEST(PanelKeyMapTest, SingleKeys)
{
    const Modifiers commandShift = kCommand | kShift;
    const Modifiers commandOption = kCommand | kOption;
    const Modifiers shiftOption = kShift | kOption;
    // Letters match whatever their case, and the modifiers decide the rest: n and N with Command
    // both give a new event, while adding Shift makes the press unhandled. In the grid, Shift
    // turns h from a day into a month and j from a week into a year. One key can mean different
    // things by area, as Space does in grid, agenda and strip.
    const struct {
        const char* name;
        // A text of two digits is not read as a digit, and neither is the Arabic-Indic three, so
        // both stay unhandled. The kelvin sign, U+212A, has k as its lower case and therefore acts
        // as Control-k.
        Input input;
        Focus focus;
        Result expected;
    } cases[] = {
        // Global keys, the field included.
        {"new event", chars("n", kCommand), Focus::field, command(Kind::newEvent)},
        {"new event upper", chars("N", kCommand), Focus::agenda, command(Kind::newEvent)},
        {"join", chars("j", kCommand), Focus::grid, command(Kind::joinNextMeeting)},
        {"open", chars("o", kCommand), Focus::strip, command(Kind::openInCalendar)},
        {"settings", chars(",", kCommand), Focus::field, command(Kind::settings)},
        {"refresh", chars("r", commandOption), Focus::grid, command(Kind::refresh)},
        {"go to date", chars("T", commandShift), Focus::field, command(Kind::goToDate)},
        {"tab in field", key(KeyCode::tab), Focus::field, command(Kind::focusNext)},
        {"shift tab", key(KeyCode::tab, kShift), Focus::grid, command(Kind::focusPrevious)},
        {"escape in field", key(KeyCode::escape), Focus::field, command(Kind::escape)},
        {"option escape", key(KeyCode::escape, kOption), Focus::grid, kUnhandled},
        {"command shift n", chars("N", commandShift), Focus::field, kUnhandled},
        {"command shift n grid", chars("N", commandShift), Focus::grid, kUnhandled},
        {"command shift n agenda", chars("N", commandShift), Focus::agenda, kUnhandled},
        {"command shift n strip", chars("N", commandShift), Focus::strip, kUnhandled},
        {"kelvin sign lowers to k", Input{0, "\u212A", kControl}, Focus::grid, command(Kind::changeRows, -1)},
        // The field keeps everything else.
        {"p in field", chars("p"), Focus::field, kUnhandled},
        {"return in field", key(KeyCode::returnKey), Focus::field, kUnhandled},
        {"undo in field", chars("z", kCommand), Focus::field, kUnhandled},
        // Undo and redo.
        {"undo grid", chars("z", kCommand), Focus::grid, command(Kind::undo)},
        {"redo agenda", chars("Z", commandShift), Focus::agenda, command(Kind::redo)},
        {"undo strip", chars("z", kCommand), Focus::strip, command(Kind::undo)},
        // Toggles.
        {"pin grid", chars("p"), Focus::grid, command(Kind::togglePin)},
        {"pin shift agenda", chars("P", kShift), Focus::agenda, command(Kind::togglePin)},
        {"pin strip", chars("p"), Focus::strip, kUnhandled},
        {"week numbers", chars("W", kShift), Focus::grid, command(Kind::toggleWeekNumbers)},
        {"locations", chars("."), Focus::agenda, command(Kind::toggleLocations)},
        {"pin with command", chars("p", kCommand), Focus::grid, kUnhandled},
        // Grid.
        {"return", key(KeyCode::returnKey), Focus::grid, command(Kind::focusQuickEntry)},
        {"keypad enter", key(KeyCode::keypadEnter), Focus::grid, command(Kind::focusQuickEntry)},
        {"shift return", key(KeyCode::returnKey, kShift), Focus::grid, kUnhandled},
        {"space", key(KeyCode::space), Focus::grid, command(Kind::today)},
        {"option space", key(KeyCode::space, kOption), Focus::grid, kUnhandled},
        {"left", key(KeyCode::left), Focus::grid, command(Kind::moveDays, -1)},
        {"right", key(KeyCode::right), Focus::grid, command(Kind::moveDays, 1)},
        {"option left", key(KeyCode::left, kOption), Focus::grid, command(Kind::moveMonths, -1)},
        {"option right", key(KeyCode::right, kOption), Focus::grid, command(Kind::moveMonths, 1)},
        {"option shift left", key(KeyCode::left, shiftOption), Focus::grid, command(Kind::moveYears, -1)},
        {"option shift right", key(KeyCode::right, shiftOption), Focus::grid, command(Kind::moveYears, 1)},
        {"shift left", key(KeyCode::left, kShift), Focus::grid, kUnhandled},
        {"command left grid", key(KeyCode::left, kCommand), Focus::grid, kUnhandled},
        {"down", key(KeyCode::down), Focus::grid, command(Kind::moveWeeks, 1)},
        {"up", key(KeyCode::up), Focus::grid, command(Kind::moveWeeks, -1)},
        {"control j", chars("j", kControl), Focus::grid, command(Kind::changeRows, 1)},
        {"control K", chars("K", kControl), Focus::grid, command(Kind::changeRows, -1)},
        {"control j agenda", chars("j", kControl), Focus::agenda, kUnhandled},
        {"h", chars("h"), Focus::grid, command(Kind::moveDays, -1)},
        {"l", chars("l"), Focus::grid, command(Kind::moveDays, 1)},
        {"j", chars("j"), Focus::grid, command(Kind::moveWeeks, 1)},
        {"k", chars("k"), Focus::grid, command(Kind::moveWeeks, -1)},
        {"H", chars("H", kShift), Focus::grid, command(Kind::moveMonths, -1)},
        {"L", chars("L", kShift), Focus::grid, command(Kind::moveMonths, 1)},
        {"J", chars("J", kShift), Focus::grid, command(Kind::moveYears, 1)},
        {"K", chars("K", kShift), Focus::grid, command(Kind::moveYears, -1)},
        {"t", chars("t"), Focus::grid, command(Kind::today)},
        {"T", chars("T", kShift), Focus::grid, kUnhandled},
        {"h with option", chars("h", kOption), Focus::grid, kUnhandled},
        {"digit with shift", chars("3", kShift), Focus::grid, kUnhandled},
        {"zero first", chars("0"), Focus::grid, kUnhandled},
        {"digit", chars("5"), Focus::grid, kConsumed},
        {"two digits are not a digit", chars("12"), Focus::grid, kUnhandled},
        {"arabic-indic digit", chars("\u0663"), Focus::grid, kUnhandled},
        // Agenda.
        {"agenda return", key(KeyCode::returnKey), Focus::agenda, command(Kind::agendaOpen)},
        {"agenda enter", key(KeyCode::keypadEnter), Focus::agenda, command(Kind::agendaOpen)},
        {"agenda space", key(KeyCode::space), Focus::agenda, command(Kind::agendaSpace)},
        {"agenda delete", key(KeyCode::deleteKey), Focus::agenda, command(Kind::agendaDelete)},
        {"agenda forward delete", key(KeyCode::forwardDelete), Focus::agenda, command(Kind::agendaDelete)},
        {"agenda command delete", key(KeyCode::deleteKey, kCommand), Focus::agenda, kUnhandled},
        {"agenda down", key(KeyCode::down), Focus::agenda, command(Kind::agendaMove, 1)},
        {"agenda up", key(KeyCode::up), Focus::agenda, command(Kind::agendaMove, -1)},
        {"agenda edit", chars("E", kCommand), Focus::agenda, command(Kind::agendaEdit)},
        {"agenda copy", chars("c", kCommand), Focus::agenda, command(Kind::agendaCopy)},
        {"agenda copy link", chars("C", commandShift), Focus::agenda, command(Kind::agendaCopyLink)},
        {"agenda left", key(KeyCode::left), Focus::agenda, kUnhandled},
        {"agenda digit", chars("3"), Focus::agenda, kUnhandled},
        {"agenda h", chars("h"), Focus::agenda, kUnhandled},
        // Strip.
        {"strip space", key(KeyCode::space), Focus::strip, command(Kind::stripNow)},
        {"strip right", key(KeyCode::right), Focus::strip, command(Kind::stripOffset, 15)},
        {"strip left", key(KeyCode::left), Focus::strip, command(Kind::stripOffset, -15)},
        {"strip command right", key(KeyCode::right, kCommand), Focus::strip, command(Kind::stripOffset, 60)},
        {"strip command left", key(KeyCode::left, kCommand), Focus::strip, command(Kind::stripOffset, -60)},
        {"strip option right", key(KeyCode::right, kOption), Focus::strip, kUnhandled},
        {"strip down", key(KeyCode::down), Focus::strip, kUnhandled},
    };
    for (const auto& c : cases) {
        // Each case gets a new map, because a digit pressed earlier would stay pending and change
        // the amount of a later move.
        PanelKeyMap map;
        // Results compare the command with its amount.
        EXPECT_EQ(map.handle(c.input, c.focus), c.expected) << c.name;
    }
}

// Sequences of keys on one map, with the repeat count carried between them.
TEST(PanelKeyMapTest, RepeatCounts)
{
    struct Step {
        Input input;
        Focus focus;
        Result expected;
        // The pending count once the step is done; empty when there is none.
        std::optional<std::int64_t> countAfter;
    };
    // Digits build the count as ten times the count plus the digit: 1 then 2 gives 12. After 999
    // another 9 would give 9999, which is held at 999. A 0 is unhandled while no count is pending
    // but turns 1 into 10.
    const struct {
        const char* name;
        // A grid move multiplies its step by the count and then clears it, so Left after 10 gives
        // -10, and the second Right after 12 moves a single day. Return, Space and t clear the
        // count without using it. Other keys leave it alone: the 3 outlasts six presses before
        // Shift-l moves three months.
        std::vector<Step> steps;
    } cases[] = {
        {"12 right, then right",
         {{chars("1"), Focus::grid, kConsumed, 1},
          {chars("2"), Focus::grid, kConsumed, 12},
          {key(KeyCode::right), Focus::grid, command(Kind::moveDays, 12), std::nullopt},
          {key(KeyCode::right), Focus::grid, command(Kind::moveDays, 1), std::nullopt}}},
        {"capped at 999",
         {{chars("9"), Focus::grid, kConsumed, 9},
          {chars("9"), Focus::grid, kConsumed, 99},
          {chars("9"), Focus::grid, kConsumed, 999},
          {chars("9"), Focus::grid, kConsumed, 999},
          {key(KeyCode::down), Focus::grid, command(Kind::moveWeeks, 999), std::nullopt}}},
        {"zero after a digit",
         {{chars("0"), Focus::grid, kUnhandled, std::nullopt},
          {chars("1"), Focus::grid, kConsumed, 1},
          {chars("0"), Focus::grid, kConsumed, 10},
          {key(KeyCode::left), Focus::grid, command(Kind::moveDays, -10), std::nullopt}}},
        {"a count of one is one step",
         {{chars("1"), Focus::grid, kConsumed, 1},
          {key(KeyCode::up), Focus::grid, command(Kind::moveWeeks, -1), std::nullopt}}},
        {"the agenda neither uses nor clears the count",
         {{chars("4"), Focus::grid, kConsumed, 4},
          {key(KeyCode::up), Focus::agenda, command(Kind::agendaMove, -1), 4},
          {chars("c", kCommand), Focus::agenda, command(Kind::agendaCopy), 4},
          {key(KeyCode::right), Focus::grid, command(Kind::moveDays, 4), std::nullopt}}},
        {"global, undo, toggle, strip and unhandled keys keep the count",
         {{chars("3"), Focus::grid, kConsumed, 3},
          {key(KeyCode::tab), Focus::grid, command(Kind::focusNext), 3},
          {chars("z", kCommand), Focus::grid, command(Kind::undo), 3},
          {chars("p"), Focus::grid, command(Kind::togglePin), 3},
          {key(KeyCode::right), Focus::strip, command(Kind::stripOffset, 15), 3},
          {chars("x"), Focus::grid, kUnhandled, 3},
          {chars("q"), Focus::field, kUnhandled, 3},
          {chars("L", kShift), Focus::grid, command(Kind::moveMonths, 3), std::nullopt}}},
        {"moves of every kind read the count",
         {{chars("2"), Focus::grid, kConsumed, 2},
          {chars("j", kControl), Focus::grid, command(Kind::changeRows, 2), std::nullopt},
          {chars("3"), Focus::grid, kConsumed, 3},
          {key(KeyCode::left, kShift | kOption), Focus::grid, command(Kind::moveYears, -3), std::nullopt},
          {chars("5"), Focus::grid, kConsumed, 5},
          {key(KeyCode::right, kOption), Focus::grid, command(Kind::moveMonths, 5), std::nullopt},
          {chars("6"), Focus::grid, kConsumed, 6},
          {chars("K", kShift), Focus::grid, command(Kind::moveYears, -6), std::nullopt}}},
        {"return, space and t clear the count",
         {{chars("7"), Focus::grid, kConsumed, 7},
          {key(KeyCode::returnKey), Focus::grid, command(Kind::focusQuickEntry), std::nullopt},
          {chars("7"), Focus::grid, kConsumed, 7},
          {key(KeyCode::space), Focus::grid, command(Kind::today), std::nullopt},
          {chars("7"), Focus::grid, kConsumed, 7},
          {chars("t"), Focus::grid, command(Kind::today), std::nullopt}}},
    };
    for (const auto& c : cases) {
        // The steps of one case share this map, so their order is part of the test.
        PanelKeyMap map;
        int index = 0;
        for (const Step& step : c.steps) {
            EXPECT_EQ(map.handle(step.input, step.focus), step.expected) << c.name << ", step " << index;
            EXPECT_EQ(map.repeatCount(), step.countAfter) << c.name << ", step " << index;
            ++index;
        }
    }
}

TEST(PanelKeyMapTest, ClearRepeatCountForgetsThePendingCount)
{
    PanelKeyMap map;
    EXPECT_EQ(map.handle(chars("8"), Focus::grid), kConsumed);
    // A pending count takes part in equality, so a map with 8 waiting differs from a new one.
    EXPECT_NE(map, PanelKeyMap());
    map.clearRepeatCount();
    EXPECT_EQ(map, PanelKeyMap());
    EXPECT_EQ(map.handle(key(KeyCode::right), Focus::grid), command(Kind::moveDays, 1));
}

TEST(PanelKeyMapTest, CommandsWithoutPayloadCarryNoAmount)
{
    // Building a command drops an amount that its kind doesn't take, so 5 becomes 0 here, while
    // stripOffset keeps its -60.
    EXPECT_EQ(PanelKeyMap::Command::of(Kind::today, 5).amount, 0);
    EXPECT_EQ(PanelKeyMap::Command::of(Kind::stripOffset, -60).amount, -60);
    EXPECT_TRUE(PanelKeyMap::Command::hasAmount(Kind::agendaMove));
    EXPECT_FALSE(PanelKeyMap::Command::hasAmount(Kind::escape));
}

// Every kind is named after itself, by one name of its own that leads back
// to it, whatever its place in the list: a kind put in the middle moves no
// other kind's name.
TEST(PanelKeyMapTest, EveryKindHasItsOwnName)
{
    const std::vector<Kind> kinds = PanelKeyMap::allCommandKinds();
    // Stops the test if the list is too short, since the loop below would pass on an empty list
    // without checking anything.
    ASSERT_GE(kinds.size(), 30u);
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const Kind kind = kinds[i];
        // The position must equal the enumerator's value, so the list can't repeat a kind, skip
        // one in between or change the order.
        EXPECT_EQ(static_cast<std::size_t>(kind), i) << "in declaration order";
        const std::string_view name = PanelKeyMap::name(kind);
        EXPECT_FALSE(name.empty());
        // Inserting fails for a name already in the set, which catches two kinds that share one.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(PanelKeyMap::commandKind(name), kind) << name;
    }
    // The loop above would accept names swapped between two kinds, since each would still lead
    // back to its kind. Comparing with written-out names catches that.
    const std::pair<Kind, std::string_view> spotChecks[] = {
        {Kind::moveDays, "moveDays"},
        {Kind::stripOffset, "stripOffset"},
        {Kind::escape, "escape"},
        {Kind::openInCalendar, "openInCalendar"},
        {Kind::settings, "settings"},
        {Kind::toggleWeekNumbers, "toggleWeekNumbers"},
        {Kind::agendaCopyLink, "agendaCopyLink"},
        {Kind::redo, "redo"},
    };
    for (const auto& [kind, name] : spotChecks)
        EXPECT_EQ(PanelKeyMap::name(kind), name);
    // Names are looked up with exact case, so a capital S finds nothing although settings is a
    // kind.
    EXPECT_FALSE(PanelKeyMap::commandKind("Settings"));
    EXPECT_FALSE(PanelKeyMap::commandKind(""));
}

// Every row of the key table gives its command in each of its areas (with
// its amount; a grid move without a count is one step), so no row is hidden
// by another; no two rows of one area share a key; the keys that work
// everywhere work in the quick-entry field too.
TEST(PanelKeyMapTest, EveryRowOfTheKeyTableGivesItsCommandWhereItSays)
{
    const auto inputOf = [](const PanelKeyMap::Key& key) {
        // A zero character marks a key known by its code. It has to become an empty text, because
        // a string built from it would hold one NUL character instead of nothing.
        const std::string character = key.character != 0 ? std::string(1, key.character) : std::string();
        return Input{key.keyCode, character, key.modifiers};
    };
    // The rows passed so far; comparing a new row with these covers each pair once.
    std::vector<PanelKeyMap::Binding> seen;
    int everywhere = 0;
    for (const PanelKeyMap::Binding& row : PanelKeyMap::keyTable()) {
        const std::string name(PanelKeyMap::name(row.kind));
        for (const PanelKeyMap::Binding& other : seen) {
            // Two rows may use one key when their areas don't overlap, as Space does for grid,
            // agenda and strip. The bitwise and of the two area sets is nonzero when they have an
            // area in common.
            EXPECT_FALSE(other.key == row.key && (other.areas.rawValue & row.areas.rawValue) != 0)
                << name << " shares its key with " << PanelKeyMap::name(other.kind);
        }
        seen.push_back(row);
        everywhere += row.areas == PanelKeyMap::Areas::everywhere ? 1 : 0;
        for (const Focus focus : PanelKeyMap::allFocuses) {
            if (!row.areas.contains(focus))
                continue;
            // No count is pending on a new map, so a move comes out with the row's own amount.
            PanelKeyMap map;
            EXPECT_EQ(map.handle(inputOf(row.key), focus), command(row.kind, row.amount))
                << name << " in " << PanelKeyMap::rawValue(focus);
        }
    }
    // Nine is the number of kinds that the random test below accepts in the field.
    EXPECT_GE(everywhere, 9);
}

// The key shown with a command is its first in the table, in the
// direction of a move.
TEST(PanelKeyMapTest, ShownKeys)
{
    using Key = PanelKeyMap::Key;
    using Command = PanelKeyMap::Command;
    // The sign of the amount picks the key and its size doesn't matter: 3 months forward shows
    // Option-Right, -1 shows Option-Left. Where a command has several keys the earlier row wins,
    // so today shows Space and not t, and a deletion shows Delete and not Forward Delete.
    const struct {
        Command command;
        std::optional<Key> shown;
    } cases[] = {
        {Command::of(Kind::settings), Key::typed(kCommand, ',')},
        {Command::of(Kind::goToDate), Key::typed(kCommand | kShift, 't')},
        {Command::of(Kind::refresh), Key::typed(kCommand | kOption, 'r')},
        {Command::of(Kind::focusPrevious), Key::code(kShift, KeyCode::tab)},
        {Command::of(Kind::moveMonths, -1), Key::code(kOption, KeyCode::left)},
        {Command::of(Kind::moveMonths, 3), Key::code(kOption, KeyCode::right)},
        {Command::of(Kind::today), Key::code(kNone, KeyCode::space)},
        {Command::of(Kind::togglePin), Key::typed(kNone, 'p')},
        {Command::of(Kind::agendaDelete), Key::code(kNone, KeyCode::deleteKey)},
        {Command::of(Kind::stripNow), Key::code(kNone, KeyCode::space)},
        {Command::of(Kind::undo), Key::typed(kCommand, 'z')},
        // A move has no key without a direction.
        {Command::of(Kind::moveDays, 0), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelKeyMap::shownKey(c.command), c.shown) << PanelKeyMap::name(c.command.kind);
    for (const Kind kind : PanelKeyMap::allCommandKinds()) {
        // Both directions are tried because the sign selects the row of a move. For a kind without
        // an amount the two commands are the same, as building them sets the amount to 0.
        const bool hasKey = PanelKeyMap::shownKey(PanelKeyMap::Command::of(kind, 1)).has_value() ||
                            PanelKeyMap::shownKey(PanelKeyMap::Command::of(kind, -1)).has_value();
        EXPECT_TRUE(hasKey) << PanelKeyMap::name(kind) << " has no key";
    }
}

// A key of an area's command, in that area and no other.
TEST(PanelKeyMapTest, IsKeyAsksTheTableInOneArea)
{
    // Matching ignores the letter's case, as handling does. The next check fails to match because
    // of the area, not because of the small e.
    EXPECT_TRUE(PanelKeyMap::isKey(chars("E", kCommand), Kind::agendaEdit, Focus::agenda));
    EXPECT_FALSE(PanelKeyMap::isKey(chars("e", kCommand), Kind::agendaEdit, Focus::grid));
    EXPECT_TRUE(PanelKeyMap::isKey(key(KeyCode::forwardDelete), Kind::agendaDelete, Focus::agenda));
    // Modifiers have to match exactly, so Delete with Shift is not a key for deleting in the
    // agenda.
    EXPECT_FALSE(PanelKeyMap::isKey(key(KeyCode::deleteKey, kShift), Kind::agendaDelete, Focus::agenda));
    EXPECT_TRUE(PanelKeyMap::isKey(chars("j", kCommand), Kind::joinNextMeeting, Focus::agenda));
    EXPECT_FALSE(PanelKeyMap::isKey(chars("j", kCommand), Kind::agendaCopy, Focus::agenda));
}

// Seeded random key presses: the count stays within 1 ... 999, moves never
// exceed it, and the field only ever sees the global keys.
TEST(PanelKeyMapTest, RandomKeysKeepTheInvariants)
{
    // The fixed seed repeats the same presses on each run, so a failure can be reproduced. Adding
    // or removing a draw in the loop changes the presses after it.
    std::mt19937 random(20240307);
    // Besides keys with a meaning, these hold awkward input: empty text, bytes that aren't valid
    // UTF-8, characters outside ASCII and a NUL character. The NUL needs its length given, since
    // the bare literal would be read as an empty string.
    const std::vector<std::string> texts{"",           "0",
                                         "1",          "5",
                                         "9",          "h",
                                         "H",          "j",
                                         "J",          "k",
                                         "K",          "l",
                                         "L",          "t",
                                         "T",          "p",
                                         "P",          "w",
                                         ".",          ",",
                                         "z",          "Z",
                                         "n",          "c",
                                         "e",          "r",
                                         "o",          "12",
                                         "\u212A",     "\xff",
                                         "\xc3",       "\u0663",
                                         "\U0001F600", std::string("\0", 1)};
    // The codes include a negative and a very large one. They are paired with texts at random, so
    // a press may carry a code and a text that don't belong together.
    const std::vector<std::int64_t> codes{0, 36, 48, 49, 51, 53, 76, 117, 123, 124, 125, 126, -1, 1 << 30};
    // One map lives through the whole loop, so counts arise from long mixed sequences.
    PanelKeyMap map;
    for (int k = 0; k < 20000; ++k) {
        // Braces evaluate their parts from left to right, so the three draws happen in a fixed
        // order. Between the parentheses of a function call the order would be up to the compiler,
        // and the sequence could differ.
        const Input input{codes[random() % codes.size()], texts[random() % texts.size()],
                          Modifiers{static_cast<int>(random() % 16)}};
        const Focus focus = PanelKeyMap::allFocuses[random() % 4];
        const auto before = map.repeatCount();
        const Result result = map.handle(input, focus);
        if (const auto count = map.repeatCount()) {
            EXPECT_GE(*count, 1);
            EXPECT_LE(*count, PanelKeyMap::maximumRepeatCount);
        }
        // Outside the grid a press may neither build, use nor clear the count.
        if (focus != Focus::grid) {
            EXPECT_EQ(map.repeatCount(), before);
        }
        if (result.kind == Result::Kind::consumed) {
            EXPECT_EQ(focus, Focus::grid);
        }
        if (result.kind == Result::Kind::command) {
            // Moves back have negative amounts, so the size is what gets compared. The strip's
            // fixed steps of 15 and 60 also lie below the limit of 999.
            EXPECT_LE(std::abs(result.command.amount), PanelKeyMap::maximumRepeatCount);
            // Typing in the field must not set off undo, pinning or other panel commands, so just
            // the kinds that work everywhere may come out.
            if (focus == Focus::field) {
                const Kind kind = result.command.kind;
                EXPECT_TRUE(kind == Kind::newEvent || kind == Kind::joinNextMeeting || kind == Kind::openInCalendar ||
                            kind == Kind::settings || kind == Kind::refresh || kind == Kind::goToDate ||
                            kind == Kind::focusNext || kind == Kind::focusPrevious || kind == Kind::escape);
            }
        }
        // On average once in 50 presses the count is dropped from outside, so new counts also
        // begin without a move before them.
        if (random() % 50 == 0)
            map.clearRepeatCount();
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
