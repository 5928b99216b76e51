/*
 * Checks that newItemIdentity gives lower-case version 4 UUID texts and does not repeat itself
 * over a thousand calls.
 */
#include "Platform/NewItemIdentity.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

TEST(NewItemIdentityTest, IsAVersionFourUuidNeverTheSameTwice)
{
    std::set<std::string> made;
    for (int i = 0; i < 1000; ++i) {
        const std::string identity = newItemIdentity();
        ASSERT_EQ(identity.size(), 36u) << identity;
        for (std::size_t at = 0; at < identity.size(); ++at) {
            const char c = identity[at];
            // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12.
            if (at == 8 || at == 13 || at == 18 || at == 23)
                EXPECT_EQ(c, '-') << identity;
            else
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << identity;
        }
        // Index 14 is the version digit. Index 19 carries the variant, whose top bits are 10,
        // which leaves 8, 9, a or b.
        EXPECT_EQ(identity[14], '4') << identity;
        EXPECT_NE(std::string("89ab").find(identity[19]), std::string::npos) << identity;
        made.insert(identity);
    }
    EXPECT_EQ(made.size(), 1000u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
