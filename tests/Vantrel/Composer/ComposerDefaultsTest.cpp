/*
 * Checks how stored settings for a new event's length and alerts become the values an event draft
 * starts with. Each test registers the integer defaults on a settings store, then reads them back
 * raw or through current, which turns minutes and days into offsets in seconds. The table of
 * stored cases covers settings that are negative, zero, of the wrong type or too large for integer
 * arithmetic.
 */
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Platform/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using json = nlohmann::json;

TEST(ComposerDefaultsTest, RegistersIntegerDefaults)
{
    MemorySettingsStore store;
    ComposerDefaults::registerDefaults(store);
    EXPECT_EQ(store.registeredDefaults(), (json{{"composer.defaultDurationMinutes", 60},
                                                {"composer.defaultAlertMinutes", 10},
                                                {"composer.defaultAllDayAlertDays", 0}}));
    // JSON equality takes 10 and 10.0 as equal, so the comparison above would let a floating
    // default through; the type needs its own check.
    EXPECT_TRUE(store.registeredDefaults()["composer.defaultAlertMinutes"].is_number_integer());
}

TEST(ComposerDefaultsTest, NothingStoredGivesTheDefaults)
{
    MemorySettingsStore store;
    ComposerDefaults::registerDefaults(store);
    auto defaults = ComposerDefaults::current(std::string("cal-1"), "Europe/Berlin", store);
    EXPECT_EQ(defaults, EventDraft::Defaults(60, -600.0, 32400.0, "cal-1", "Europe/Berlin"));
    // Also without registration (the settings window may read first).
    MemorySettingsStore empty;
    EXPECT_EQ(ComposerDefaults::current(std::nullopt, "UTC", empty),
              EventDraft::Defaults(60, -600.0, 32400.0, std::nullopt, "UTC"));
}

struct StoredCase {
    const char* name;
    json duration;
    json alertMinutes;
    json allDayDays;
    std::int64_t expectedDuration;
    std::optional<double> expectedAlert;
    std::optional<double> expectedAllDay;
};

TEST(ComposerDefaultsTest, StoredValuesBecomeOffsets)
{
    // Alerts are seconds, negative before the start: 10 minutes gives -600. All-day alerts sit at
    // 09:00 (32400) less whole days, so one day before is 32400 - 86400 = -54000. A negative
    // setting means no alert, while a value that is not a JSON integer, even 5.0, falls back to
    // the default. The last row is worked out in double because 64-bit minutes times 60 would
    // overflow.
    const std::vector<StoredCase> cases = {
        {"alert at start", 60, 0, 0, 60, 0.0, 32400.0},
        {"no alerts", 60, -1, -1, 60, std::nullopt, std::nullopt},
        {"any negative", 60, -30, -9, 60, std::nullopt, std::nullopt},
        {"day before", 60, 10, 1, 60, -600.0, -54000.0},
        {"week before", 60, 10, 7, 60, -600.0, -572400.0},
        {"zero duration", 0, 10, 0, 60, -600.0, 32400.0},
        {"negative duration", -5, 10, 0, 60, -600.0, 32400.0},
        {"long duration", 2000, 10, 0, 2000, -600.0, 32400.0},
        {"text instead of numbers", "90", "5", "1", 60, -600.0, 32400.0},
        {"fractions are not integers", 90.5, 5.0, 1.0, 60, -600.0, 32400.0},
        {"huge", std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
         -static_cast<double>(std::numeric_limits<std::int64_t>::max()) * 60.0,
         32400.0 - static_cast<double>(std::numeric_limits<std::int64_t>::max()) * 86400.0},
    };
    for (const auto& c : cases) {
        MemorySettingsStore store(json{{"composer.defaultDurationMinutes", c.duration},
                                       {"composer.defaultAlertMinutes", c.alertMinutes},
                                       {"composer.defaultAllDayAlertDays", c.allDayDays}});
        ComposerDefaults::registerDefaults(store);
        auto defaults = ComposerDefaults::current(std::nullopt, "UTC", store);
        EXPECT_EQ(defaults.durationMinutes, c.expectedDuration) << c.name;
        EXPECT_EQ(defaults.alertOffset, c.expectedAlert) << c.name;
        EXPECT_EQ(defaults.allDayAlertOffset, c.expectedAllDay) << c.name;
        if (defaults.alertOffset) {
            // -0.0 == 0.0 holds, so the comparison above cannot tell a zero made by negating 0.0;
            // the sign bit can.
            EXPECT_FALSE(std::signbit(*defaults.alertOffset) && *defaults.alertOffset == 0.0) << c.name;
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
