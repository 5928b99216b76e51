/*
 * Compares the two kinds of ServiceClock: one that follows the system's time and really sleeps,
 * and one that derives both its time and its sleeps from a FakeClock. In both, sleep returns true
 * when it ran its course and false when its stop token ended it.
 */
#include "Platform/ServiceClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stop_token>
#include <thread>

using namespace std::chrono_literals;
using vantrel::FakeClock;
using vantrel::ServiceClock;

TEST(ServiceClockTest, SystemNowFollowsTheWallClock)
{
    const auto clock = ServiceClock::system();
    // The second of slack on either side allows for the clock's millisecond rounding and for small
    // corrections of the system time.
    const auto before = std::chrono::system_clock::now() - 1s;
    const auto now = clock.now();
    EXPECT_GE(now, std::chrono::time_point_cast<std::chrono::milliseconds>(before));
    EXPECT_LE(now, std::chrono::system_clock::now() + 1s);
}

TEST(ServiceClockTest, SystemSleepOfNothingReturnsAtOnce)
{
    const auto clock = ServiceClock::system();
    // The empty token can never be stopped. Zero, negative and NaN lengths count as sleeps that
    // are already complete, hence true.
    for (double seconds : {0.0, -5.0, std::nan("")})
        EXPECT_TRUE(clock.sleep(seconds, {})) << seconds;
}

TEST(ServiceClockTest, SystemSleepEndsEarlyWhenStopped)
{
    const auto clock = ServiceClock::system();
    std::stop_source already;
    already.request_stop();
    EXPECT_FALSE(clock.sleep(1.0, already.get_token()));

    // A very long sleep, stopped from another thread, returns false.
    std::stop_source source;
    // Starts as true, so the false has to come from sleep. The stop may arrive before or after the
    // sleep begins, and both must end it.
    bool result = true;
    std::thread sleeper([&] { result = clock.sleep(std::numeric_limits<double>::infinity(), source.get_token()); });
    source.request_stop();
    sleeper.join();
    EXPECT_FALSE(result);
}

TEST(ServiceClockTest, FakeClockDrivesNowAndSleep)
{
    auto fake = std::make_shared<FakeClock>();
    const auto origin = vantrel::instantFromMilliseconds(1'700'000'000'000);
    const auto clock = ServiceClock::fake(fake, origin);
    // The time is the origin plus whatever the fake clock has counted, here nothing.
    EXPECT_EQ(clock.now(), origin);
    fake->advance(1500us);
    EXPECT_EQ(clock.now(), origin + 1ms); // rounded down to the millisecond
    // A fake sleep moves the clock itself: 1.5 ms + 250 ms = 251.5 ms, which reads as 251 ms.
    EXPECT_TRUE(clock.sleep(0.25, {}));
    EXPECT_EQ(clock.now(), origin + 251ms);

    std::stop_source stopped;
    stopped.request_stop();
    // A sleep that is already stopped must not move the clock.
    EXPECT_FALSE(clock.sleep(10.0, stopped.get_token()));
    EXPECT_EQ(clock.now(), origin + 251ms);
}
