// The EDS store's loop thread: work queued there runs on a turn of its own,
// after the work that was running when it was queued, never inside it.
#include "EventService/Eds/EdsLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

TEST(EdsLoopTest, WorkQueuedByWorkOnTheLoopRunsAfterIt)
{
    eds::Loop loop(10s, {});
    // Touched on the loop thread only (the calls hand it over).
    std::vector<std::string> order;
    loop.run([&] {
        loop.post([&] { order.push_back("queued"); });
        order.push_back("queuing");
    });
    loop.run([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"queuing", "queued"}));
}

// A call that waits on the loop for an answer (as a read waits for the
// calendars it asked) lets the loop handle that answer, and no other work.
TEST(EdsLoopTest, WorkQueuedWhileACallWaitsForAnAnswerRunsAfterThatCall)
{
    eds::Loop loop(10s, {});
    std::vector<std::string> order;
    bool answered = false;
    std::promise<void> waiting;
    std::thread other([&] {
        waiting.get_future().wait();
        loop.post([&] { order.push_back("queued"); });
        GSource* answer = g_idle_source_new();
        g_source_set_callback(
            answer,
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &answered, nullptr);
        g_source_attach(answer, loop.context());
        g_source_unref(answer);
    });
    loop.run([&] {
        order.push_back("asked");
        waiting.set_value();
        loop.iterateUntil([&] { return answered; });
        order.push_back("answered");
    });
    other.join();
    loop.run([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"asked", "answered", "queued"}));
}

} // namespace VANTREL_TEST_FILE
} // namespace
