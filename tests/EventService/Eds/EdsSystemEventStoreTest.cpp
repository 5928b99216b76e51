#include "EventService/Store/SystemEventStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using namespace std::chrono_literals;

struct LimitCase {
    const char* debug;
    const char* seconds;
    std::optional<std::chrono::milliseconds> limit;
};

// Only a debug run (as the desktop tests start the application) may give
// the calendar store other limits; for users they never change.
TEST(EdsSystemEventStoreTest, OnlyADebugRunMayChangeTheStoresLimits)
{
    const std::vector<LimitCase> cases{
        {"1", "30", 30s},
        {"1", "1", 1s},
        {"1", "600", 600s},
        {nullptr, "30", std::nullopt},
        {"0", "30", std::nullopt},
        {"yes", "30", std::nullopt},
        {"1", nullptr, std::nullopt},
        {"1", "", std::nullopt},
        {"1", "0", std::nullopt},
        {"1", "601", std::nullopt},
        {"1", "-5", std::nullopt},
        {"1", "2.5", std::nullopt},
        {"1", "30s", std::nullopt},
        {"1", "99999999999999999999", std::nullopt},
    };
    for (const LimitCase& c : cases)
        EXPECT_EQ(debugStoreLimit(c.debug, c.seconds), c.limit)
            << (c.debug ? c.debug : "(unset)") << " " << (c.seconds ? c.seconds : "(unset)");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
