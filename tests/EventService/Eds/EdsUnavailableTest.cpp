// The EDS store without a reachable calendar service: no session bus, and a
// session bus on which EDS cannot be activated. It answers denied, quickly,
// and neither reads nor writes anything. (Its own binary: the session bus
// connection is process-wide.)
#include "EventService/Eds/EdsEventStore.h"
#include "support/PrivateEdsSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

using AccessState = EventStoreProtocol::AccessState;

void expectDenied(EdsEventStore& store)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(store.authorizationStatus(EventEntity::event), AccessState::denied);
    EXPECT_EQ(store.authorizationStatus(EventEntity::reminder), AccessState::denied);
    EXPECT_FALSE(store.requestFullAccess(EventEntity::event));
    EXPECT_FALSE(store.connectionProblem().empty());
    EXPECT_TRUE(store.calendarInfos(EventEntity::event).empty());
    EXPECT_FALSE(store.defaultCalendarID(EventEntity::event));
    EXPECT_TRUE(store.events(Instant{}, addingSeconds(Instant{}, std::int64_t{86'400}), std::nullopt).empty());
    EXPECT_FALSE(store.eventRecord(ItemKey("a/b")));
    EXPECT_TRUE(store.incompleteReminders({"a"}).empty());
    EventRecord record;
    record.calendarIdentifier = "system-calendar";
    record.title = "x";
    try {
        store.saveEvent(record, EventSpan::thisEvent);
        ADD_FAILURE() << "saved without a calendar service";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.kind(), EventServiceError::Kind::accessNotGranted);
    }
    auto subscription = store.changeNotifications([] {});
    store.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
}

TEST(EdsUnavailableTest, WithoutASessionBusTheStoreIsDenied)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-test-bus", 1);
    unsetenv("DISPLAY");
    EdsEventStore::Options options;
    options.connectTimeout = 3s;
    EdsEventStore store(options);
    expectDenied(store);
}

TEST(EdsUnavailableTest, WithoutTheCalendarServiceOnTheBusTheStoreIsDenied)
{
    PrivateEdsSession session("vantrel-eds-none");
    ASSERT_FALSE(session.root().empty());
    // A bus that can activate nothing.
    std::ofstream(session.root() / "bus.conf")
        << PrivateEdsSession::busConfig("unix:dir=" + (session.root() / "run").string());
    ASSERT_TRUE(session.startBus(session.root() / "bus.conf"));
    {
        EdsEventStore::Options options;
        options.connectTimeout = 3s;
        EdsEventStore store(options);
        expectDenied(store);
    }
}

TEST(EdsUnavailableTest, CallersOnManyThreadsStartOneConnectionAtATime)
{
    // Every call may start a connection attempt; they race on the attempt
    // count (a data race there shows under the thread sanitizer), and each
    // settles as denied.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-test-bus", 1);
    unsetenv("DISPLAY");
    EdsEventStore::Options options;
    options.connectTimeout = 3s;
    options.retryDelay = 1ms;
    options.maximumRetryDelay = 2ms;
    EdsEventStore store(options);
    std::vector<std::thread> callers;
    std::atomic<int> denied{0};
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&store, &denied, i] {
            for (int round = 0; round < 20; ++round) {
                auto subscription = store.changeNotifications([] {});
                const bool granted = (i + round) % 2 == 0
                                         ? store.requestFullAccess(EventEntity::event)
                                         : store.authorizationStatus(EventEntity::event) == AccessState::fullAccess;
                if (!granted)
                    ++denied;
            }
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(denied.load(), 8 * 20);
    EXPECT_FALSE(store.isConnected());
    EXPECT_FALSE(store.connectionProblem().empty());
}

} // namespace VANTREL_TEST_FILE
} // namespace
