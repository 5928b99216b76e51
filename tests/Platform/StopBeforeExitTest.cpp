#include "Platform/StopBeforeExit.h"
#include "Platform/SerialExecutor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

using vantrel::SerialExecutor;
using vantrel::StopBeforeExit;

namespace {

// An object of static storage duration that says when it is destroyed.
struct SaysWhenDestroyed {
    ~SaysWhenDestroyed() { std::fputs("static object destroyed\n", stderr); }
};

// Ends the process with std::exit() while the owners of its workers are
// still alive, as Qt's xcb plugin does from inside the event loop.
[[noreturn]] void exitWhileWorkersRun(bool armed)
{
    static SaysWhenDestroyed destroyedAtExit;
    if (armed)
        StopBeforeExit::armOnThisThread();
    StopBeforeExit first([] { std::fputs("first worker stopped\n", stderr); });
    {
        StopBeforeExit gone([] { std::fputs("destroyed registration stopped\n", stderr); });
    }
    StopBeforeExit second([] { std::fputs("second worker stopped\n", stderr); });
    SerialExecutor executor("exit-test");
    executor.post([] { std::fputs("due task ran\n", stderr); });
    std::exit(3);
}

// A thread the process leaves running, as one that finishes an abandoned
// call and then lets its owner go: it drops the registration it holds, and
// registers a worker of its own and drops that too, only once the static
// objects are being destroyed. It is made before any registration, so it is
// destroyed after every object of static storage duration made later.
class LateThread {
public:
    void start()
    {
        thread_ = std::thread([this] {
            std::optional<StopBeforeExit> held;
            held.emplace([] {});
            std::unique_lock lock(mutex_);
            registered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return staticObjectsGo_; });
            held.reset();
            StopBeforeExit late([] {});
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return registered_; });
    }

    ~LateThread()
    {
        {
            std::lock_guard lock(mutex_);
            staticObjectsGo_ = true;
            changed_.notify_all();
        }
        thread_.join();
        std::fputs("late thread done\n", stderr);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool registered_ = false;
    bool staticObjectsGo_ = false;
    std::thread thread_;
};

[[noreturn]] void exitWhileALateThreadHoldsARegistration(bool armed)
{
    static LateThread lateThread;
    if (armed)
        StopBeforeExit::armOnThisThread();
    lateThread.start();
    std::exit(0);
}

// An owner whose stop lets go of the owner itself (its worker's end was
// the last thing holding it).
[[noreturn]] void exitWhileAStopDestroysItsOwnRegistration()
{
    StopBeforeExit::armOnThisThread();
    static std::optional<StopBeforeExit> owner;
    owner.emplace([] {
        owner.reset();
        std::fputs("stop returned\n", stderr);
    });
    std::exit(0);
}

} // namespace

TEST(StopBeforeExitTest, TheWayOutStopsTheLatestWorkerFirstAndBeforeAnyStaticObjectGoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The executor, registered last, stops first and runs its due task.
    EXPECT_EXIT(exitWhileWorkersRun(true), ::testing::ExitedWithCode(3),
                ::testing::AllOf(::testing::HasSubstr("due task ran\nsecond worker stopped\nfirst worker stopped\n"
                                                      "static object destroyed\n"),
                                 ::testing::Not(::testing::HasSubstr("destroyed registration stopped"))));
}

TEST(StopBeforeExitTest, WithoutTheHookTheWayOutStopsNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileWorkersRun(false), ::testing::ExitedWithCode(3),
                ::testing::AllOf(::testing::HasSubstr("static object destroyed\n"),
                                 ::testing::Not(::testing::HasSubstr("worker stopped"))));
}

TEST(StopBeforeExitTest, ARegistrationDroppedOrMadeWhileStaticObjectsGoIsHarmless)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armed" : "not armed");
        EXPECT_EXIT(exitWhileALateThreadHoldsARegistration(armed), ::testing::ExitedWithCode(0),
                    ::testing::HasSubstr("late thread done\n"));
    }
}

TEST(StopBeforeExitTest, AStopThatDestroysItsOwnRegistrationDoesNotWaitForItself)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileAStopDestroysItsOwnRegistration(), ::testing::ExitedWithCode(0),
                ::testing::HasSubstr("stop returned\n"));
}
