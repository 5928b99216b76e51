#include "CalendarCore/Time/SystemZoneDatabase.h"
#include "CalendarCore/Time/SystemZoneFiles.h"

#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "CalendarCore/Time/TimeZoneSearch.h"
#include "CalendarCore/Time/ZoneInfoFile.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Sets an environment variable for one scope, and puts back what was there
// (and the C library's zone) after it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        ::setenv(name, value.c_str(), 1);
        ::tzset();
    }
    ~ScopedEnvironment()
    {
        saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_);
        ::tzset();
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

std::string zoneFileBytes(const std::string& id)
{
    std::ifstream in(SystemZoneFiles::directory() + "/" + id, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Instant zoneTestInstant(std::int64_t seconds)
{
    return Instant{std::chrono::seconds(seconds)};
}

std::int64_t utcSeconds(int year, int month, int day, int hour = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    return static_cast<std::int64_t>(::timegm(&t));
}

bool systemHasZone(const std::string& id)
{
    return std::filesystem::is_regular_file(SystemZoneFiles::directory() + "/" + id);
}

// For every zone the system offers, at each transition from 1970 to 2037,
// an hour either side and a second before, and at random instants up to
// 2100 (where the file's footer rule takes over), Vantrel's offset and local
// time are the C library's, which reads the same files.
TEST(SystemZoneDatabaseTest, EveryOfferedZoneAgreesWithTheCLibrary)
{
    const auto zones = TimeZoneSearch::knownIdentifiers();
    ASSERT_GT(zones.size(), 300u);
    if (!systemHasZone("America/New_York"))
        GTEST_SKIP() << "no zone files on this system";
    const auto started = std::chrono::steady_clock::now();
    std::mt19937_64 random(20251217);
    const std::int64_t from = utcSeconds(1970, 1, 1), to = utcSeconds(2038, 1, 1), far = utcSeconds(2100, 1, 1);
    std::size_t compared = 0;
    for (const auto& id : zones) {
        SCOPED_TRACE(id);
        const auto lookup = SystemZoneDatabase::zone(id);
        ASSERT_TRUE(lookup.zone) << lookup.error;
        const auto zone = PlatformTimeZone::named(id);
        ASSERT_TRUE(zone);
        const PlatformCalendar calendar = PlatformCalendar::gregorian(*zone);
        ScopedEnvironment tz("TZ", ":" + id);

        std::set<std::int64_t> instants;
        auto parsed = ZoneInfoFile::parse(zoneFileBytes(id));
        ASSERT_TRUE(parsed.file) << parsed.error;
        for (const auto& t : parsed.file->transitions) {
            if (t.at >= from && t.at < to)
                instants.insert({t.at - 3600, t.at - 1, t.at, t.at + 3600});
        }
        // The transitions as ICU sees them too, into the footer's years.
        std::optional<Instant> next = zone->nextTransition(zoneTestInstant(from));
        for (int i = 0; next && next->time_since_epoch() < std::chrono::seconds(far) && i < 400; ++i) {
            const auto at = std::chrono::duration_cast<std::chrono::seconds>(next->time_since_epoch()).count();
            instants.insert({at - 3600, at - 1, at, at + 3600});
            next = zone->nextTransition(*next);
        }
        std::uniform_int_distribution<std::int64_t> anyInstant(from, far);
        for (int i = 0; i < 100; ++i)
            instants.insert(anyInstant(random));

        for (const std::int64_t at : instants) {
            const std::time_t t = static_cast<std::time_t>(at);
            std::tm local{};
            ASSERT_TRUE(::localtime_r(&t, &local));
            const auto c = calendar.components(zoneTestInstant(at));
            ASSERT_TRUE(c);
            const int offset = zone->secondsFromGMT(zoneTestInstant(at));
            if (offset != local.tm_gmtoff || c->year != local.tm_year + 1900 || c->month != local.tm_mon + 1 ||
                c->day != local.tm_mday || c->hour != local.tm_hour || c->minute != local.tm_min ||
                c->second != local.tm_sec) {
                ADD_FAILURE() << "at " << at << ": offset " << offset << " for " << local.tm_gmtoff << ", " << c->year
                              << "-" << c->month << "-" << c->day << " " << c->hour << ":" << c->minute << " for "
                              << local.tm_year + 1900 << "-" << local.tm_mon + 1 << "-" << local.tm_mday << " "
                              << local.tm_hour << ":" << local.tm_min;
                break;
            }
            ++compared;
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << "compared " << compared << " instants in " << zones.size() << " zones in " << took.count() << " ms\n";
}

// Zones whose rules changed after ICU's own copy of the database: the
// system's rules hold.
TEST(SystemZoneDatabaseTest, ZonesFollowTheSystemsRulesWhereIcusCopyIsOlder)
{
    const struct {
        const char* zone;
        int year, month, day, hour; // UTC
        int offset;                 // seconds east of UTC
    } rows[] = {
        {"America/Nuuk", 2025, 7, 1, 12, -3600},         // -02 with daylight saving since 2023/2024
        {"America/Nuuk", 2025, 1, 15, 12, -7200},        //
        {"Asia/Almaty", 2025, 6, 1, 12, 5 * 3600},       // +05 since March 2024
        {"America/Mexico_City", 2025, 7, 1, 12, -21600}, // no daylight saving since October 2022
        {"America/Ciudad_Juarez", 2025, 7, 1, 12, -21600}, {"America/Ciudad_Juarez", 2025, 1, 15, 12, -25200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(row.year) + "-" + std::to_string(row.month));
        if (!systemHasZone(row.zone))
            GTEST_SKIP() << "the system has no " << row.zone;
        const auto zone = PlatformTimeZone::named(row.zone);
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->identifier(), row.zone);
        EXPECT_EQ(zone->secondsFromGMT(zoneTestInstant(utcSeconds(row.year, row.month, row.day, row.hour))),
                  row.offset);
    }
}

// ICU keeps the names of the zones it builds from the system's rules.
TEST(SystemZoneDatabaseTest, SystemZonesKeepIcusNames)
{
    if (!systemHasZone("Europe/Paris"))
        GTEST_SKIP() << "no zone files on this system";
    const auto paris = PlatformTimeZone::named("Europe/Paris");
    ASSERT_TRUE(paris);
    ASSERT_TRUE(SystemZoneDatabase::zone("Europe/Paris").zone);
    icu::UnicodeString id;
    paris->icuZone().getID(id);
    EXPECT_TRUE(id == icu::UnicodeString(u"Europe/Paris"));
    const Instant summer = zoneTestInstant(utcSeconds(2025, 7, 1));
    EXPECT_EQ(paris->localizedName(PlatformTimeZone::NameStyle::daylightSaving, "en_US", summer),
              "Central European Summer Time");
    EXPECT_EQ(paris->exemplarCity("en_US"), "Paris");
    EXPECT_TRUE(paris->isDaylightSavingTime(summer));
}

// Names the system has no file for still work through ICU, and names that
// would lead out of the zone folder are never read.
TEST(SystemZoneDatabaseTest, ZonesTheSystemLacksComeFromIcu)
{
    for (const char* id : {"GMT+05:30", "../../etc/passwd", "/etc/passwd", "Europe/./Paris", "", "Mars/Olympus_Mons"})
        EXPECT_FALSE(SystemZoneDatabase::zone(id).zone) << id;
    const auto custom = PlatformTimeZone::named("GMT+05:30");
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->secondsFromGMT(zoneTestInstant(0)), 5 * 3600 + 1800);
    EXPECT_FALSE(PlatformTimeZone::named("../../etc/passwd"));
}

int icuOwnOffset(const std::string& id, std::int64_t at)
{
    std::unique_ptr<icu::TimeZone> own(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    own->getOffset(static_cast<double>(at) * 1000.0, false, raw, dst, status);
    return (raw + dst) / 1000;
}

// A damaged or hostile zone file is refused with its reason, said once to the
// problem reporter. What stands in is what is nearest the C library's
// reading: a file with a footer it cannot follow is its transitions with the
// last local time going on (the C library's own reading of such a file);
// a file that cannot be read at all leaves ICU's own rules of the zone.
TEST(SystemZoneDatabaseTest, DamagedZoneFilesAreRefusedAndTheNearestRulesStandIn)
{
    if (!systemHasZone("Europe/Paris") || !systemHasZone("Asia/Almaty") || !systemHasZone("America/Nuuk"))
        GTEST_SKIP() << "no zone files on this system";
    const std::string paris = zoneFileBytes("Europe/Paris");
    const std::string almaty = zoneFileBytes("Asia/Almaty");
    const std::string nuuk = zoneFileBytes("America/Nuuk");
    const std::string parisData = paris.substr(0, paris.rfind("\nCET-1"));
    std::string hugeCount = paris;
    hugeCount[32] = '\x7f'; // the first header's transition count
    std::string wrongFooter = paris;
    wrongFooter.replace(wrongFooter.rfind("CET-1"), 5, "CET-9");
    enum class StandIn { icu, lastLocalTime };
    const struct {
        const char* id;
        std::string bytes;
        const char* reason;
        StandIn standIn;
    } rows[] = {
        {"Asia/Almaty", almaty.substr(0, almaty.size() / 2), "shorter than its", StandIn::icu},
        {"America/Nuuk", "TZig" + nuuk.substr(4), "no TZif magic", StandIn::icu},
        {"Europe/Rome", hugeCount, "shorter than its header says", StandIn::icu},
        {"Europe/Oslo", "", "too short", StandIn::icu},
        {"Europe/Madrid", wrongFooter, "footer does not continue", StandIn::lastLocalTime},
        {"Europe/Vienna", parisData + "\nXX\n", "footer", StandIn::lastLocalTime},
        {"Europe/Prague", parisData + "junk", "no footer", StandIn::lastLocalTime},
    };
    testsupport::ScopedTemporaryFolder folder("vantrel-zones");
    for (const auto& row : rows)
        folder.write(row.id, row.bytes);
    std::vector<std::string> said;
    SystemZoneDatabase::setProblemReporter([&said](const std::string& problem) { said.push_back(problem); });
    ScopedEnvironment tzdir("TZDIR", folder.path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto lookup = SystemZoneDatabase::zone(row.id);
        EXPECT_FALSE(lookup.zone);
        EXPECT_NE(lookup.error.find(row.reason), std::string::npos) << lookup.error;
        const auto problems = SystemZoneDatabase::problems();
        const std::string problem = folder.path() + "/" + row.id + ": " + lookup.error;
        EXPECT_NE(std::find(problems.begin(), problems.end(), problem), problems.end());
        const auto zone = PlatformTimeZone::named(row.id);
        ASSERT_TRUE(zone);
        EXPECT_EQ(std::count(said.begin(), said.end(), problem), 1);
        if (row.standIn == StandIn::icu) {
            for (const auto at :
                 {utcSeconds(2020, 1, 15), utcSeconds(2020, 7, 1), utcSeconds(2025, 7, 1), utcSeconds(2040, 7, 1)})
                EXPECT_EQ(zone->secondsFromGMT(zoneTestInstant(at)), icuOwnOffset(row.id, at)) << at;
        } else {
            ScopedEnvironment tz("TZ", ":" + folder.path() + "/" + row.id);
            for (const auto at : {utcSeconds(2020, 1, 15), utcSeconds(2020, 7, 1), utcSeconds(2036, 7, 1),
                                  utcSeconds(2040, 1, 15), utcSeconds(2040, 7, 1)}) {
                const auto t = static_cast<std::time_t>(at);
                std::tm local{};
                ASSERT_TRUE(::localtime_r(&t, &local));
                EXPECT_EQ(zone->secondsFromGMT(zoneTestInstant(at)), local.tm_gmtoff) << at;
            }
        }
    }
    // The stand-ins differ from the rules the files would have given.
    EXPECT_EQ(PlatformTimeZone::named("Asia/Almaty")->secondsFromGMT(zoneTestInstant(utcSeconds(2025, 7, 1))),
              6 * 3600);
    EXPECT_EQ(PlatformTimeZone::named("Europe/Prague")->secondsFromGMT(zoneTestInstant(utcSeconds(2040, 7, 1))), 3600);
    // Asked again, nothing more is said.
    const std::size_t saidBefore = said.size();
    for (const auto& row : rows)
        EXPECT_FALSE(SystemZoneDatabase::zone(row.id).zone);
    EXPECT_EQ(said.size(), saidBefore);
    SystemZoneDatabase::setProblemReporter({});
    // A folder where a zone should be is no zone, and no error.
    folder.write("Europe/Lisbon/x", paris);
    EXPECT_FALSE(SystemZoneDatabase::zone("Europe/Lisbon").zone);
    EXPECT_TRUE(SystemZoneDatabase::zone("Europe/Lisbon").error.empty());
}

// The files are read once per zone: a zone file changed or removed after
// its zone was built does not change the zone in this process.
TEST(SystemZoneDatabaseTest, EachZoneIsBuiltOnce)
{
    if (!systemHasZone("Asia/Tokyo"))
        GTEST_SKIP() << "no zone files on this system";
    testsupport::ScopedTemporaryFolder folder("vantrel-zones");
    folder.write("Asia/Tokyo", zoneFileBytes("Asia/Tokyo"));
    ScopedEnvironment tzdir("TZDIR", folder.path());
    const auto first = SystemZoneDatabase::zone("Asia/Tokyo");
    ASSERT_TRUE(first.zone) << first.error;
    std::filesystem::remove(std::filesystem::path(folder.path()) / "Asia/Tokyo");
    EXPECT_EQ(SystemZoneDatabase::zone("Asia/Tokyo").zone, first.zone);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
