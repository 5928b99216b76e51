/*
 * Reads and writes the toggle shortcut in the settings store and renders it as text. The stored
 * value has three meanings that current() and set() must agree on: no entry stands for the default
 * shortcut, null for no shortcut, and an object with two integers for a chosen one. displayText
 * builds on keyName, which searches the table of key codes and yields nothing for a code it lacks.
 */
#include "Vantrel/Shell/ToggleShortcut.h"

#include <limits>
#include <utility>

namespace vantrel {

namespace {

struct KeyName {
    int code;
    const char* name;
};

// Virtual key codes of the settings file format and their names.
constexpr KeyName keyNames[] = {
    {0, "A"},       {1, "S"},          {2, "D"},      {3, "F"},        {4, "H"},      {5, "G"},      {6, "Z"},
    {7, "X"},       {8, "C"},          {9, "V"},      {11, "B"},       {12, "Q"},     {13, "W"},     {14, "E"},
    {15, "R"},      {16, "Y"},         {17, "T"},     {18, "1"},       {19, "2"},     {20, "3"},     {21, "4"},
    {22, "6"},      {23, "5"},         {24, "="},     {25, "9"},       {26, "7"},     {27, "-"},     {28, "8"},
    {29, "0"},      {30, "]"},         {31, "O"},     {32, "U"},       {33, "["},     {34, "I"},     {35, "P"},
    {36, "Return"}, {37, "L"},         {38, "J"},     {39, "'"},       {40, "K"},     {41, ";"},     {42, "\\"},
    {43, ","},      {44, "/"},         {45, "N"},     {46, "M"},       {47, "."},     {48, "Tab"},   {49, "Space"},
    {50, "`"},      {51, "Backspace"}, {53, "Esc"},   {64, "F17"},     {65, "Num+."}, {67, "Num+*"}, {69, "Num++"},
    {71, "Clear"},  {75, "Num+/"},     {76, "Enter"}, {78, "Num+-"},   {79, "F18"},   {80, "F19"},   {81, "Num+="},
    {82, "Num+0"},  {83, "Num+1"},     {84, "Num+2"}, {85, "Num+3"},   {86, "Num+4"}, {87, "Num+5"}, {88, "Num+6"},
    {89, "Num+7"},  {90, "F20"},       {91, "Num+8"}, {92, "Num+9"},   {96, "F5"},    {97, "F6"},    {98, "F7"},
    {99, "F3"},     {100, "F8"},       {101, "F9"},   {103, "F11"},    {105, "F13"},  {106, "F16"},  {107, "F14"},
    {109, "F10"},   {111, "F12"},      {113, "F15"},  {114, "Help"},   {115, "Home"}, {116, "PgUp"}, {117, "Del"},
    {118, "F4"},    {119, "End"},      {120, "F2"},   {121, "PgDown"}, {122, "F1"},   {123, "Left"}, {124, "Right"},
    {125, "Down"},  {126, "Up"},
};

// Yields a value only for an integer that fits an int; a missing member, a fraction, text or an
// overflow all give nullopt, so the caller handles them alike.
std::optional<int> intMember(const nlohmann::json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    // Unsigned numbers are checked in their own type, because one above the signed 64-bit maximum
    // could turn negative if read as signed. 4294967296, for instance, is rejected here, not cut
    // down to 0.
    if (it->is_number_unsigned()) {
        auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            return std::nullopt;
        }
        return static_cast<int>(u);
    }
    auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(v);
}

} // namespace

std::optional<std::string> ToggleShortcut::keyName(int keyCode)
{
    for (const auto& entry : keyNames) {
        if (entry.code == keyCode) {
            return entry.name;
        }
    }
    return std::nullopt;
}

std::optional<CarbonShortcut> ToggleShortcut::current(const SettingsStore& store)
{
    auto stored = store.object(settingsKey);
    if (!stored) {
        return defaultShortcut;
    }
    // Null is a deliberate "none" and must be told apart from malformed values, which fall back to
    // the default below.
    if (stored->is_null()) {
        return std::nullopt;
    }
    if (!stored->is_object()) {
        return defaultShortcut;
    }
    auto keyCode = intMember(*stored, "carbonKeyCode");
    auto modifiers = intMember(*stored, "carbonModifiers");
    // One bad member discards both, so a stored key is never combined with default modifiers.
    if (!keyCode || !modifiers) {
        return defaultShortcut;
    }
    return CarbonShortcut{*keyCode, *modifiers};
}

SettingsWriteResult ToggleShortcut::set(SettingsStore& store, std::optional<CarbonShortcut> shortcut)
{
    if (!shortcut) {
        // Null is stored instead of removing the key, since a missing key would bring the default
        // shortcut back on the next read.
        return store.set(settingsKey, nullptr);
    }
    return store.set(settingsKey, {{"carbonKeyCode", shortcut->keyCode}, {"carbonModifiers", shortcut->modifiers}});
}

std::string ToggleShortcut::displayText(CarbonShortcut shortcut)
{
    std::string text;
    // Names appear in the order of the calls below, whatever the bits' order, and bits outside the
    // four masks leave no trace in the text.
    auto add = [&](int mask, const char* name) {
        if ((shortcut.modifiers & mask) != 0) {
            text += name;
            text += '+';
        }
    };
    add(controlMask, "Super");
    add(commandMask, "Ctrl");
    add(optionMask, "Alt");
    add(shiftMask, "Shift");
    auto name = keyName(shortcut.keyCode);
    // Option and shift with code 49 give "Alt+Shift+Space"; code 10 is not in the table, so
    // without modifiers it reads "Key 10".
    text += name ? *name : "Key " + std::to_string(shortcut.keyCode);
    return text;
}

} // namespace vantrel
