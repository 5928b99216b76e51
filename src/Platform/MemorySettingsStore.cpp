/*
 * Keeps the settings in one JSON object guarded by a mutex. Each write records under the lock what
 * was there before, releases the lock, and then passes the keys whose effective value changed to
 * notify(). That order matters: an observer without a delivery function runs inside notify() and
 * may use the store, which would deadlock on a held mutex.
 */
#include "Platform/MemorySettingsStore.h"

#include <utility>

namespace vantrel {

MemorySettingsStore::MemorySettingsStore(Value storedValues)
{
    // values_ must stay an object, so any other JSON type is ignored and the store starts empty.
    if (storedValues.is_object()) {
        values_ = std::move(storedValues);
    }
}

std::optional<SettingsStore::Value> MemorySettingsStore::storedObject(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return *it;
}

SettingsWriteResult MemorySettingsStore::set(std::string_view key, Value value)
{
    if (auto error = validateWrite(key, value); !error.empty()) {
        return {error};
    }
    Value before = Value::object();
    Value after = Value::object();
    {
        std::lock_guard lock(mutex_);
        std::string k(key);
        // The size check needs the whole map as it would become; trying the value on a copy leaves
        // values_ untouched on refusal.
        Value candidate = values_;
        candidate[k] = value;
        if (auto tooLarge = validateSize(key, candidate); !tooLarge.empty()) {
            return {tooLarge};
        }
        if (auto it = values_.find(k); it != values_.end()) {
            before[k] = *it;
        }
        after[k] = value;
        values_[k] = std::move(value);
    }
    notify({changedKeys(before, after), false});
    return {};
}

SettingsWriteResult MemorySettingsStore::remove(std::string_view key)
{
    Value before = Value::object();
    {
        std::lock_guard lock(mutex_);
        std::string k(key);
        auto it = values_.find(k);
        if (it == values_.end()) {
            return {};
        }
        before[k] = *it;
        values_.erase(k);
    }
    // With 5 stored and a default of 5, removing the key changes no effective value and observers
    // hear nothing.
    notify({changedKeys(before, Value::object()), false});
    return {};
}

SettingsWriteResult MemorySettingsStore::removeAll()
{
    Value before;
    {
        std::lock_guard lock(mutex_);
        before = std::exchange(values_, Value::object());
    }
    notify({changedKeys(before, Value::object()), false});
    return {};
}

SettingsStore::Value MemorySettingsStore::storedValues() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

void MemorySettingsStore::simulateExternalChange(Value storedValues)
{
    if (!storedValues.is_object()) {
        storedValues = Value::object();
    }
    Value before;
    {
        std::lock_guard lock(mutex_);
        // Copied, not moved, because the diff below still reads storedValues.
        before = std::exchange(values_, storedValues);
    }
    notify({changedKeys(before, storedValues), true});
}

} // namespace vantrel
