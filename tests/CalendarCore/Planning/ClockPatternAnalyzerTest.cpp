/*
 * Feeds clock patterns to the analyzer and compares the outcome with hand-written expectations. A
 * table test runs each pattern through analyze and checks the reported problem together with the
 * tick and date flags, because those are filled in even when the pattern has a problem. Separate
 * tests cover the collected field letters, the user-facing messages, rendering in a fixed zone and
 * locale, and the expansion of the locale-dependent hour letter.
 */
#include "CalendarCore/Planning/ClockPatternAnalyzer.h"

#include <gtest/gtest.h>

#include "support/TestCaseName.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Problem = ClockPatternAnalyzer::Problem;

// A row pairs a pattern with its whole expected analysis. An empty problem means the pattern is
// valid. The three flags must be given for invalid patterns too: "HH:mm at" has an unknown letter
// and still needs minute ticks.
struct Case {
    const char* pattern;
    std::optional<Problem> problem;
    bool seconds;
    bool minutes;
    bool date;
};

class ClockPatternAnalyzerTable : public ::testing::TestWithParam<Case> {};

TEST_P(ClockPatternAnalyzerTable, FindsProblemAndTickNeeds)
{
    const Case& c = GetParam();
    const auto analysis = ClockPatternAnalyzer::analyze(c.pattern);
    EXPECT_EQ(analysis.problem, c.problem) << c.pattern;
    // Validity has no column of its own, since it must agree with the absence of a problem in each
    // row.
    EXPECT_EQ(analysis.isValid(), !c.problem.has_value());
    EXPECT_EQ(analysis.needsSecondTicks, c.seconds) << c.pattern;
    EXPECT_EQ(analysis.needsMinuteTicks, c.minutes) << c.pattern;
    EXPECT_EQ(analysis.hasDateFields, c.date) << c.pattern;
    EXPECT_EQ(analysis.pattern, c.pattern);
}

// A seconds field asks for both second and minute ticks, while "zzzz" is a valid field that asks
// for neither. In "HH:mm at" the "a" is itself a field, so the reported letter is "t".
INSTANTIATE_TEST_SUITE_P(Patterns, ClockPatternAnalyzerTable,
                         ::testing::Values(Case{"", Problem::empty(), false, false, false},
                                           Case{"   ", Problem::empty(), false, false, false},
                                           Case{":", Problem::noFields(), false, false, false},
                                           Case{"HH:mm", std::nullopt, false, true, false},
                                           Case{"HH:mm:ss", std::nullopt, true, true, false},
                                           Case{"E d MMM", std::nullopt, false, false, true},
                                           Case{"HH:mm 'at", Problem::unbalancedQuote(), false, true, false},
                                           Case{"h 'o''clock'", std::nullopt, false, true, false},
                                           Case{"HH:mm at", Problem::unknownField('t'), false, true, false},
                                           Case{"t HH:mm T", Problem::unknownField('t'), false, true, false},
                                           Case{"a", std::nullopt, false, true, false},
                                           Case{"zzzz", std::nullopt, false, false, false},
                                           Case{"HH\u6642mm", std::nullopt, false, true, false},
                                           Case{"  HH:mm  ", std::nullopt, false, true, false},
                                           // A quote with a combining mark is one cluster, not a quote.
                                           Case{"HH:mm '\u0301", std::nullopt, false, true, false},
                                           Case{"EEEE d MMMM HH:mm:ss.SSS", std::nullopt, true, true, true}),
                         [](const auto& test) { return test::indexedCaseName(test.index, test.param.pattern); });

TEST(ClockPatternAnalyzer, FieldsAreFilledEvenWithAProblem)
{
    const auto analysis = ClockPatternAnalyzer::analyze("HH:mm 'at");
    // The "a" and "t" after the open quote do not count as fields, and repeated letters collapse
    // in the set.
    EXPECT_EQ(analysis.fields, (std::set<char>{'H', 'm'}));
}

TEST(ClockPatternAnalyzer, Messages)
{
    EXPECT_EQ(Problem::empty().message(), std::nullopt);
    EXPECT_EQ(Problem::unbalancedQuote().message(),
              "A single quote is not closed. Put plain words between two single quotes, like 'at'.");
    EXPECT_EQ(Problem::noFields().message(), "No date or time letters yet. Add a token such as HH:mm or E d MMM.");
    EXPECT_EQ(Problem::unknownField('t').message(),
              "\u201Ct\u201D is not a date token. Put plain words in single quotes, like 'at'.");
}

TEST(ClockPatternAnalyzer, RendersInTheGivenZoneAndLocale)
{
    const Instant at = instantFromWholeSeconds(1'700'000'000); // 2023-11-14 22:13:20 UTC
    // Berlin is one hour ahead of UTC in November, so 22:13:20 becomes 23:13:20 and the day stays
    // the 14th.
    const auto berlin = *PlatformTimeZone::named("Europe/Berlin");
    EXPECT_EQ(ClockPatternAnalyzer::render("HH:mm:ss", at, "de_DE", berlin, std::nullopt), "23:13:20");
    EXPECT_EQ(ClockPatternAnalyzer::render("EEE d MMM", at, "en_GB", berlin, std::nullopt), "Tue 14 Nov");
}

TEST(ClockPatternAnalyzer, ExpandsGeneratorOnlyHourLetters)
{
    const Instant at = instantFromWholeSeconds(1'700'000'000);
    const auto utc = PlatformTimeZone::utc();
    // "j" is the locale's preferred hour: 12-hour in en_US, 24-hour in de_DE.
    const std::string us = ClockPatternAnalyzer::render("j:mm", at, "en_US", utc, std::nullopt);
    const std::string de = ClockPatternAnalyzer::render("j:mm", at, "de_DE", utc, std::nullopt);
    // Looking for the parts separately keeps the test independent of the kind of space before
    // "PM".
    EXPECT_NE(us.find("10"), std::string::npos) << us;
    EXPECT_NE(us.find("PM"), std::string::npos) << us;
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // text begins with "22".
    EXPECT_EQ(de.rfind("22", 0), 0u) << de;
    // Quoted letters are left alone.
    EXPECT_EQ(ClockPatternAnalyzer::expandHourSkeletonLetters("HH 'j'", "en_US"), "HH 'j'");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
