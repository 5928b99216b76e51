/*
 * Exercises an ordered list of zone entries, each an identifier with an optional label, together
 * with one travel offset in minutes. Sets are built from entries, bare identifiers or JSON, then
 * edited, and finally read back as entries, zones or clocks. The ways in differ in strictness:
 * adding checks the zone's name, building drops repeats, and decoding keeps them. Clock tests pass
 * a fixed instant, a reference zone and a locale, so their results do not hang on the machine's
 * own time or settings.
 */
#include "CalendarCore/Time/TimeZoneSet.h"

#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Entry = TimeZoneSet::Entry;

// value() throws when there is no such zone, so a misspelt name fails the test instead of carrying
// on with another zone.
PlatformTimeZone zone(const char* id)
{
    return PlatformTimeZone::named(id).value();
}

std::vector<std::string> identifiers(const TimeZoneSet& set)
{
    std::vector<std::string> out;
    for (const auto& e : set.entries())
        out.push_back(e.identifier);
    return out;
}

// 2024-07-01T12:00:00Z: summer in the north, winter in the south.
const Instant july = instantFromWholeSeconds(1719835200);

TEST(TimeZoneSet, BuildingKeepsTheFirstEntryOfEachIdentifier)
{
    // Three entries go in and two stay: the later Paris entry is dropped along with its "Work"
    // label, and Tokyo keeps its place.
    const TimeZoneSet set({{"Europe/Paris", "Home"}, {"Asia/Tokyo", std::nullopt}, {"Europe/Paris", "Work"}}, 15);
    ASSERT_EQ(set.entries().size(), 2u);
    EXPECT_EQ(set.entries()[0], (Entry{"Europe/Paris", "Home"}));
    EXPECT_EQ(set.entries()[1], (Entry{"Asia/Tokyo", std::nullopt}));
    EXPECT_EQ(set.travelOffsetMinutes(), 15);
    // Neither name is a real zone, yet both are kept: building does not look names up, while add
    // does.
    EXPECT_EQ(identifiers(TimeZoneSet::fromIdentifiers({"A/B", "C/D", "A/B"})),
              (std::vector<std::string>{"A/B", "C/D"}));
    EXPECT_TRUE(TimeZoneSet().isEmpty());
}

TEST(TimeZoneSet, AddContainsRemove)
{
    TimeZoneSet set;
    EXPECT_FALSE(set.add("Not/AZone"));
    EXPECT_FALSE(set.add(""));
    EXPECT_TRUE(set.add("Europe/Berlin", "  Office  "));
    EXPECT_EQ(set.entries()[0].label, "  Office  "); // stored as given
    // Adding a zone already present is refused and must not overwrite the label it has.
    EXPECT_FALSE(set.add("Europe/Berlin", "Other"));
    EXPECT_EQ(set.entries()[0].label, "  Office  ");
    // add keeps an empty label as an empty string, where setLabel would turn it into no label.
    EXPECT_TRUE(set.add("Asia/Tokyo", ""));
    EXPECT_EQ(set.entries()[1].label, std::optional<std::string>(""));
    EXPECT_TRUE(set.contains("Asia/Tokyo"));
    EXPECT_FALSE(set.contains("asia/tokyo"));
    set.remove("Asia/Tokyo");
    EXPECT_FALSE(set.contains("Asia/Tokyo"));
    // Removing an absent identifier is a no-op, so only Berlin is left.
    set.remove("Nowhere/Else");
    EXPECT_EQ(set.entries().size(), 1u);

    // JSON is the way to get the same identifier twice into a set, so remove has to delete every
    // match: A/B goes from both the first and the third place.
    auto decoded = nlohmann::json::parse(
                       R"({"entries":[{"identifier":"A/B"},{"identifier":"C/D"},{"identifier":"A/B","label":"x"}],
                                            "travelOffsetMinutes":0})")
                       .get<TimeZoneSet>();
    ASSERT_EQ(decoded.entries().size(), 3u); // decoding keeps duplicates
    decoded.remove("A/B");
    EXPECT_EQ(identifiers(decoded), (std::vector<std::string>{"C/D"}));
}

