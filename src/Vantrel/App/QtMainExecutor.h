#pragma once

#include "Platform/Executor.h"

#include <memory>

namespace vantrel {

// The main queue of the application: an Executor whose tasks run on the
// thread of the Qt application (the main thread), from its event loop.
//
// - post, postAfter and cancel may be called from any thread. Tasks run one
//   at a time, ordered by due time (a monotonic clock) and then by the order
//   of posting, like every Executor.
// - Each turn of the event loop runs the tasks that were due when the turn
//   began; tasks posted by those tasks run in a later turn, so a task that
//   keeps posting never starves input and painting.
// - Delayed tasks wait on one precise Qt timer set for the earliest one;
//   nothing polls.
// - isCurrent() is true on the main thread, whether the caller runs inside a
//   task or in any other event handler: everything on that thread is already
//   serialised with the queue, which is what callers ask for when they check.
//
// Create it on the main thread after the QCoreApplication, and destroy it
// there before the application. Destruction drops the tasks not yet run;
// posts from other threads from then on are dropped (postAfter returns 0).
// Destroying it from inside one of its own tasks is allowed: the running
// task finishes and no other task of that turn runs. Tasks must not throw.
class QtMainExecutor final : public Executor {
public:
    QtMainExecutor();
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    using Executor::postAfter;
    void post(Task task) override;
    TaskId postAfter(Duration delay, Task task) override;
    bool cancel(TaskId id) override;
    bool isCurrent() const override;

private:
    struct State;
    class Receiver;
    std::shared_ptr<State> state_;
};

} // namespace vantrel
