/*
 * Pins down when the slots of a Signal run and when they stop. connect() returns a Connection that
 * keeps the slot subscribed: resetting, destroying or overwriting it ends the slot, and so does
 * destroying the signal. A slot connected on its own runs inside notify(); one connected with an
 * executor or a delivery function is handed over as a task and runs later, unless its connection
 * has ended by then. Two threaded tests check that reset() also waits for a call in progress on
 * another thread.
 */
#include "Platform/Signal.h"

#include "Platform/ManualExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

TEST(SignalTest, CallsEveryConnectedSlotOnTheEmittingThreadInConnectionOrder)
{
    Signal<int, std::string> signal;
    std::vector<std::string> calls;
    // The handle has to be kept in a variable: a discarded one would end the connection at once
    // and the slot would not be called.
    auto first = signal.connect([&](int n, std::string text) { calls.push_back("a" + std::to_string(n) + text); });
    auto second = signal.connect([&](int n, std::string text) { calls.push_back("b" + std::to_string(n) + text); });
    EXPECT_EQ(signal.connectionCount(), 2u);

    signal.notify(1, "x");

    EXPECT_EQ(calls, (std::vector<std::string>{"a1x", "b1x"}));
}

TEST(SignalTest, AnEndedConnectionIsNeverCalledAgain)
{
    Signal<> signal;
    int a = 0;
    int b = 0;
    auto first = signal.connect([&] { ++a; });
    {
        // Ends by leaving its scope, whereas first ends through reset(). Both slots see the first
        // notify() and neither sees the second, so each count stays at 1.
        auto second = signal.connect([&] { ++b; });
        signal.notify();
    }
    first.reset();
    signal.notify();

    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(first.isConnected());
    EXPECT_EQ(signal.connectionCount(), 0u);
}

TEST(SignalTest, ASlotMayEndItsOwnConnectionWhileItRuns)
{
    Signal<> signal;
    int calls = 0;
    // Declared before connect() so that the slot can capture it by reference and reset it from
    // inside its own call. Here reset() must not wait for the running call to finish, as it does
    // for a call on another thread, or it would wait for itself.
    Connection connection;
    connection = signal.connect([&] {
        ++calls;
        connection.reset();
    });
    signal.notify();
    signal.notify();
    EXPECT_EQ(calls, 1);
}

TEST(SignalTest, SlotsConnectedDuringAnEmitAreCalledFromTheNextOne)
{
    Signal<> signal;
    int late = 0;
    Connection added;
    auto adder = signal.connect([&] {
        // A Connection tests true while it holds a live connection, so the second notify() does
        // not connect again and late ends at exactly 1.
        if (!added) {
            added = signal.connect([&] { ++late; });
        }
    });
    signal.notify();
    EXPECT_EQ(late, 0);
    signal.notify();
    EXPECT_EQ(late, 1);
}

TEST(SignalTest, ASlotWithAnExecutorRunsThereWithTheArgumentsOfEachEmission)
{
    ManualExecutor executor;
    Signal<int> signal;
    std::vector<int> received;
    auto connection = signal.connect(executor, [&](int n) {
        EXPECT_TRUE(executor.isCurrent());
        received.push_back(n);
    });

    // Each notify() posts its own task with its own argument, so 1 and 2 both arrive, in that
    // order, once the executor is run.
    signal.notify(1);
    signal.notify(2);
    EXPECT_TRUE(received.empty());
    executor.runUntilIdle();

    EXPECT_EQ(received, (std::vector<int>{1, 2}));
}

