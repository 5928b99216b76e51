#include "EventService/Eds/EdsLoop.h"

#include "EventService/Records/EventServiceError.h"

namespace vantrel::eds {

Loop::Loop(std::chrono::milliseconds callTimeout, std::function<void()> callHook)
    : callTimeout_(callTimeout), callHook_(std::move(callHook))
{
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, TRUE);
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        // What g_main_loop_run does, written out: the leak checker's
        // suppressions (tests/sanitizers/lsan.supp) name g_main_loop_run for
        // the threads EDS and GDBus run their own loops on, and must never
        // match this one.
        while (g_main_loop_is_running(loop_))
            g_main_context_iteration(context_, TRUE);
        g_main_context_pop_thread_default(context_);
        // Set when the owner was destroyed while this thread was stuck: it
        // ends here, once the stuck call returned.
        std::shared_ptr<void> last = std::move(keepAlive_);
    });
}

Loop::~Loop()
{
    stop();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void Loop::stop()
{
    if (thread_.joinable()) {
        g_main_loop_quit(loop_);
        thread_.join();
    }
}

namespace {

struct Posted {
    Loop* loop;
    std::function<void()> work;
};

} // namespace

void Loop::post(std::function<void()> work)
{
    auto* boxed = new Posted{this, std::move(work)};
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* posted = static_cast<Posted*>(data);
            if (posted->loop->iterating_ > 0)
                posted->loop->held_.push_back(std::move(posted->work));
            else
                posted->work();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<Posted*>(data); });
}

void Loop::iterateUntil(const std::function<bool()>& done)
{
    ++iterating_;
    while (!done())
        g_main_context_iteration(context_, TRUE);
    if (--iterating_ == 0) {
        auto held = std::move(held_);
        held_.clear();
        for (auto& work : held)
            post(std::move(work));
    }
}

void Loop::onLoop(std::function<void()> work)
{
    if (isCurrent())
        work();
    else
        post(std::move(work));
}

void Loop::failTimedOut(const CallTimedOut& timedOut)
{
    if (timedOut.started)
        throw EventServiceError::store("The calendar service did not answer in time; the change may still be "
                                       "saved once it answers.");
    throw EventServiceError::store("The calendar service is not answering right now; nothing was changed. "
                                   "Try again in a moment.");
}

void Loop::detachAndEndWith(std::function<void()> last, std::shared_ptr<void> keepAlive)
{
    thread_.detach();
    post([this, last = std::move(last), keep = std::move(keepAlive)]() mutable {
        last();
        keepAlive_ = std::move(keep);
        g_main_loop_quit(loop_);
    });
}

void Loop::noteAbandoned()
{
    Log::debug([] { return std::string("events: the calendar service did not answer in time; call abandoned"); });
}

} // namespace vantrel::eds