TEST(TimeZoneSet, SetLabel)
{
    struct Case {
        std::optional<std::string> label;
        std::optional<std::string> stored;
    };
    // setLabel trims white space at both ends, Unicode spaces included, and stores no label when
    // nothing is left; inner spaces stay. The first literal is split after \xA0 because the C, a
    // and f of "Caf" are hex digits and would be read as part of the escape.
    const Case cases[] = {
        {" \n\t ", std::nullopt},
        {"  Home  ", "Home"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"\xC2\xA0"
         "Caf\xC3\xA9"
         "\xE2\x80\xA8",
         "Caf\xC3\xA9"}, // NBSP, line separator
        {"Two words", "Two words"},
    };
    for (const auto& c : cases) {
        TimeZoneSet set(std::vector<Entry>{{"Europe/Paris", "Old"}, {"Asia/Tokyo", std::nullopt}});
        set.setLabel(c.label, "Europe/Paris");
        EXPECT_EQ(set.entries()[0].label, c.stored) << c.label.value_or("<none>");
        EXPECT_EQ(set.entries()[0].identifier, "Europe/Paris");
    }
    TimeZoneSet set(std::vector<Entry>{{"Europe/Paris", "Old"}});
    // The whole set is compared with a copy, so labelling an absent zone may neither add an entry
    // nor touch another one.
    const TimeZoneSet before = set;
    set.setLabel("New", "Asia/Tokyo");
    EXPECT_EQ(set, before);
}

TEST(TimeZoneSet, Move)
{
    struct Case {
        std::int64_t from, to;
        std::vector<std::string> expected;
    };
    // The target is the index the entry has after the move: 0 to 2 turns A B C into B C A. An
    // index outside 0 to 2 at either end leaves the order alone, so 3, the size, does not mean
    // "append".
    const Case cases[] = {
        {0, 2, {"B", "C", "A"}},  {2, 0, {"C", "A", "B"}},
        {0, 3, {"A", "B", "C"}},  {1, 1, {"A", "B", "C"}},
        {-1, 0, {"A", "B", "C"}}, {std::numeric_limits<std::int64_t>::max(), 0, {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        TimeZoneSet set = TimeZoneSet::fromIdentifiers({"A", "B", "C"});
        set.move(c.from, c.to);
        EXPECT_EQ(identifiers(set), c.expected) << c.from << " -> " << c.to;
    }
}

TEST(TimeZoneSet, ZonesSkipUnknownIdentifiers)
{
    // The unknown entry stays in the set and is passed over only in zones(), so positions in the
    // two lists need not match: Tokyo is entry 2 but zone 1.
    const TimeZoneSet set = TimeZoneSet::fromIdentifiers({"Europe/Paris", "Mars/Olympus", "Asia/Tokyo"});
    const auto zones = set.zones();
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].identifier(), "Europe/Paris");
    EXPECT_EQ(zones[1].identifier(), "Asia/Tokyo");
    EXPECT_FALSE((Entry{"Mars/Olympus", std::nullopt}).zone());
}

