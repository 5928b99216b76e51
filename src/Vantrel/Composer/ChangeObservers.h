#pragma once

// The observers of one observable model: views register a callback and are
// called after every change of the model's published state. Main executor
// only. An observer may remove itself (or others) while being called.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace vantrel {

class ChangeObservers {
public:
    using Observer = std::function<void()>;

    std::uint64_t add(Observer observer)
    {
        const std::uint64_t id = nextID_++;
        observers_.emplace(id, std::move(observer));
        return id;
    }
    void remove(std::uint64_t id) { observers_.erase(id); }
    void notify() const
    {
        std::vector<std::uint64_t> ids;
        ids.reserve(observers_.size());
        for (const auto& entry : observers_)
            ids.push_back(entry.first);
        for (auto id : ids) {
            auto it = observers_.find(id);
            if (it != observers_.end()) {
                Observer copy = it->second;
                copy();
            }
        }
    }

private:
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t nextID_ = 1;
};

} // namespace vantrel
