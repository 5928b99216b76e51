#pragma once

// The way in of URL commands: the gate (allowURLCommands, or a debug run)
// applied to each list as it arrives, and the queue that keeps accepted
// lists until the panel and the menu-bar item exist.

#include "Vantrel/App/UrlCommand.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

class UrlCommandQueue {
public:
    // `allowed` answers the gate at the moment a list arrives.
    explicit UrlCommandQueue(std::function<bool()> allowed);

    // One delivered list: dropped with "url ignored: allowURLCommands is off"
    // when the gate is closed; run at once when a target is set; else kept.
    void receive(std::vector<std::string> urls);

    // Sets the target and runs the kept lists on it, in arrival order. The
    // target must outlive the queue (or be cleared first).
    void setTarget(UrlCommandTarget* target);

    std::size_t pendingCount() const { return pending_.size(); }

private:
    std::function<bool()> allowed_;
    UrlCommandTarget* target_ = nullptr;
    std::vector<std::string> pending_;
};

} // namespace vantrel
