/*
 * Checks the model behind the time-zone picker: the query is split into words, the zones matching
 * all of them are ranked by how they match the first word and then by city, and the highlight is
 * kept or reset with each new result list. The model is driven through setQuery(),
 * setHighlighted() and moveHighlight(), and read back through results() and highlighted().
 * TimeZoneSearch supplies the word splitting, place names and titles, and is tested directly at
 * the end. Expectations about the zone list stay loose where they depend on the installed
 * time-zone database.
 */
#include "Vantrel/Settings/Model/TimeZonePickerModel.h"

#include "CalendarCore/Time/TimeZoneSearch.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// 15 January 2026, 12:00 UTC: winter in the north.
const Instant january{std::chrono::milliseconds(1768478400000)};

TimeZonePickerModel picker(std::set<std::string> excluding = {})
{
    return TimeZonePickerModel(excluding, january, "en_US");
}

// Index of the zone in the current results, or nothing when the query or the exclusion left it
// out. It holds only until the next setQuery().
std::optional<std::size_t> position(const TimeZonePickerModel& m, const std::string& id)
{
    const auto& r = m.results();
    const auto it = std::find_if(r.begin(), r.end(), [&](const TimeZoneOption& o) { return o.id == id; });
    if (it == r.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - r.begin());
}

// The city is the last part of the identifier and the other parts follow from the inside out:
// "America/Argentina/Buenos_Aires" gives "Buenos Aires, Argentina, America". An identifier with
// one part, such as "UTC", has no region and no comma.
TEST(TimeZonePickerModelTest, OptionsCarryCityRegionAndOffset)
{
    const struct {
        const char* id;
        const char* city;
        const char* title;
    } rows[] = {
        {"Asia/Kolkata", "Kolkata", "Kolkata, Asia (GMT+5:30)"},
        {"America/Argentina/Buenos_Aires", "Buenos Aires", "Buenos Aires, Argentina, America (GMT-3)"},
        {"America/New_York", "New York", "New York, America (GMT-5)"},
        {"Asia/Kathmandu", "Kathmandu", "Kathmandu, Asia (GMT+5:45)"},
        {"UTC", "UTC", "UTC (GMT)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto o = TimeZoneOption::make(row.id, january, "en_US");
        ASSERT_TRUE(o);
        EXPECT_EQ(o->city, row.city);
        EXPECT_EQ(o->title, row.title);
        // The picker's option and the shared search code must word the same zone identically.
        EXPECT_EQ(TimeZoneSearch::title(row.id, january), row.title);
    }
    EXPECT_FALSE(TimeZoneOption::make("Mars/Olympus_Mons", january, "en_US"));
}

TEST(TimeZonePickerModelTest, ANewPickerListsEveryZoneByCityAndHighlightsTheFirst)
{
    const auto m = picker();
    // A low bound, as the exact count varies with the time-zone database. It has to be an ASSERT
    // because front() below needs a result.
    ASSERT_GT(m.results().size(), 300u);
    EXPECT_EQ(m.results(), m.options());
    for (std::size_t i = 1; i < m.results().size(); ++i) {
        const auto& a = m.results()[i - 1];
        const auto& b = m.results()[i];
        // The comparison is strict, with the identifier deciding between equal city keys, so a
        // zone listed twice in a row would fail as well.
        EXPECT_TRUE(a.cityKey < b.cityKey || (a.cityKey == b.cityKey && a.id < b.id)) << a.id << " " << b.id;
    }
    EXPECT_EQ(m.highlighted(), m.results().front().id);
}

TEST(TimeZonePickerModelTest, SearchTable)
{
    // As the rows show, rank 0 means that the city starts with the word ("new" for New York), 1
    // that a later word of the city does ("york"), and 3 that the match lies outside the city, as
    // in the region ("asia") or the offset ("GMT+5:45"). Lower ranks come first.
    struct Row {
        const char* query;
        const char* zone;                  // expected among the results
        int rank;                          // of that zone for the first word
        std::optional<std::size_t> atMost; // its position in the results is at most this
    };
    // Case, accents and surplus blanks make no difference, so the four spellings of São Paulo
    // expect the same result. Rows without a position share their rank with other zones, whose
    // number depends on the database.
    const Row rows[] = {
        {"sao", "America/Sao_Paulo", 0, 0},
        {"SAO", "America/Sao_Paulo", 0, 0},
        {"São", "America/Sao_Paulo", 0, 0},
        {"  são   paulo ", "America/Sao_Paulo", 0, 0},
        {"new", "America/New_York", 0, std::nullopt},
        {"york", "America/New_York", 1, 0},
        {"asia", "Asia/Tokyo", 3, std::nullopt},
        {"tokyo", "Asia/Tokyo", 0, 0},
        {"new zealand", "Pacific/Auckland", 3, std::nullopt},
        {"GMT+5:45", "Asia/Kathmandu", 3, std::nullopt},
        {"pacific time", "America/Los_Angeles", 3, std::nullopt},
        {"aires", "America/Argentina/Buenos_Aires", 1, 0},
        {"zurich", "Europe/Zurich", 0, 0},
        {"ZÜRICH", "Europe/Zurich", 0, 0},
        {"utc", "UTC", 0, 0},
        {"gmt", "UTC", 3, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        // A new model for each row: a reused one could keep an earlier highlight that still
        // matches, and the check for the first result would fail.
        auto m = picker();
        m.setQuery(row.query);
        const auto at = position(m, row.zone);
        ASSERT_TRUE(at);
        // Every word filters, but the rank is taken from the first one only. "new zealand"
        // therefore ranks Auckland by "new".
        const auto tokens = TimeZoneSearch::tokens(row.query);
        EXPECT_EQ(TimeZonePickerModel::rank(m.results()[*at], tokens.front()), row.rank);
        if (row.atMost) {
            EXPECT_LE(*at, *row.atMost);
        }
        EXPECT_EQ(m.highlighted(), m.results().front().id);
        // Results are ranked, then by city key.
        for (std::size_t i = 1; i < m.results().size(); ++i) {
            const int a = TimeZonePickerModel::rank(m.results()[i - 1], tokens.front());
            const int b = TimeZonePickerModel::rank(m.results()[i], tokens.front());
            EXPECT_TRUE(a < b || (a == b && m.results()[i - 1].cityKey <= m.results()[i].cityKey));
        }
    }
}

TEST(TimeZonePickerModelTest, EveryWordMustMatch)
{
    auto m = picker();
    m.setQuery("new zealand");
    // Passes on an empty list too; the search table above makes sure that this query finds
    // Auckland.
    for (const auto& o : m.results()) {
        EXPECT_NE(o.searchText.find("new"), std::string::npos);
        EXPECT_NE(o.searchText.find("zealand"), std::string::npos);
    }
    // New York contains "new" but not "zealand", so one matching word is not enough.
    EXPECT_FALSE(position(m, "America/New_York"));
}

TEST(TimeZonePickerModelTest, NoMatchClearsTheHighlightAndKeysDoNothing)
{
    auto m = picker();
    m.setQuery("qqqzzz");
    EXPECT_TRUE(m.results().empty());
    EXPECT_FALSE(m.highlighted());
    EXPECT_FALSE(m.highlightedOption());
    // With no results there is no row to move to, and the highlight must stay empty.
    m.moveHighlight(1);
    EXPECT_FALSE(m.highlighted());
    // Blanks alone hold no word, so the full list returns and the lost highlight starts again at
    // the first row.
    m.setQuery("   ");
    EXPECT_EQ(m.results().size(), m.options().size());
    EXPECT_EQ(m.highlighted(), m.results().front().id);
}

TEST(TimeZonePickerModelTest, TypingFurtherKeepsAHighlightThatStillMatches)
{
    auto m = picker();
    m.setQuery("lo");
    m.setHighlighted("Europe/London");
    // London still matches, so it stays highlighted wherever it now stands in the list.
    m.setQuery("lon");
    EXPECT_EQ(m.highlighted(), "Europe/London");
    m.setQuery("lond");
    EXPECT_EQ(m.highlightedOption()->id, "Europe/London");
    // London drops out of the results here, and the highlight falls back to the first one.
    m.setQuery("los");
    EXPECT_EQ(m.highlighted(), m.results().front().id);
}

TEST(TimeZonePickerModelTest, ArrowKeysMoveTheHighlightWithoutWrapping)
{
    auto m = picker();
    m.setQuery("america");
    // A reference into the model, usable throughout because the query does not change again.
    const auto& r = m.results();
    ASSERT_GT(r.size(), 3u);
    EXPECT_EQ(m.highlighted(), r[0].id);
    m.moveHighlight(-1);
    EXPECT_EQ(m.highlighted(), r[0].id);
    m.moveHighlight(1);
    EXPECT_EQ(m.highlighted(), r[1].id);
    // Without a highlight, moving down enters the list at its first row and moving up, below, at
    // its last.
    m.setHighlighted(std::nullopt);
    m.moveHighlight(1);
    EXPECT_EQ(m.highlighted(), r[0].id);
    m.setHighlighted(std::nullopt);
    m.moveHighlight(-1);
    EXPECT_EQ(m.highlighted(), r.back().id);
    m.moveHighlight(1);
    EXPECT_EQ(m.highlighted(), r.back().id);
}

TEST(TimeZonePickerModelTest, ExcludedZonesNeverAppear)
{
    auto m = picker({"Europe/Paris", "Asia/Tokyo"});
    // The empty query lists everything, "paris" and "tokyo" name the excluded cities and "europe"
    // a region: no kind of match may bring an excluded zone back.
    for (const char* q : {"", "paris", "tokyo", "europe"}) {
        m.setQuery(q);
        EXPECT_FALSE(position(m, "Europe/Paris")) << q;
        EXPECT_FALSE(position(m, "Asia/Tokyo")) << q;
    }
}

// Cities the time-zone database renamed are found by their current and their
// older names, and offered under the current identifier.
TEST(TimeZonePickerModelTest, FindsCurrentAndOlderNamesAndOffersTheCurrentOne)
{
    const struct {
        const char* query;
        const char* id;
    } rows[] = {
        {"Kolkata", "Asia/Kolkata"},
        {"Calcutta", "Asia/Kolkata"},
        {"Kyiv", "Europe/Kyiv"},
        {"Kiev", "Europe/Kyiv"},
        {"Ho Chi Minh", "Asia/Ho_Chi_Minh"},
        {"Saigon", "Asia/Ho_Chi_Minh"},
        {"Kathmandu", "Asia/Kathmandu"},
        {"Katmandu", "Asia/Kathmandu"},
        {"Yangon", "Asia/Yangon"},
        {"Rangoon", "Asia/Yangon"},
        {"Nuuk", "America/Nuuk"},
        {"Godthab", "America/Nuuk"},
        {"Buenos Aires", "America/Argentina/Buenos_Aires"},
    };
    // One model serves all rows, since only the presence of the zone is checked and not the
    // highlight.
    auto m = picker();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        m.setQuery(row.query);
        EXPECT_TRUE(position(m, row.id));
    }
    m.setQuery("Kyiv");
    ASSERT_FALSE(m.results().empty());
    EXPECT_EQ(m.results().front().id, "Europe/Kyiv");
    EXPECT_EQ(m.results().front().title, "Kyiv, Europe (GMT+2)");
    m.setQuery("");
    // The older identifiers must not be rows of their own, or the same zone would be offered
    // twice.
    for (const char* older : {"Asia/Calcutta", "Europe/Kiev", "Asia/Saigon", "America/Buenos_Aires"})
        EXPECT_FALSE(position(m, older)) << older;
}

TEST(TimeZonePickerModelTest, AZoneListedUnderItsOlderNameIsNotOfferedAgain)
{
    // A stored list may hold older identifiers. The exclusion has to compare zones by their
    // current identifier: leaving out "Asia/Calcutta" also leaves out "Asia/Kolkata", and
    // "Etc/UTC" does the same for "UTC".
    auto m = picker({"Asia/Calcutta", "Europe/Kiev", "Etc/UTC"});
    for (const char* q : {"", "kolkata", "calcutta", "kyiv", "utc"}) {
        m.setQuery(q);
        EXPECT_FALSE(position(m, "Asia/Kolkata")) << q;
        EXPECT_FALSE(position(m, "Europe/Kyiv")) << q;
        EXPECT_FALSE(position(m, "UTC")) << q;
    }
}

TEST(TimeZonePickerModelTest, SharedWordRule)
{
    EXPECT_TRUE(TimeZoneSearch::hasWordStartingWith("port-au-prince", "prince"));
    EXPECT_TRUE(TimeZoneSearch::hasWordStartingWith("new york", "york"));
    // A match has to begin where a word begins; "ork" lies inside "york". The hyphens of
    // "port-au-prince" separate words just as blanks do.
    EXPECT_FALSE(TimeZoneSearch::hasWordStartingWith("new york", "ork"));
    // A tab separates words like a blank, and blanks at either end produce no empty word.
    EXPECT_EQ(TimeZoneSearch::tokens(" São\tPAULO  "), (std::vector<std::string>{"sao", "paulo"}));
    const auto place = TimeZoneSearch::place("America/Argentina/Buenos_Aires");
    EXPECT_EQ(place.city, "Buenos Aires");
    EXPECT_EQ(place.region, "Argentina, America");
    EXPECT_EQ(TimeZoneSearch::place("GMT").city, "GMT");
    EXPECT_EQ(TimeZoneSearch::place("GMT").region, "");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
