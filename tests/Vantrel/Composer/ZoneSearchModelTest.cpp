/*
 * Checks the search for a time zone in the event form. The model takes a query, lists matching
 * zones with labels that carry the UTC offset, and writes the chosen identifier into the host's
 * draft. The offsets belong to the start of that draft, so the results depend on two inputs, the
 * query and the event, and a change of either must show the next time results() is read.
 */
#include "Vantrel/Composer/ZoneSearchModel.h"

#include "support/ComposerTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using composertest::at;
using composertest::PlainDraftHost;
using composertest::timedDraft;

class ZoneSearchModelTest : public ::testing::Test {
protected:
    PlainDraftHost host{timedDraft()};
    ZoneSearchModel search{host};

    // An empty string stands for no result, so a test fails on the comparison and does not call
    // front() on an empty list.
    std::string first() const
    {
        const auto results = search.results();
        return results.empty() ? std::string() : results.front().label;
    }
};

TEST_F(ZoneSearchModelTest, FollowsTheQueryAndTheStartAcrossKeys)
{
    // Typed key by key, as the search field hands it over; the offsets
    // are those of the event's start, also after the start moves.
    host.value = timedDraft("2024-01-10 12:00", "2024-01-10 13:00");
    std::string typed;
    for (const char c : std::string("new york")) {
        typed += c;
        search.setQuery(typed);
    }
    // In January New York is at UTC-5. The same query reads UTC-4 below, once the start has moved
    // to July and summer time applies.
    EXPECT_EQ(first(), "New York, America (UTC-5)");
    // The value is written directly and the query is left alone, so the model gets no call of its
    // own; labels kept from the last query would still say UTC-5.
    host.value.start = at("2024-07-10 12:00");
    host.value.end = at("2024-07-10 13:00");
    EXPECT_EQ(first(), "New York, America (UTC-4)");
    // This does not extend the previous query, so a search that merely narrowed its last results
    // would find nothing.
    search.setQuery("tokyo");
    EXPECT_EQ(first(), "Tokyo, Asia (UTC+9)");
    search.setQuery("no such zone");
    EXPECT_TRUE(search.results().empty());
}

TEST_F(ZoneSearchModelTest, QueriesLabelsAndTheChoice)
{
    // The long label takes the last part of the identifier as the city and the first as the
    // region; "Argentina" in between is dropped. The option below has the city alone.
    EXPECT_EQ(ZoneSearchModel::longLabel("America/Argentina/Buenos_Aires", at("2024-01-10 12:00")),
              "Buenos Aires, America (UTC-3)");
    EXPECT_EQ(ZoneSearchModel::option("Asia/Tokyo", at("2024-01-10 12:00")),
              (ZoneSearchModel::Option{"Asia/Tokyo", "Tokyo (UTC+9)"}));
    // An unknown identifier gives an empty result and not a made-up label.
    EXPECT_FALSE(ZoneSearchModel::option("Nowhere/Atlantis", at("2024-01-10 12:00")));

    search.setQuery("  york ");
    const auto results = search.results();
    ASSERT_FALSE(results.empty());
    // "york" is found inside the name, not just at its beginning, once the blanks around it are
    // gone.
    EXPECT_EQ(results.front().id, "America/New_York");
    // No-break and other Unicode spaces around the query are blanks too.
    search.setQuery("\xC2\xA0york\xE2\x80\x83");
    // In UTF-8 the query begins with U+00A0 and ends with U+2003. Trimming that knew ASCII blanks
    // alone would leave both and find nothing.
    ASSERT_FALSE(search.results().empty());
    EXPECT_EQ(search.results().front().id, "America/New_York");
    search.setQuery("ZURI");
    ASSERT_FALSE(search.results().empty());
    EXPECT_EQ(search.results().front().id, "Europe/Zurich");
    search.setQuery("");
    // An empty query filters nothing. The bound is loose because the number of zones depends on
    // the system's database.
    EXPECT_GT(search.results().size(), 300u);

    search.setShowing(true);
    search.setQuery("tok");
    // Read after setShowing and setQuery, so their own announcements do not count.
    const int announced = host.stateChanges;
    search.choose("Asia/Tokyo");
    EXPECT_EQ(host.draft().timeZoneIdentifier, "Asia/Tokyo");
    EXPECT_FALSE(search.isShowing());
    EXPECT_EQ(search.query(), "");
    // choose sets the zone, closes the list and clears the query, and the host hears of one state
    // change for the three.
    EXPECT_EQ(host.stateChanges, announced + 1);
}

