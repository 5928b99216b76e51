#include "Platform/StopBeforeExit.h"
#include "Platform/SerialExecutor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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
