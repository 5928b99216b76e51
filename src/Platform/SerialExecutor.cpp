/*
 * Runs tasks on one worker thread from a map sorted by due time and then id. Posting goes through
 * State::enqueue, which wakes the worker; State::run sleeps until the first task is due, takes it
 * out under the lock and calls it with the lock released. The worker holds its own shared
 * reference to State, so the state outlives an executor destroyed by one of its tasks. Stopping
 * sets a flag under the same mutex, after which enqueue refuses work and run ends once no due task
 * is left.
 */
#include "Platform/SerialExecutor.h"

#include "Platform/ExecutorSupport.h"

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <pthread.h>

namespace vantrel {

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

struct SerialExecutor::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::map<std::pair<Clock::time_point, TaskId>, Task> queue;
    // Holds the due time of each cancellable task still waiting, which cancel() needs to rebuild
    // its queue key.
    std::unordered_map<TaskId, Clock::time_point> delayed;
    TaskId lastId = 0;
    bool stopping = false;

    TaskId enqueue(Duration delay, Task task, bool cancellable)
    {
        const auto due = executor_detail::addSaturating(Clock::now(), delay);
        std::lock_guard lock(mutex);
        if (stopping)
            return 0;
        const TaskId id = ++lastId;
        queue.emplace(std::make_pair(due, id), std::move(task));
        if (cancellable)
            delayed.emplace(id, due);
        wake.notify_one();
        return id;
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (queue.empty()) {
                if (stopping)
                    return;
                wake.wait(lock);
                continue;
            }
            auto first = queue.begin();
            const auto due = first->first.first;
            if (due <= Clock::now()) {
                Task task = std::move(first->second);
                delayed.erase(first->first.second);
                queue.erase(first);
                lock.unlock();
                {
                    executor_detail::CurrentExecutorScope scope(this);
                    task();
                    task = nullptr; // release captures while still marked current
                }
                lock.lock();
                continue;
            }
            if (stopping)
                return; // what is left is not due yet: dropped
            // Any wake-up leads back to the top of the loop, since a task posted meanwhile may be
            // due earlier than this one.
            wake.wait_until(lock, due);
        }
    }
};

SerialExecutor::SerialExecutor(std::string name) : state_(std::make_shared<State>())
{
    thread_ = std::thread([state = state_, name = std::move(name)] {
        // Linux allows a thread name 16 bytes including the terminating null and refuses longer
        // ones, hence the cut to 15.
        if (!name.empty())
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        state->run();
    });
    // Comes last because stop() uses the thread started above.
    stopBeforeExit_.emplace([this] { stop(); });
}

SerialExecutor::~SerialExecutor()
{
    stopBeforeExit_.reset();
    stop();
}

void SerialExecutor::stop()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->wake.notify_all();
    }
    if (!thread_.joinable())
        return; // stopped on the way out of the process already
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // the thread owns its state and ends after this task
    else
        thread_.join();
}

void SerialExecutor::post(Task task)
{
    if (task)
        state_->enqueue(Duration::zero(), std::move(task), false);
}

Executor::TaskId SerialExecutor::postAfter(Duration delay, Task task)
{
    if (!task)
        return 0;
    return state_->enqueue(delay, std::move(task), true);
}

bool SerialExecutor::cancel(TaskId id)
{
    std::lock_guard lock(state_->mutex);
    auto found = state_->delayed.find(id);
    if (found == state_->delayed.end())
        return false;
    state_->queue.erase(std::make_pair(found->second, id));
    state_->delayed.erase(found);
    return true;
}

bool SerialExecutor::isCurrent() const
{
    return executor_detail::CurrentExecutorScope::isCurrent(state_.get());
}

void SerialExecutor::sync()
{
    // Waiting here would block the very thread that has to run the marker task.
    if (isCurrent())
        return;
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The marker is due at once, so it sorts behind earlier due tasks and still runs if a stop
    // follows. A refused marker would never set the promise, so there is no wait then.
    if (state_->enqueue(
            Duration::zero(), [done] { done->set_value(); }, false) == 0)
        return;
    finished.wait();
}

} // namespace vantrel