TEST_F(ZoneSearchModelTest, FindsCurrentAndOlderNamesAndStoresTheCurrentOne)
{
    // Pairs such as "calcutta" and "Kolkata" must lead to one identifier and one label, the
    // current name. The offsets hold for the start of the fixture's draft, in March, when Kyiv is
    // still on winter time.
    const struct {
        const char* query;
        const char* id;
        const char* label;
    } rows[] = {
        {"Kolkata", "Asia/Kolkata", "Kolkata, Asia (UTC+5:30)"},
        {"calcutta", "Asia/Kolkata", "Kolkata, Asia (UTC+5:30)"},
        {"Kyiv", "Europe/Kyiv", "Kyiv, Europe (UTC+2)"},
        {"kiev", "Europe/Kyiv", "Kyiv, Europe (UTC+2)"},
        {"Ho Chi Minh", "Asia/Ho_Chi_Minh", "Ho Chi Minh, Asia (UTC+7)"},
        {"Saigon", "Asia/Ho_Chi_Minh", "Ho Chi Minh, Asia (UTC+7)"},
        {"Kathmandu", "Asia/Kathmandu", "Kathmandu, Asia (UTC+5:45)"},
        {"Yangon", "Asia/Yangon", "Yangon, Asia (UTC+6:30)"},
        {"Rangoon", "Asia/Yangon", "Yangon, Asia (UTC+6:30)"},
        // Zones whose rules changed after ICU's own copy of the database was
        // made, and one it does not have: the system's rules hold.
        {"Nuuk", "America/Nuuk", "Nuuk, America (UTC-2)"},
        {"Almaty", "Asia/Almaty", "Almaty, Asia (UTC+5)"},
        {"Ciudad Juarez", "America/Ciudad_Juarez", "Ciudad Juarez, America (UTC-6)"},
        {"Buenos Aires", "America/Argentina/Buenos_Aires", "Buenos Aires, America (UTC-3)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        search.setQuery(row.query);
        const auto results = search.results();
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.front().id, row.id);
        if (row.label) {
            EXPECT_EQ(results.front().label, row.label);
        }
    }
    search.setShowing(true);
    search.setQuery("calcutta");
    // The identifier comes from the result and not from the query, so searching by an old name
    // still stores the current one.
    search.choose(search.results().front().id);
    EXPECT_EQ(host.draft().timeZoneIdentifier, "Asia/Kolkata");
}

// With a start in July the offsets show which places have summer time: Nuuk goes from UTC-2 in the
// March table to UTC-1, while Mexico City stays at UTC-6 all year.
TEST(ZoneSearchModelSummerTest, OffsetsFollowTheSystemsZoneRules)
{
    PlainDraftHost host{timedDraft("2025-07-01 10:00", "2025-07-01 11:00")};
    ZoneSearchModel search{host};
    const struct {
        const char* query;
        const char* label;
    } rows[] = {
        {"Mexico City", "Mexico City, America (UTC-6)"},
        {"Nuuk", "Nuuk, America (UTC-1)"},
        {"Ciudad Juarez", "Ciudad Juarez, America (UTC-6)"},
    };
    for (const auto& row : rows) {
        search.setQuery(row.query);
        const auto results = search.results();
        ASSERT_FALSE(results.empty()) << row.query;
        EXPECT_EQ(results.front().label, row.label);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
