#include "EventService/Store/ChangeTimeLimit.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using namespace std::chrono_literals;
using TimePoint = ChangeTimeLimit::TimePoint;

const TimePoint t0 = TimePoint(100s);

// A call's deadline: its own limit outside a change; within one, never
// later than the change's start plus the change's limit, whatever the
// call's own limit and however many calls came before.
TEST(ChangeTimeLimitTest, ACallEndsByItsOwnLimitAndByItsChangesOne)
{
    struct Case {
        const char* name;
        bool inChange;
        std::chrono::seconds callStartsAfter; // the change's start
        std::chrono::seconds callLimit;
        TimePoint expected;
    };
    const Case cases[] = {
        {"outside a change: the call's own limit", false, 30s, 20s, t0 + 50s},
        {"first call of a change", true, 0s, 20s, t0 + 20s},
        {"a later call gets what is left", true, 12s, 20s, t0 + 20s},
        {"a shorter own limit still holds", true, 2s, 4s, t0 + 6s},
        {"once the change's time is up: no time", true, 25s, 20s, t0 + 20s},
    };
    for (const Case& c : cases) {
        ChangeTimeLimit limit(20s);
        if (c.inChange)
            limit.beginChange(t0);
        EXPECT_EQ(limit.deadline(t0 + c.callStartsAfter, c.callLimit), c.expected) << c.name;
    }
}

TEST(ChangeTimeLimitTest, AChangeEndsAndANestedOneKeepsTheOuterDeadline)
{
    ChangeTimeLimit limit(20s);
    EXPECT_FALSE(limit.changeDeadline());
    limit.beginChange(t0);
    limit.beginChange(t0 + 10s); // nested: the outer deadline holds
    EXPECT_EQ(limit.changeDeadline(), t0 + 20s);
    limit.endChange();
    EXPECT_EQ(limit.changeDeadline(), t0 + 20s);
    limit.endChange();
    EXPECT_FALSE(limit.changeDeadline());
    EXPECT_EQ(limit.deadline(t0 + 30s, 20s), t0 + 50s) << "the next call has its own limit again";
    limit.endChange(); // unpaired: nothing
    limit.beginChange(t0 + 60s);
    EXPECT_EQ(limit.changeDeadline(), t0 + 80s) << "a new change counts from its own start";
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
