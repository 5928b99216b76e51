/*
 * Checks each list of URLs against the gate as it arrives, then runs it or holds it until
 * setTarget() supplies a target.
 */
#include "Vantrel/App/UrlCommandQueue.h"

#include "Platform/Log.h"

namespace vantrel {

UrlCommandQueue::UrlCommandQueue(std::function<bool()> allowed) : allowed_(std::move(allowed)) {}

void UrlCommandQueue::receive(std::vector<std::string> urls)
{
    if (!allowed_ || !allowed_()) {
        Log::debug([] { return "url ignored: allowURLCommands is off"; });
        return;
    }
    if (target_ != nullptr) {
        UrlCommand::run(urls, *target_);
        return;
    }
    pending_.insert(pending_.end(), std::make_move_iterator(urls.begin()), std::make_move_iterator(urls.end()));
}

void UrlCommandQueue::setTarget(UrlCommandTarget* target)
{
    target_ = target;
    if (target_ == nullptr || pending_.empty())
        return;
    // Emptied before the run, so a call back into the queue from the target can't run the same
    // URLs twice.
    const auto urls = std::exchange(pending_, {});
    UrlCommand::run(urls, *target_);
}

} // namespace vantrel
