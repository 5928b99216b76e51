/*
 * Exercises ChangeBroadcaster: each notify calls the current subscribers once, and a subscription
 * stops when it is reset or goes out of scope. Ending one waits for a callback running on another
 * thread, but not for the callback that ends itself. The later tests use threads to check this
 * under contention.
 */
#include "EventService/Store/ChangeBroadcaster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using vantrel::ChangeBroadcaster;

TEST(ChangeBroadcasterTest, EverySubscriberGetsOneCallPerNotify)
{
    ChangeBroadcaster broadcaster;
    int a = 0;
    int b = 0;
    auto first = broadcaster.subscribe([&] { ++a; });
    auto second = broadcaster.subscribe([&] { ++b; });
    broadcaster.notify();
    broadcaster.notify();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    first.reset();
    EXPECT_EQ(broadcaster.subscriberCount(), 1u);
    broadcaster.notify();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
}

TEST(ChangeBroadcasterTest, SubscriptionMayEndItselfAndOutliveTheBroadcaster)
{
    ChangeBroadcaster::Subscription kept;
    {
        ChangeBroadcaster broadcaster;
        int calls = 0;
        // Declared first so the callback can capture it; resetting from inside that callback must
        // return instead of waiting for itself.
        ChangeBroadcaster::Subscription self;
        self = broadcaster.subscribe([&] {
            ++calls;
            self.reset();
        });
        broadcaster.notify();
        broadcaster.notify();
        EXPECT_EQ(calls, 1);
        kept = broadcaster.subscribe([] {});
    }
    kept.reset(); // after the broadcaster is gone
    EXPECT_FALSE(kept.isActive());
}

TEST(ChangeBroadcasterTest, EndingWaitsForARunningCallback)
{
    ChangeBroadcaster broadcaster;
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<int> afterEnd{0};
    std::atomic<bool> ended{false};
    auto subscription = broadcaster.subscribe([&] {
        entered = true;
        while (!release)
            std::this_thread::yield();
        if (ended)
            ++afterEnd;
    });
    std::thread notifier([&] { broadcaster.notify(); });
    // Makes sure the callback is already running before the other thread tries to end the
    // subscription.
    while (!entered)
        std::this_thread::yield();
    std::thread ender([&] {
        subscription.reset();
        // Set only once reset() has returned, so a callback that still sees it true would prove
        // the wait was cut short.
        ended = true;
    });
    release = true;
    ender.join();
    notifier.join();
    EXPECT_EQ(afterEnd.load(), 0);
    broadcaster.notify();
    EXPECT_EQ(afterEnd.load(), 0);
}

TEST(ChangeBroadcasterTest, ConcurrentNotifiersAndSubscribers)
{
    ChangeBroadcaster broadcaster;
    std::atomic<int> calls{0};
    auto stable = broadcaster.subscribe([&] { ++calls; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Lives for one iteration, so subscribing and ending overlap with other threads'
                // notifications.
                auto transient = broadcaster.subscribe([] {});
                broadcaster.notify();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Four threads with 200 notifications each, none lost or repeated.
    EXPECT_EQ(calls.load(), 800);
    EXPECT_EQ(broadcaster.subscriberCount(), 1u);
}
