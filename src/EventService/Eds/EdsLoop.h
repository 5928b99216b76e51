#pragma once

#include "Platform/Log.h"
#include "Platform/StopBeforeExit.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace vantrel::eds {

// The store's GLib main context, run on a thread of its own: every call into
// EDS and every EDS signal is handled there, one at a time. Callers on other
// threads wait for their work at most the call time-out; past it the work is
// abandoned (a call EDS cannot cancel holds the thread) and later calls fail
// at once until the thread is free again.
class Loop {
public:
    // A caller's wait for the loop thread ran out: the loop is stuck in a
    // call EDS cannot cancel. `started` tells whether the abandoned work had
    // begun (a write may still land) or never will.
    struct CallTimedOut {
        bool started = false;
    };

    // `callHook` runs on the loop thread before every caller's work (tests:
    // holds the thread as a hanging EDS call would). `abandonedCallEnded`
    // runs on the loop thread once work whose caller stopped waiting has
    // ended: what it read or changed reached nobody.
    Loop(std::chrono::milliseconds callTimeout, std::function<void()> callHook,
         std::function<void()> abandonedCallEnded = {});
    // Quits the loop and joins the thread, unless it was detached. The way
    // out of the process does the same before any object of static storage
    // duration is destroyed, also when the loop's owner never is
    // (StopBeforeExit).
    ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    GMainContext* context() const { return context_; }
    bool isCurrent() const { return g_main_context_is_owner(context_); }

    // Queues `work` on the loop thread, after the work queued before it. It
    // runs on its own turn of the loop, also when posted from the loop
    // thread: never inside the caller, whose state it may change (close a
    // calendar the caller still reads).
    void post(std::function<void()> work);
    // Runs the loop's context on the loop thread until `done()` answers true,
    // so the callbacks of asynchronous EDS calls started there arrive (and
    // EDS signals are handled). Work queued meanwhile waits until the work
    // that called this has returned: nothing of the store runs in the middle
    // of another call.
    void iterateUntil(const std::function<bool()>& done);
    // Runs `work` on the loop thread: at once when called there, else posted.
    // Signals of EDS objects may arrive on another thread's context (the
    // registry's objects are shared within the process).
    void onLoop(std::function<void()> work);

    // Runs `work` on the loop thread and waits for it, at most the call
    // time-out; past it the work is abandoned and CallTimedOut thrown. `work`
    // must own everything it uses (capture by value): an abandoned call may
    // still run after the caller has returned. Once the loop was stopped,
    // every call throws CallTimedOut at once.
    template <typename F>
    auto run(F&& work) -> decltype(work())
    {
        const auto deadline =
            callerDeadline_ ? callerDeadline_(callTimeout_) : std::chrono::steady_clock::now() + callTimeout_;
        return runUntil(deadline, std::forward<F>(work));
    }
    // What run() waits until, given the call time-out (any thread; set
    // before the first call): a change's one deadline may end the wait
    // sooner. By default the call time-out from now.
    void setCallerDeadline(std::function<std::chrono::steady_clock::time_point(std::chrono::milliseconds)> deadline)
    {
        callerDeadline_ = std::move(deadline);
    }
    // run(), waiting until `deadline` instead of the call time-out.
    template <typename F>
    auto runUntil(std::chrono::steady_clock::time_point deadline, F&& work) -> decltype(work());

    // run(), failing with the store's error when the loop does not answer in
    // time.
    template <typename F>
    auto runOrFail(F&& work) -> decltype(work())
    {
        try {
            return run(std::forward<F>(work));
        } catch (const CallTimedOut& timedOut) {
            failTimedOut(timedOut);
        }
    }

    // run(), answering with `fallback()` when the loop does not answer in
    // time.
    template <typename F, typename G>
    auto runOr(F&& work, G&& fallback) -> decltype(work())
    {
        try {
            return run(std::forward<F>(work));
        } catch (const CallTimedOut&) {
            return fallback();
        }
    }