TEST(TimeZoneSet, Clocks)
{
    // The unknown second entry yields no clock even though it has a label, so each clock after it
    // sits one place before its entry.
    const TimeZoneSet set({{"Europe/Berlin", std::nullopt},
                           {"Mars/Olympus", "Base"},
                           {"Pacific/Kiritimati", "Line"},
                           {"America/New_York", std::nullopt},
                           {"Australia/Lord_Howe", "Line"}});
    const auto berlin = zone("Europe/Berlin");
    const auto clocks = set.clocks(july, berlin, "en_US");
    ASSERT_EQ(clocks.size(), 4u);

    EXPECT_EQ(clocks[0].identifier, "Europe/Berlin");
    EXPECT_EQ(clocks[0].label, "Central European Time"); // generic name
    EXPECT_EQ(clocks[0].secondsFromGMT, 7200);
    EXPECT_EQ(clocks[0].secondsFromReference, 0);
    EXPECT_EQ(clocks[0].dayDifference, 0);
    EXPECT_TRUE(clocks[0].isDaylightSavingTime);
    // The abbreviation depends on the locale: en_US has no short name for Berlin's summer time and
    // falls back to the offset, while the travel test below gets a name from en_GB.
    EXPECT_EQ(clocks[0].abbreviation, "GMT+2");
    EXPECT_EQ(clocks[0].instant, july);

    // Kiritimati (UTC+14) is already on 2 July at 02:00.
    EXPECT_EQ(clocks[1].label, "Line");
    // 50400 - 7200 = 43200, twelve hours ahead of Berlin, where it is 14:00 on 1 July.
    EXPECT_EQ(clocks[1].secondsFromReference, 14 * 3600 - 7200);
    EXPECT_EQ(clocks[1].dayDifference, 1);

    // Without a label of its own, the entry shows the zone's generic name, the same in summer and
    // winter; the abbreviation does follow the season.
    EXPECT_EQ(clocks[2].label, "Eastern Time");
    EXPECT_EQ(clocks[2].abbreviation, "EDT");
    EXPECT_EQ(clocks[2].secondsFromGMT, -4 * 3600);
    EXPECT_EQ(clocks[2].dayDifference, 0);

    // Lord Howe in winter: UTC+10:30, no daylight-saving time; same label as another entry is fine.
    EXPECT_EQ(clocks[3].label, "Line");
    EXPECT_EQ(clocks[3].secondsFromGMT, 10 * 3600 + 1800);
    EXPECT_FALSE(clocks[3].isDaylightSavingTime);

    // The reference zone's own clock; and a reference ahead of the zone.
    const auto fromApia =
        TimeZoneSet::fromIdentifiers({"America/New_York"}).clocks(july, zone("Pacific/Apia"), "de_DE");
    ASSERT_EQ(fromApia.size(), 1u);
    // New York is at 08:00 on 1 July, a day behind the reference. The day difference compares
    // local dates, not elapsed hours.
    EXPECT_EQ(fromApia[0].dayDifference, -1); // Apia (UTC+13) is on 2 July at 01:00
    EXPECT_EQ(fromApia[0].label, "Nordamerikanische Ostküstenzeit");

    EXPECT_TRUE(TimeZoneSet().clocks(july, berlin, "en_US").empty());
}

