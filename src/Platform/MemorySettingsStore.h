#pragma once

#include "Platform/SettingsStore.h"

#include <mutex>
#include <optional>
#include <string_view>

namespace vantrel {

// In-memory store for tests and for callers that need no persistence.
class MemorySettingsStore final : public SettingsStore {
public:
    MemorySettingsStore() = default;
    explicit MemorySettingsStore(Value storedValues);

    std::optional<Value> storedObject(std::string_view key) const override;
    SettingsWriteResult set(std::string_view key, Value value) override;
    SettingsWriteResult remove(std::string_view key) override;
    SettingsWriteResult removeAll() override;
    Value storedValues() const override;
    SettingsWriteResult synchronize() override { return {}; }

    // Replaces the stored values as if another process had written them:
    // observers hear the changed keys with `external` set.
    void simulateExternalChange(Value storedValues);

private:
    mutable std::mutex mutex_;
    Value values_ = Value::object();
};

} // namespace vantrel
