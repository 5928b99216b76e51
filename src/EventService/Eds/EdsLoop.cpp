#include "EventService/Eds/EdsLoop.h"

#include "EventService/Records/EventServiceError.h"

namespace vantrel::eds {

// The queued work runs from a source of its own: ready while work is queued
// and no work is iterating the context below it. GLib never dispatches a
// source inside its own dispatch, so work queued by queued work waits for
// its turn too.
struct Loop::QueueSource {
    GSource source;
    Loop* loop;
};

GSourceFuncs Loop::queueFuncs_ = {
    [](GSource* source, gint* timeout) -> gboolean {
        *timeout = -1;
        return reinterpret_cast<QueueSource*>(source)->loop->mayRunQueued();
    },
    [](GSource* source) -> gboolean { return reinterpret_cast<QueueSource*>(source)->loop->mayRunQueued(); },
    [](GSource* source, GSourceFunc, gpointer) -> gboolean {
        reinterpret_cast<QueueSource*>(source)->loop->runQueued();
        return G_SOURCE_CONTINUE;
    },
    nullptr,
    nullptr,
    nullptr,
};

Loop::Loop(std::chrono::milliseconds callTimeout, std::function<void()> callHook,
           std::function<void()> abandonedCallEnded)
    : callTimeout_(callTimeout), callHook_(std::move(callHook)), abandonedCallEnded_(std::move(abandonedCallEnded))
{
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, TRUE);
    queueSource_ = g_source_new(&queueFuncs_, sizeof(QueueSource));
    reinterpret_cast<QueueSource*>(queueSource_)->loop = this;
    g_source_attach(queueSource_, context_);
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
    stopBeforeExit_.emplace([this] {
        if (thread_.get_id() != std::this_thread::get_id())
            stop();
    });
}

Loop::~Loop()
{
    stopBeforeExit_.reset();
    stop();
    g_source_destroy(queueSource_);
    g_source_unref(queueSource_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void Loop::stop()
{
    stopped_.store(true);
    if (thread_.joinable()) {
        g_main_loop_quit(loop_);
        thread_.join();
    }
}

void Loop::post(std::function<void()> work)
{
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(work));
    }
    g_main_context_wakeup(context_);
}

bool Loop::mayRunQueued()
{
    if (iterating_ > 0)
        return false;
    std::lock_guard lock(queueMutex_);
    return !queue_.empty();
}

void Loop::runQueued()
{
    std::function<void()> work;
    {
        std::lock_guard lock(queueMutex_);
        if (queue_.empty())
            return;
        work = std::move(queue_.front());
        queue_.pop_front();
    }
    work();
}

void Loop::iterateUntil(const std::function<bool()>& done)
{
    ++iterating_;
    while (!done())
        g_main_context_iteration(context_, TRUE);
    --iterating_;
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

void Loop::detachAndEndWith(std::function<void(std::function<void()> end)> last, std::shared_ptr<void> keepAlive)
{
    // Nobody waits for the thread from here on, the way out of the process
    // included: the registration goes now, on the owner's thread, and not
    // with the owner at the thread's end, which may come after main returned.
    stopBeforeExit_.reset();
    if (!thread_.joinable())
        return; // the way out of the process stopped the loop already
    thread_.detach();
    post([this, last = std::move(last), keep = std::move(keepAlive)]() mutable {
        keepAlive_ = std::move(keep);
        last([this] { g_main_loop_quit(loop_); });
    });
}

void Loop::noteAbandoned()
{
    Log::debug([] { return std::string("events: the calendar service did not answer in time; call abandoned"); });
}

} // namespace vantrel::eds