TEST(TimeZoneSet, TravelOffsetShiftsTheMoment)
{
    TimeZoneSet set = TimeZoneSet::fromIdentifiers({"Europe/Berlin", "America/New_York"}, 90);
    // 2024-03-31T00:30Z + 90 min = 02:00Z: Berlin has switched to summer time.
    const Instant now = instantFromWholeSeconds(1711845000);
    // The offset is in minutes and the instant moves in seconds: 90 * 60 = 5400.
    EXPECT_EQ(set.effectiveInstant(now), addingSeconds(now, std::int64_t{5400}));
    const auto clocks = set.clocks(now, zone("Europe/Berlin"), "en_GB");
    ASSERT_EQ(clocks.size(), 2u);
    for (const auto& c : clocks)
        EXPECT_EQ(c.instant, addingSeconds(now, std::int64_t{5400}));
    // Berlin switches at 01:00Z, between the real moment and the shifted one. Summer time here
    // shows that zone offsets are looked up at the shifted instant; at 00:30Z the offset would
    // still be 3600.
    EXPECT_TRUE(clocks[0].isDaylightSavingTime);
    EXPECT_EQ(clocks[0].secondsFromGMT, 7200);
    // New York is at -4 hours and Berlin at +2, hence -6; before Berlin's switch it would be -5.
    EXPECT_EQ(clocks[1].secondsFromReference, -6 * 3600);
    EXPECT_EQ(clocks[0].abbreviation, "CEST"); // en_GB names the zone's summer time

    // This many minutes does not fit in 64 bits once turned into seconds, so the sum has to stop
    // at the latest instant rather than wrap round.
    set.setTravelOffsetMinutes(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(set.effectiveInstant(now), Instant::max());
    (void)set.clocks(now, zone("Europe/Berlin"), "en_US"); // must not overflow or throw
}

TEST(TimeZoneSet, OffsetString)
{
    struct Case {
        std::int64_t seconds;
        const char* prefix;
        const char* expected;
    };
    // Seconds are cut off, not rounded, and minutes appear only when not zero: 3719 is 61 minutes
    // 59 seconds and gives +1:01, while 3659 gives +1. The sign comes from the seconds before
    // cutting, so -45 is "-0", and exact zero has no sign. The smallest 64-bit value has no
    // positive counterpart, so the magnitude cannot be had by plain negation.
    const Case cases[] = {
        {0, "GMT", "GMT"},
        {0, "", "0"},
        {-3600, "GMT", "GMT-1"},
        {34200, "GMT", "GMT+9:30"},
        {3719, "GMT", "GMT+1:01"},
        {3659, "GMT", "GMT+1"},
        {540, "GMT", "GMT+0:09"},
        {59, "GMT", "GMT+0"},
        {19800, "GMT", "GMT+5:30"},
        {-12600, "GMT", "GMT-3:30"},
        {20700, "GMT", "GMT+5:45"},
        {3600, "GMT", "GMT+1"},
        {32400, "GMT", "GMT+9"},
        {45, "GMT", "GMT+0"},
        {-45, "", "-0"},
        {50400, "UTC", "UTC+14"},
        {std::numeric_limits<std::int64_t>::min(), "", "-2562047788015215:30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeZoneSet::offsetString(c.seconds, c.prefix), c.expected) << c.seconds;
}

TEST(TimeZoneSet, Coding)
{
    const TimeZoneSet set(std::vector<Entry>{{"Europe/Paris", "Home"}, {"Asia/Tokyo", std::nullopt}}, -30);
    const auto json = nlohmann::json(set);
    // An entry with no label leaves the key out instead of writing null, and reading a missing key
    // gives no label again.
    EXPECT_EQ(json, nlohmann::json::parse(R"({"entries":[{"identifier":"Europe/Paris","label":"Home"},
                                                       {"identifier":"Asia/Tokyo"}],"travelOffsetMinutes":-30})"));
    EXPECT_EQ(json.get<TimeZoneSet>(), set);
    EXPECT_EQ(nlohmann::json::parse(R"({"identifier":"Asia/Tokyo"})").get<Entry>(),
              (Entry{"Asia/Tokyo", std::nullopt}));

    // Both top-level keys are required, and a label may be missing but not of another type. The
    // JSON library's own integer conversion would cut 1.5 to 1, so refusing it takes a check in
    // the decoder.
    const char* failures[] = {
        R"({"entries":[]})",
        R"({"travelOffsetMinutes":0})",
        R"({"entries":{},"travelOffsetMinutes":0})",
        R"({"entries":[{"label":"x"}],"travelOffsetMinutes":0})",
        R"({"entries":[{"identifier":5}],"travelOffsetMinutes":0})",
        R"({"entries":[{"identifier":"A","label":5}],"travelOffsetMinutes":0})",
        R"({"entries":[],"travelOffsetMinutes":"0"})",
        R"({"entries":[],"travelOffsetMinutes":1.5})",
    };
    for (const char* text : failures) {
        EXPECT_THROW((void)nlohmann::json::parse(text).get<TimeZoneSet>(), nlohmann::json::exception) << text;
    }
}

TEST(TimeZoneSet, EqualityAndHashing)
{
    const TimeZoneSet a(std::vector<Entry>{{"Europe/Paris", "Home"}}, 0);
    TimeZoneSet b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<TimeZoneSet>{}(a), std::hash<TimeZoneSet>{}(b));
    // The travel offset counts towards equality. Hashes of unequal sets are not compared, since
    // they may collide.
    b.setTravelOffsetMinutes(1);
    EXPECT_NE(a, b);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
