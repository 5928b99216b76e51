#pragma once

// A change signal without a value: observers connect a callback and keep the
// returned Connection; dropping (or resetting) the Connection disconnects.
// Single-threaded (the main thread); callbacks may connect, disconnect or
// emit again while the signal is being emitted.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vantrel {

class PanelSignal {
public:
    using Slot = std::function<void()>;

    class Connection {
    public:
        Connection() = default;
        ~Connection() { reset(); }
        Connection(Connection&& other) noexcept = default;
        Connection& operator=(Connection&& other) noexcept
        {
            if (this != &other) {
                reset();
                slots_ = std::move(other.slots_);
                id_ = other.id_;
            }
            return *this;
        }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        void reset()
        {
            if (auto table = slots_.lock())
                table->erase(id_);
            slots_.reset();
        }
        explicit operator bool() const { return !slots_.expired(); }

    private:
        friend class PanelSignal;
        std::weak_ptr<std::map<std::uint64_t, Slot>> slots_;
        std::uint64_t id_ = 0;
    };

    [[nodiscard]] Connection connect(Slot slot)
    {
        Connection connection;
        connection.id_ = nextID_++;
        slots_->emplace(connection.id_, std::move(slot));
        connection.slots_ = slots_;
        return connection;
    }

    // Calls every connected slot once, in connection order.
    void send()
    {
        const auto table = slots_;
        std::vector<std::uint64_t> ids;
        ids.reserve(table->size());
        for (const auto& [id, slot] : *table)
            ids.push_back(id);
        for (const auto id : ids) {
            const auto found = table->find(id);
            if (found == table->end())
                continue;
            const Slot slot = found->second; // a slot may disconnect itself
            slot();
        }
    }

    std::size_t connectionCount() const { return slots_->size(); }

private:
    std::shared_ptr<std::map<std::uint64_t, Slot>> slots_ = std::make_shared<std::map<std::uint64_t, Slot>>();
    std::uint64_t nextID_ = 1;
};

} // namespace vantrel
