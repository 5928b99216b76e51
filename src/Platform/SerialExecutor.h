#pragma once

#include "Platform/Executor.h"
#include "Platform/StopBeforeExit.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vantrel {

// An executor with one thread of its own: the event service's serial queue.
// Tasks run one at a time on that thread, ordered by due time (a monotonic
// clock) and then by the order of posting. Tasks must not throw.
//
// Destruction stops the executor: tasks that are already due still run (in
// order), delayed tasks that are not yet due are dropped, work posted from
// then on is dropped, and the thread is joined. Destroying the executor from
// one of its own tasks is allowed; the thread then finishes on its own.
// The way out of the process stops the executor in the same way, before any
// object of static storage duration is destroyed, also when the executor's
// owner is never destroyed (std::exit() called while main runs; see
// StopBeforeExit).
class SerialExecutor final : public Executor {
public:
    // The name labels the thread in debuggers (at most 15 bytes are used).
    explicit SerialExecutor(std::string name = "vantrel-serial");
    ~SerialExecutor() override;

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    using Executor::postAfter;
    void post(Task task) override;
    TaskId postAfter(Duration delay, Task task) override;
    bool cancel(TaskId id) override;
    bool isCurrent() const override;

    // Blocks until every task posted (and due) before the call has run.
    // Returns at once when called from the executor's own thread or after
    // shutdown began.
    void sync();

private:
    // Stops taking work, lets the due tasks run and joins the thread (or,
    // on the thread itself, lets it finish on its own).
    void stop();

    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::optional<StopBeforeExit> stopBeforeExit_;
};

} // namespace vantrel