    // A write that timed out: the store's error, saying whether it may still
    // land.
    [[noreturn]] static void failTimedOut(const CallTimedOut& timedOut);

    // Lets the thread run on without its owner: `last` runs on it and is
    // handed `end`, which stops the loop when called (at once or later, on
    // the loop thread); the thread ends after that and releases `keepAlive`
    // last of all (the owner of this loop, destroyed while the thread was
    // stuck or still had work coming back: it ends on the loop thread). The
    // way out of the process no longer stops the thread nor waits for it.
    // Should the way out have stopped the loop already, nothing runs and
    // `keepAlive` is released on the caller's thread.
    void detachAndEndWith(std::function<void(std::function<void()> end)> last, std::shared_ptr<void> keepAlive);
    // Quits the loop and joins the thread (not on the loop thread). The
    // loop takes no call after it.
    void stop();

private:
    template <typename Result>
    struct PendingCall {
        enum class State { pending, running, done, abandoned };
        std::mutex mutex;
        std::condition_variable condition;
        State state = State::pending;
        bool abandonedWhileRunning = false;
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
        std::exception_ptr error;
    };

    void noteAbandoned();
    // Whether queued work may run now (loop thread).
    bool mayRunQueued();
    // Runs the first work queued (loop thread).
    void runQueued();

    // The source on the loop's context that runs the queued work.
    struct QueueSource;
    static GSourceFuncs queueFuncs_;

    std::chrono::milliseconds callTimeout_;
    std::function<std::chrono::steady_clock::time_point(std::chrono::milliseconds)> callerDeadline_;
    std::function<void()> callHook_;
    std::function<void()> abandonedCallEnded_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    // Held by the loop thread once its owner is gone (loop thread only).
    std::shared_ptr<void> keepAlive_;
    // While iterateUntil runs (loop thread only).
    int iterating_ = 0;
    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
    GSource* queueSource_ = nullptr;
    // Callers that gave up on the loop thread and whose work it has not
    // finished or skipped yet.
    std::atomic<int> stuckCalls_{0};
    std::atomic<bool> stopped_{false};
    std::thread thread_;
    std::optional<StopBeforeExit> stopBeforeExit_;
};

template <typename F>
auto Loop::runUntil(std::chrono::steady_clock::time_point deadline, F&& work) -> decltype(work())
{
    using Result = decltype(work());
    using State = typename PendingCall<Result>::State;
    if (isCurrent())
        return work();
    if (stuckCalls_.load() > 0 || stopped_.load())
        throw CallTimedOut{false};
    auto call = std::make_shared<PendingCall<Result>>();
    post([this, call, work = std::forward<F>(work)]() mutable {
        {
            std::lock_guard lock(call->mutex);
            if (call->state == State::abandoned) {
                --stuckCalls_;
                return;
            }
            call->state = State::running;
        }
        try {
            if (callHook_)
                callHook_();
            if constexpr (std::is_void_v<Result>) {
                work();
                call->result.emplace(true);
            } else {
                call->result.emplace(work());
            }
        } catch (...) {
            call->error = std::current_exception();
        }
        bool abandoned = false;
        {
            std::lock_guard lock(call->mutex);
            call->state = State::done;
            abandoned = call->abandonedWhileRunning;
            if (abandoned)
                --stuckCalls_;
        }
        call->condition.notify_all();
        if (abandoned && abandonedCallEnded_)
            abandonedCallEnded_();
    });
    std::unique_lock lock(call->mutex);
    if (!call->condition.wait_until(lock, deadline, [&] { return call->state == State::done; })) {
        const bool started = call->state == State::running;
        if (started)
            call->abandonedWhileRunning = true;
        else
            call->state = State::abandoned;
        ++stuckCalls_;
        noteAbandoned();
        throw CallTimedOut{started};
    }
    if (call->error)
        std::rethrow_exception(call->error);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*call->result);
}

} // namespace vantrel::eds