TEST(SignalTest, EndingAConnectionDropsDeliveriesAlreadyPosted)
{
    ManualExecutor executor;
    Signal<int> signal;
    int calls = 0;
    auto connection = signal.connect(executor, [&](int) { ++calls; });
    signal.notify(1);
    // The call for 1 is already posted but has not run. Ending the connection has to cancel it,
    // since the slot may refer to objects that go away right after reset().
    connection.reset();
    executor.runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST(SignalTest, ConnectWithCurrentDeliversTheCurrentValueBeforeLaterEmissions)
{
    ManualExecutor executor;
    Signal<std::string> signal;
    std::vector<std::string> received;
    // The third argument is delivered to this slot alone, ahead of anything emitted afterwards, so
    // a subscriber starts from a known value and misses no change after it.
    auto connection = signal.connectWithCurrent(
        executor, [&](std::string text) { received.push_back(text); }, "current");
    signal.notify("next");
    executor.runUntilIdle();
    EXPECT_EQ(received, (std::vector<std::string>{"current", "next"}));
}

TEST(SignalTest, DestroyingTheSignalEndsItsConnectionsAndTheirPostedCalls)
{
    ManualExecutor executor;
    auto signal = std::make_unique<Signal<>>();
    int calls = 0;
    auto direct = signal->connect([&] { ++calls; });
    auto posted = signal->connect(executor, [&] { ++calls; });
    signal->notify();
    EXPECT_EQ(calls, 1);
    // Resets the unique_ptr and so destroys the signal. The direct slot has already counted 1, and
    // the executor's pending call must be dropped, which keeps the count at 1.
    signal.reset();
    executor.runUntilIdle();
    EXPECT_EQ(calls, 1);
    // The handles outlive the signal.
    direct.reset();
    posted.reset();
}

TEST(SignalTest, MovingAConnectionEndsTheOneItReplaces)
{
    Signal<> signal;
    int a = 0;
    int b = 0;
    auto kept = signal.connect([&] { ++a; });
    auto other = signal.connect([&] { ++b; });
    // The move ends the connection kept held and takes over the one from other. Were the old one
    // left alive, a would reach 1 and the count would be 2.
    kept = std::move(other);
    signal.notify();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(signal.connectionCount(), 1u);
}

// The guarantee that matters for lifetimes: once reset() returns on one
// thread, the slot is not running on another. The slot holds its call open
// until the resetting thread is about to reset, then yields for a while; when
// reset() returns the slot must have left, and it is never entered again.
TEST(SignalTest, ResetWaitsForACallRunningOnAnotherThread)
{
    // The outcome depends on thread timing, so the scenario is repeated to give a wrong
    // interleaving more chances to show.
    for (int round = 0; round < 50; ++round) {
        Signal<> signal;
        std::atomic<bool> entered{false};
        std::atomic<bool> aboutToReset{false};
        std::atomic<bool> running{false};
        std::atomic<int> callsAfterReset{0};
        std::atomic<bool> resetReturned{false};
        auto connection = signal.connect([&] {
            if (resetReturned.load()) {
                ++callsAfterReset;
            }
            running = true;
            entered = true;
            while (!aboutToReset.load()) {
                std::this_thread::yield();
            }
            // Keeps the call open well after reset() has begun, so a reset() that returned early
            // would find running still true.
            for (int i = 0; i < 2000; ++i) {
                std::this_thread::yield();
            }
            running = false;
        });

        std::thread emitter([&] { signal.notify(); });
        // Without this wait the reset could come before the slot is entered, and there would be no
        // running call to wait for.
        while (!entered.load()) {
            std::this_thread::yield();
        }
        // Starts as true so that the check passes only if the resetting thread stored false. A
        // plain bool is enough because it is read after join().
        bool runningWhenResetReturned = true;
        std::thread resetter([&] {
            aboutToReset = true;
            connection.reset();
            runningWhenResetReturned = running.load();
            resetReturned = true;
        });
        resetter.join();
        emitter.join();
        signal.notify();

        EXPECT_FALSE(runningWhenResetReturned) << "round " << round;
        EXPECT_EQ(callsAfterReset.load(), 0) << "round " << round;
    }
}

TEST(SignalTest, ResetWaitsForADeliveryRunningOnItsExecutor)
{
    ManualExecutor executor;
    Signal<> signal;
    std::atomic<bool> entered{false};
    std::atomic<bool> aboutToReset{false};
    std::atomic<bool> running{false};
    bool runningWhenResetReturned = true;
    auto connection = signal.connect(executor, [&] {
        running = true;
        entered = true;
        while (!aboutToReset.load()) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 2000; ++i) {
            std::this_thread::yield();
        }
        running = false;
    });
    // Two deliveries are posted: the first is running when reset() starts, and the second is still
    // behind it. Running the executor on its own thread lets reset() meet the first one midway.
    signal.notify();
    signal.notify();
    std::thread driver([&] { executor.runUntilIdle(); });
    while (!entered.load()) {
        std::this_thread::yield();
    }
    std::thread resetter([&] {
        aboutToReset = true;
        connection.reset();
        runningWhenResetReturned = running.load();
    });
    resetter.join();
    driver.join();
    EXPECT_FALSE(runningWhenResetReturned);
    EXPECT_FALSE(running.load());
}

TEST(SignalTest, ADeliveryFunctionReceivesEachCallOfItsSlot)
{
    Signal<int> signal;
    std::vector<std::function<void()>> queue;
    std::vector<int> received;
    // The first callable receives each slot call as a task with the argument already bound, and
    // decides when it runs. Here it only queues it, so 7 is received when queue[0] is invoked.
    auto connection = signal.connect([&](std::function<void()> task) { queue.push_back(std::move(task)); },
                                     [&](int n) { received.push_back(n); });
    signal.notify(7);
    EXPECT_TRUE(received.empty());
    ASSERT_EQ(queue.size(), 1u);
    queue[0]();
    EXPECT_EQ(received, std::vector<int>{7});

    signal.notify(8);
    connection.reset();
    // The task outlives its connection and may still be invoked, but it no longer reaches the
    // slot, so 8 is not received.
    queue[1]();
    EXPECT_EQ(received, std::vector<int>{7});
}

} // namespace VANTREL_TEST_FILE
} // namespace
