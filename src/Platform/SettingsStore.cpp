/*
 * Holds what the stores have in common: the registered defaults, the typed reads, the checks
 * before a write and the telling of observers. Reads go through object(), which asks the derived
 * store first and the defaults second. A derived store validates a write, changes its own values,
 * and passes the result of changedKeys() to notify(). defaultsMutex_ guards only defaults_, and no
 * virtual method is called while it is held, which keeps it out of lock cycles with a derived
 * store's mutex.
 */
#include "Platform/SettingsStore.h"

#include "Platform/SettingsStoreText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vantrel {

// ---------------------------------------------------------------------------
// Observers

SettingsStore::SettingsStore() = default;

SettingsStore::~SettingsStore() = default;

SettingsStore::Subscription SettingsStore::observe(Observer observer, Deliver deliver)
{
    return changed_.connect(std::move(deliver), std::move(observer));
}

void SettingsStore::notify(SettingsChange change)
{
    // A write that leaves the effective values as they were ends here, so observers are not called
    // for it.
    if (change.keys.empty()) {
        return;
    }
    changed_.notify(change);
}

// ---------------------------------------------------------------------------
// Reads and defaults

std::optional<SettingsStore::Value> SettingsStore::object(std::string_view key) const
{
    // Tests for presence, not content, so a stored JSON null hides the default.
    if (auto stored = storedObject(key)) {
        return stored;
    }
    std::lock_guard lock(defaultsMutex_);
    auto it = defaults_.find(key);
    if (it == defaults_.end()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<bool> SettingsStore::boolValue(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::int64_t> SettingsStore::intValue(std::string_view key) const
{
    auto value = object(key);
    if (!value) {
        return std::nullopt;
    }
    // Unsigned must be tested first, because is_number_integer() is true for unsigned numbers too.
    // 9223372036854775808 is one above the int64 maximum and reads as none; 3.0 is a float and
    // falls through to none as well.
    if (value->is_number_unsigned()) {
        auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<double> SettingsStore::doubleValue(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

std::optional<std::string> SettingsStore::stringValue(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

SettingsWriteResult SettingsStore::setDouble(std::string_view key, double value)
{
    if (!std::isfinite(value)) {
        return {"cannot store a number that is not finite under " + std::string(key)};
    }
    return set(key, Value(value));
}

SettingsWriteResult SettingsStore::check(std::string_view key, const Value& value) const
{
    if (auto error = validateWrite(key, value); !error.empty()) {
        return {error};
    }
    Value candidate = storedValues();
    candidate[std::string(key)] = value;
    return {validateSize(key, candidate)};
}

void SettingsStore::registerDefaults(const Value& defaults)
{
    if (!defaults.is_object()) {
        return;
    }
    // JSON objects iterate in key order here, which keeps this list sorted as SettingsChange
    // promises.
    std::vector<std::string> changed;
    {
        std::lock_guard lock(defaultsMutex_);
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            auto old = defaults_.find(it.key());
            // Compared before the assignment below, which would make old equal to the new value.
            bool differs = old == defaults_.end() || *old != it.value();
            defaults_[it.key()] = it.value();
            if (differs) {
                changed.push_back(it.key());
            }
        }
    }
    // Only keys without a stored value change their effective value.
    std::erase_if(changed, [this](const std::string& key) { return storedObject(key).has_value(); });
    notify({std::move(changed), false});
}

SettingsStore::Value SettingsStore::registeredDefaults() const
{
    std::lock_guard lock(defaultsMutex_);
    return defaults_;
}

SettingsStore::Value SettingsStore::effectiveValues() const
{
    Value result = registeredDefaults();
    Value stored = storedValues();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        result[it.key()] = it.value();
    }
    return result;
}

std::vector<std::string> SettingsStore::changedKeys(const Value& before, const Value& after) const
{
    std::set<std::string> keys;
    for (auto it = before.begin(); it != before.end(); ++it) {
        keys.insert(it.key());
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        keys.insert(it.key());
    }
    std::vector<std::string> changed;
    // Held to the end because effective() may return pointers into defaults_.
    std::lock_guard lock(defaultsMutex_);
    auto effective = [this](const Value& values, const std::string& key) -> const Value* {
        if (auto it = values.find(key); it != values.end()) {
            return &*it;
        }
        if (auto it = defaults_.find(key); it != defaults_.end()) {
            return &*it;
        }
        return nullptr;
    };
    for (const auto& key : keys) {
        const Value* a = effective(before, key);
        const Value* b = effective(after, key);
        // Changed when just one side has a value or both have unequal ones. With a default of 5,
        // going from a stored 5 to nothing is no change; going from a stored 7 to nothing is one.
        if ((a == nullptr) != (b == nullptr) || (a && *a != *b)) {
            changed.push_back(key);
        }
    }
    return changed;
}

std::string SettingsStore::validateWrite(std::string_view key, const Value& value)
{
    if (key.empty()) {
        return "cannot store a setting without a key";
    }
    if (SettingsStoreText::containsControlCharacter(key)) {
        return "cannot store a setting whose name holds a control character";
    }
    // Comes before dump(), which recurses into nested values and uses stack for each level.
    if (SettingsStoreText::nestsTooDeep(value)) {
        return "cannot store " + std::string(key) + ": nested deeper than a settings file may hold";
    }
    // The message quotes at most 64 bytes of the key, since the key may itself be the overlong
    // text.
    if (key.size() > SettingsStoreText::maximumTextLength || SettingsStoreText::holdsTooLongText(value)) {
        return "cannot store " + std::string(key.substr(0, 64)) + ": a text longer than " +
               std::to_string(SettingsStoreText::maximumTextLength) + " bytes";
    }
    // dump() throws on strings that are not valid UTF-8; the text it returns is discarded, only
    // the exception counts.
    try {
        (void)nlohmann::json(std::string(key)).dump();
        (void)value.dump();
    } catch (const nlohmann::json::exception&) {
        return "cannot store " + std::string(key) + ": text that is not valid UTF-8";
    }
    // dump() writes NaN and infinity as null without throwing, so they need a test of their own.
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        return "cannot store a number that is not finite under " + std::string(key);
    }
    if (SettingsStoreText::holdsControlCharacter(value)) {
        return "cannot store " + std::string(key) + ": a text with a control character";
    }
    return {};
}

// Takes all values as the write would leave them, because the limit applies to the whole file and
// not to one value; the key serves the message only.
std::string SettingsStore::validateSize(std::string_view key, const Value& storedValuesAfter)
{
    if (SettingsStoreText::fitsInFile(storedValuesAfter))
        return {};
    return "cannot store " + std::string(key) + ": the settings would no longer fit in " +
           std::to_string(SettingsStoreText::maximumFileSize / (1024 * 1024)) + " MiB";
}

} // namespace vantrel
