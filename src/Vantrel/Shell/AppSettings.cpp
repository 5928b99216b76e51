/*
 * Turns settings given as text into stored values, and the stored values back into one JSON
 * object. apply() lowers the case of the text, then the branch for the key checks it, and the
 * store is written only after the check passes. snapshot() reads each registered key through the
 * store and adds the shortcut's text under "hotkey", a key that apply() refuses.
 */
#include "Vantrel/Shell/AppSettings.h"

#include "Vantrel/Shell/Theme.h"
#include "Vantrel/Shell/ToggleShortcut.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vantrel {

namespace {

// The root locale keeps the result the same for every user: under Turkish rules "LIGHT" would get
// a dotless i and no longer match "light".
std::string lowerCased(std::string_view text)
{
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

// Expects text that lowerCased() has been through, so "YES" arrives as "yes". Other text, the
// empty one included, gives none, which apply() can tell from false.
std::optional<bool> boolFromText(const std::string& lower)
{
    if (lower == "true" || lower == "1" || lower == "yes") {
        return true;
    }
    if (lower == "false" || lower == "0" || lower == "no") {
        return false;
    }
    return std::nullopt;
}

} // namespace

void AppSettings::registerDefaults(SettingsStore& store)
{
    using Schema = SettingsSchema;
    SettingsStore::Value defaults = SettingsStore::Value::object();
    Schema::addDefaults(defaults, Schema::allowURLCommands, Schema::appearanceTheme, Schema::accentTheme,
                        Schema::hasSeenWelcome);
    store.registerDefaults(defaults);
}

nlohmann::json AppSettings::snapshot(const SettingsStore& store)
{
    nlohmann::json result = nlohmann::json::object();
    for (auto key : allKeys) {
        if (auto value = store.object(key)) {
            result[std::string(key)] = *value;
        }
    }
    auto shortcut = ToggleShortcut::current(store);
    result[std::string(hotkeyKey)] = shortcut ? ToggleShortcut::displayText(*shortcut) : std::string();
    return result;
}

std::optional<std::string> AppSettings::apply(SettingsStore& store, std::string_view key, std::string_view value)
{
    // Only the value is folded; the key has to match exactly.
    const std::string lower = lowerCased(value);
    if (key == allowURLCommands || key == hasSeenWelcome) {
        auto flag = boolFromText(lower);
        if (!flag) {
            return std::string(key) + " needs true or false";
        }
        (void)store.setBool(key, *flag);
        return std::nullopt;
    }
    // The lowered text is both checked and stored, so "Dark" is kept as "dark".
    if (key == appearanceTheme) {
        if (!appAppearanceFromRawValue(lower)) {
            return std::string(key) + " needs system, light or dark";
        }
        (void)store.setString(key, lower);
        return std::nullopt;
    }
    if (key == accentTheme) {
        if (!accentThemeFromRawValue(lower)) {
            std::string list;
            for (auto accent : allAccentThemes) {
                if (!list.empty()) {
                    list += ", ";
                }
                list += rawValue(accent);
            }
            return std::string(key) + " needs one of: " + list;
        }
        (void)store.setString(key, lower);
        return std::nullopt;
    }
    // Reached when no branch above took the key. A key added to allKeys needs a branch of its own,
    // or it is refused here while the message lists it as known.
    std::string known;
    for (auto k : allKeys) {
        if (!known.empty()) {
            known += ", ";
        }
        known += k;
    }
    return "unknown setting " + std::string(key) + "; known: " + known;
}

} // namespace vantrel
