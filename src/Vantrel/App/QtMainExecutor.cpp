#include "Vantrel/App/QtMainExecutor.h"

#include "Platform/ExecutorSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace vantrel {

namespace {
using Clock = std::chrono::steady_clock;
using TimerKey = std::pair<Clock::time_point, Executor::TaskId>;

const QEvent::Type wakeEventType = static_cast<QEvent::Type>(QEvent::registerEventType());
} // namespace

// Shared with every thread that posts. The receiver lives on the main thread
// and is reached only through a queued event, posted under the mutex while
// the receiver still exists.
struct QtMainExecutor::State {
    std::mutex mutex;
    std::map<TimerKey, Task> queue;
    std::unordered_map<TaskId, Clock::time_point> delayed;
    TaskId lastId = 0;
    bool stopped = false;
    bool wakePending = false;
    QObject* receiver = nullptr; // guarded by mutex; null once stopped
    QThread* thread = nullptr;   // the main thread

    // Asks the main thread to run due tasks and set its timer. Call with the
    // mutex held.
    void wakeLocked()
    {
        if (wakePending || receiver == nullptr)
            return;
        wakePending = true;
        QCoreApplication::postEvent(receiver, new QEvent(wakeEventType));
    }
};

class QtMainExecutor::Receiver final : public QObject {
public:
    Receiver(std::shared_ptr<State> state, const void* owner) : state_(std::move(state)), owner_(owner)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { drain(); });
    }

    bool event(QEvent* event) override
    {
        if (event->type() != wakeEventType)
            return QObject::event(event);
        {
            std::lock_guard lock(state_->mutex);
            state_->wakePending = false;
        }
        drain();
        return true;
    }

private:
    // Runs the tasks due at the start of this turn, in order, then sets the
    // timer for the next one. Keeps the state alive while tasks run, since a
    // task may destroy the executor.
    void drain()
    {
        const std::shared_ptr<State> state = state_;
        const TimerKey limit{Clock::now(), [&] {
                                 std::lock_guard lock(state->mutex);
                                 return state->lastId;
                             }()};
        for (;;) {
            Task task;
            {
                std::lock_guard lock(state->mutex);
                if (state->stopped || state->queue.empty())
                    break;
                auto first = state->queue.begin();
                if (first->first.first > limit.first || first->first.second > limit.second)
                    break;
                task = std::move(first->second);
                state->delayed.erase(first->first.second);
                state->queue.erase(first);
            }
            executor_detail::CurrentExecutorScope scope(owner_);
            task();
        }
        std::lock_guard lock(state->mutex);
        if (state->stopped)
            return;
        schedule(*state);
    }

    // Sets the timer for the earliest pending task; a task already due gets
    // a wake event so it runs in the next turn. Call with the mutex held.
    void schedule(State& state)
    {
        if (state.queue.empty()) {
            timer_.stop();
            return;
        }
        const auto wait = state.queue.begin()->first.first - Clock::now();
        if (wait <= Clock::duration::zero()) {
            timer_.stop();
            state.wakeLocked();
            return;
        }
        // Round up, so the timer never fires before the task is due.
        const auto millis = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        constexpr long long longest = std::numeric_limits<int>::max();
        timer_.start(static_cast<int>(millis < longest ? millis : longest));
    }

    std::shared_ptr<State> state_;
    const void* owner_;
    QTimer timer_;
};

QtMainExecutor::QtMainExecutor() : state_(std::make_shared<State>())
{
    auto receiver = std::make_unique<Receiver>(state_, this);
    state_->thread = receiver->thread();
    state_->receiver = receiver.release(); // owned by the state until the destructor
}

QtMainExecutor::~QtMainExecutor()
{
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
        receiver = std::exchange(state_->receiver, nullptr);
        state_->queue.clear();
        state_->delayed.clear();
    }
    // Inside one of our own tasks the receiver is still on the stack: let the
    // event loop delete it once the task returns.
    if (executor_detail::CurrentExecutorScope::isCurrent(this))
        receiver->deleteLater();
    else
        delete receiver;
}

void QtMainExecutor::post(Task task)
{
    postAfter(Duration::zero(), std::move(task));
}

Executor::TaskId QtMainExecutor::postAfter(Duration delay, Task task)
{
    if (!task)
        return 0;
    const auto due = executor_detail::addSaturating(Clock::now(), delay);
    std::lock_guard lock(state_->mutex);
    if (state_->stopped)
        return 0;
    const TaskId id = ++state_->lastId;
    const bool first = state_->queue.empty() || TimerKey{due, id} < state_->queue.begin()->first;
    state_->queue.emplace(TimerKey{due, id}, std::move(task));
    state_->delayed.emplace(id, due);
    // Only a new earliest task changes when the main thread must wake.
    if (first)
        state_->wakeLocked();
    return id;
}

bool QtMainExecutor::cancel(TaskId id)
{
    std::lock_guard lock(state_->mutex);
    auto found = state_->delayed.find(id);
    if (found == state_->delayed.end())
        return false;
    state_->queue.erase(TimerKey{found->second, id});
    state_->delayed.erase(found);
    return true;
}

bool QtMainExecutor::isCurrent() const
{
    return QThread::currentThread() == state_->thread;
}

} // namespace vantrel
