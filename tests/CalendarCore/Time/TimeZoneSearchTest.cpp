#include "CalendarCore/Time/TimeZoneSearch.h"

#include "CalendarCore/Time/PlatformTimeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Locations the time-zone database renamed after CLDR took them in: the
// catalogue offers the current name, and both names lead to it.
struct Renamed {
    const char* current;
    const char* older;
};
const Renamed renamedZones[] = {
    {"Asia/Kolkata", "Asia/Calcutta"},
    {"Europe/Kyiv", "Europe/Kiev"},
    {"Asia/Ho_Chi_Minh", "Asia/Saigon"},
    {"Asia/Kathmandu", "Asia/Katmandu"},
    {"Asia/Yangon", "Asia/Rangoon"},
    {"America/Nuuk", "America/Godthab"},
    {"America/Argentina/Buenos_Aires", "America/Buenos_Aires"},
    {"America/Indiana/Indianapolis", "America/Indianapolis"},
    {"Atlantic/Faroe", "Atlantic/Faeroe"},
    {"Pacific/Kanton", "Pacific/Enderbury"},
};

bool contains(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(TimeZoneSearchTest, TheCatalogueOffersCurrentNamesOnly)
{
    const auto known = TimeZoneSearch::knownIdentifiers();
    for (const auto& zone : renamedZones) {
        SCOPED_TRACE(zone.current);
        EXPECT_TRUE(contains(known, zone.current));
        EXPECT_FALSE(contains(known, zone.older));
    }
    EXPECT_TRUE(contains(known, "Europe/Paris"));
    EXPECT_TRUE(contains(known, "America/New_York"));
    // Universal time is a zone of no place, offered once under its everyday name.
    EXPECT_TRUE(contains(known, "UTC"));
    EXPECT_FALSE(contains(known, "Etc/UTC"));
    std::vector<std::string> sorted = known;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "each location once";
}

TEST(TimeZoneSearchTest, CurrentAndOlderNames)
{
    for (const auto& zone : renamedZones) {
        SCOPED_TRACE(zone.current);
        EXPECT_EQ(TimeZoneSearch::currentName(zone.current), zone.current);
        EXPECT_EQ(TimeZoneSearch::currentName(zone.older), zone.current);
        EXPECT_EQ(TimeZoneSearch::olderName(zone.current), zone.older);
        EXPECT_EQ(TimeZoneSearch::olderName(zone.older), zone.older);
        // A stored older name still reads as the same zone.
        const auto older = PlatformTimeZone::named(zone.older);
        ASSERT_TRUE(older);
        EXPECT_EQ(older->identifier(), zone.older);
    }
    const struct {
        const char* identifier;
        const char* current;
        const char* older;
    } others[] = {
        {"Europe/Paris", "Europe/Paris", ""},
        {"US/Eastern", "America/New_York", ""},
        {"Asia/Tokyo", "Asia/Tokyo", ""},
        {"Mars/Olympus_Mons", "Mars/Olympus_Mons", ""},
        {"UTC", "UTC", "Etc/UTC"},
        {"Etc/UTC", "UTC", "Etc/UTC"},
        {"Zulu", "UTC", "Etc/UTC"},
    };
    for (const auto& row : others) {
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(TimeZoneSearch::currentName(row.identifier), row.current);
        EXPECT_EQ(TimeZoneSearch::olderName(row.identifier), row.older);
    }
}

// Every location of the system's time-zone database that ICU knows is
// offered under its own name. (ICU's data may be older than the system's, so
// a zone ICU lacks cannot be offered.)
TEST(TimeZoneSearchTest, EveryLocationOfTheSystemDatabaseThatIcuKnowsIsOffered)
{
    std::ifstream table("/usr/share/zoneinfo/zone1970.tab");
    if (!table)
        GTEST_SKIP() << "no zone1970.tab on this system";
    const auto known = TimeZoneSearch::knownIdentifiers();
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string codes, coordinates, identifier;
        std::getline(fields, codes, '\t');
        std::getline(fields, coordinates, '\t');
        std::getline(fields, identifier, '\t');
        if (!PlatformTimeZone::named(identifier))
            continue;
        ++checked;
        EXPECT_TRUE(contains(known, identifier)) << identifier;
    }
    EXPECT_GT(checked, 300);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
