/*
 * Checks the order Collation gives to strings, under named locales, under the default locale and
 * from several threads at once. The results are read by sign alone: negative, zero or positive.
 */
#include "CalendarCore/Time/Collation.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/DefaultLocale.h"

using vantrel::Collation;
using vantrel::testsupport::ScopedDefaultLocale;

namespace {
namespace VANTREL_TEST_FILE {

// Reduces a result to -1, 0 or 1: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(Collation, CaseInsensitiveIgnoresCaseButNotAccents)
{
    EXPECT_EQ(Collation::caseInsensitive("apple", "Apple", "en_US"), 0);
    EXPECT_LT(Collation::caseInsensitive("apple", "Banana", "en_US"), 0);
    EXPECT_GT(Collation::caseInsensitive("banana", "Apple", "en_US"), 0);
    EXPECT_NE(Collation::caseInsensitive("Cafe", "Café", "en_US"), 0);
}

TEST(Collation, StandardComparesDigitRunsByValue)
{
    // Compared character by character, "1" would put "Calendar 10" before "Calendar 2"; by value 2
    // comes before 10.
    EXPECT_LT(Collation::standard("Calendar 2", "Calendar 10", "en_US"), 0);
    EXPECT_GT(Collation::standard("Calendar 10", "Calendar 9", "en_US"), 0);
    EXPECT_LT(Collation::standard("work", "Worklog", "en_US"), 0);
    // Letter case decides only when nothing else does, and never ties.
    EXPECT_NE(Collation::standard("work", "Work", "en_US"), 0);
    EXPECT_EQ(Collation::standard("Work", "Work", "en_US"), 0);
}

TEST(Collation, PosixLocaleStillSortsAsPeopleExpect)
{
    EXPECT_EQ(Collation::caseInsensitive("apple", "APPLE", "en_US_POSIX"), 0);
    // By ASCII code "B" (0x42) would come before "a" (0x61).
    EXPECT_LT(Collation::caseInsensitive("apple", "Banana", "en_US_POSIX"), 0);
}

TEST(Collation, FollowsTheLocale)
{
    // Swedish sorts "ö" after "z"; German sorts it with "o".
    EXPECT_GT(Collation::caseInsensitive("öl", "zebra", "sv_SE"), 0);
    EXPECT_LT(Collation::caseInsensitive("öl", "zebra", "de_DE"), 0);
}

TEST(Collation, UsesTheDefaultLocale)
{
    {
        // The inner scope ends before German is installed. The same two strings then change order,
        // so a collator kept from the first default would fail here.
        const ScopedDefaultLocale swedish("sv_SE");
        EXPECT_GT(Collation::caseInsensitive("öl", "zebra"), 0);
    }
    const ScopedDefaultLocale german("de_DE");
    EXPECT_LT(Collation::caseInsensitive("öl", "zebra"), 0);
    EXPECT_LT(Collation::standard("x2", "x10"), 0);
}

TEST(Collation, InvalidUtf8DoesNotFail)
{
    // Split so that the hex escape does not take "abc" as further digits.
    const std::string bad = "\xff\xfe"
                            "abc";
    EXPECT_EQ(Collation::caseInsensitive(bad, bad, "en_US"), 0);
    (void)Collation::standard(bad, "abc", "en_US");
}

TEST(Collation, ComparesOnManyThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread counts in its own element, so no lock is
    // needed.
    std::vector<int> failures(4, 0);
    for (std::size_t t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                // Neighbouring numbers include pairs such as 9 and 10, where the value of the
                // digits decides. Odd and even threads use different locales, so two collators are
                // in use together.
                if (sign(Collation::standard("Calendar " + std::to_string(i), "Calendar " + std::to_string(i + 1),
                                             t % 2 ? "en_US" : "fr_FR")) != -1)
                    ++failures[t];
            }
        });
    }
    // The counts may be read only after the joins.
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace VANTREL_TEST_FILE
} // namespace
