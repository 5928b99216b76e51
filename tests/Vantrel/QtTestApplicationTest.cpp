#include "support/QtTestApplication.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using namespace std::chrono_literals;

const bool withApplication = test::wantApplication(__FILE__);

// A wait ends as soon as the event loop made its condition hold.
TEST(QtTestApplicationTest, AWaitEndsWhenTheLoopMadeItsConditionHold)
{
    bool done = false;
    QTimer::singleShot(0, [&] { done = true; });
    EXPECT_TRUE(test::processEventsUntil([&] { return done; }, "the timer"));
}

// A wait whose condition never holds fails when its time is up, naming what
// it waited for and where, so that a fault reads as a failure and not as a
// hang. (Its time is none here; every wait has test::waitLimit, seconds.)
TEST(QtTestApplicationTest, AWaitInVainSaysWhatItWaitedFor)
{
    const int line = __LINE__ + 1;
    const ::testing::AssertionResult named = test::processEventsUntil([] { return false; }, "the window shown", 0ms);
    EXPECT_FALSE(named);
    EXPECT_EQ(std::string(named.message()),
              "waited 0 s in vain for the window shown (QtTestApplicationTest.cpp:" + std::to_string(line) + ")");

    const int unnamedLine = __LINE__ + 1;
    const ::testing::AssertionResult unnamed = test::processEventsUntil([] { return false; }, {}, 0ms);
    EXPECT_FALSE(unnamed);
    EXPECT_EQ(std::string(unnamed.message()),
              "waited 0 s in vain for the condition (QtTestApplicationTest.cpp:" + std::to_string(unnamedLine) + ")");
    static_assert(test::waitLimit >= 10s && test::waitLimit <= 60s, "seconds: generous, yet no hang");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
