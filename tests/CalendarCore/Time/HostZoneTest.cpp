// The user's zone is the one the C library reads in the same environment:
// every way TZ can name it, and /etc/localtime as a link or a plain copy with
// /etc/timezone missing, matching or stale, compared with localtime_r at
// each change of offset from 1970 to 2037 and an hour either side.
#include "CalendarCore/Time/HostZone.h"

#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "CalendarCore/Time/SystemZoneFiles.h"
#include "support/ScopedProcessZone.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unistd.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

std::string zoneFile(const std::string& id)
{
    return SystemZoneFiles::directory() + "/" + id;
}

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

int icuOffset(const icu::TimeZone& zone, std::int64_t at)
{
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(static_cast<double>(at) * 1000.0, false, raw, dst, status);
    return (raw + dst) / 1000;
}

long cOffset(std::int64_t at)
{
    const auto t = static_cast<std::time_t>(at);
    std::tm local{};
    ::localtime_r(&t, &local);
    return local.tm_gmtoff;
}

// The instants to compare at: each change of offset from 1970 to 2037 that
// the C library or the zone has, an hour and a second before it, at it and
// an hour after it, and every week in between.
std::set<std::int64_t> comparedInstants(const icu::TimeZone& zone)
{
    constexpr std::int64_t from = 0, to = 2145916800; // 1970-01-01, 2038-01-01
    std::set<std::int64_t> instants;
    auto around = [&](std::int64_t at) { instants.insert({at - 3600, at - 1, at, at + 3600}); };
    for (std::int64_t at = from; at < to; at += 7 * 86400) {
        instants.insert(at);
        // The C library's change within the week, found by halving.
        if (cOffset(at) != cOffset(at + 7 * 86400)) {
            std::int64_t low = at, high = at + 7 * 86400;
            while (high - low > 1) {
                const std::int64_t middle = low + (high - low) / 2;
                (cOffset(middle) == cOffset(low) ? low : high) = middle;
            }
            around(high);
        }
    }
    if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone)) {
        icu::TimeZoneTransition transition;
        UDate at = 0;
        while (basic->getNextTransition(at, false, transition) && transition.getTime() < to * 1000.0) {
            at = transition.getTime();
            around(static_cast<std::int64_t>(at / 1000));
        }
    }
    return instants;
}

// The zone's offsets and local times are the C library's in the current
// environment; returns how many instants were compared.
std::size_t expectSameAsTheCLibrary(const icu::TimeZone& zone)
{
    std::size_t compared = 0;
    for (const std::int64_t at : comparedInstants(zone)) {
        const long expected = cOffset(at);
        const int offset = icuOffset(zone, at);
        if (offset != expected) {
            ADD_FAILURE() << "at " << at << ": offset " << offset << " for the C library's " << expected;
            return compared;
        }
        ++compared;
    }
    return compared;
}

struct TZRow {
    const char* label;
    std::optional<std::string> tz;
    std::optional<std::string> name; // the zone's name in the database
};

// Each way TZ names a zone, through what every holder of the current zone
// reads: the zone, its calendar's local times, and ICU's default zone.
TEST(HostZoneTest, EveryFormOfTZIsReadAsTheCLibraryReadsIt)
{
    if (!std::filesystem::is_regular_file(zoneFile("Asia/Almaty")))
        GTEST_SKIP() << "no zone files on this system";
    testsupport::ScopedTemporaryFolder folder("vantrel-host-zone");
    writeFile(folder / "Almaty", bytesOf(zoneFile("Asia/Almaty")));
    writeFile(folder / "Nuuk", bytesOf(zoneFile("America/Nuuk")));
    writeFile(folder / "localtime", bytesOf(zoneFile("America/New_York")));
    std::filesystem::create_symlink(zoneFile("America/Nuuk"), folder / "link");
    const TZRow rows[] = {
        {"45-minute offset", "<+0545>-5:45", std::nullopt},
        {"behind UTC", "<-03>3", std::nullopt},
        {"half hour", "IST-5:30", std::nullopt},
        {"half hour behind", "<-0930>9:30", std::nullopt},
        {"rules", "EST5EDT,M3.2.0,M11.1.0", std::nullopt},
        {"southern rules", "NZST-12NZDT,M9.5.0,M4.1.0/3", std::nullopt},
        {"rules at other hours", "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", std::nullopt},
        {"name", "America/Nuuk", "America/Nuuk"},
        {":name", ":Europe/Paris", "Europe/Paris"},
        {"path into the zone folder", zoneFile("Asia/Kolkata"), "Asia/Kolkata"},
        {"path outside the zone folder", folder / "Almaty", "Asia/Almaty"},
        {":path outside the zone folder", ":" + (folder / "Nuuk"), "America/Nuuk"},
        {":path of a plain copy", ":" + (folder / "localtime"), "America/New_York"},
        {":path of a link", ":" + (folder / "link"), "America/Nuuk"},
        {"empty", "", "UTC"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.label) + ": TZ=" + row.tz.value_or("(unset)"));
        test::ScopedProcessZone tz(row.tz);
        PlatformTimeZone::resetCurrentToSystem();
        const PlatformTimeZone current = PlatformTimeZone::current();
        if (row.name) {
            EXPECT_EQ(current.identifier(), *row.name);
        }
        EXPECT_GT(expectSameAsTheCLibrary(current.icuZone()), 3000u);
        // What ICU makes without being given a zone is the same zone.
        std::unique_ptr<icu::TimeZone> byDefault(icu::TimeZone::createDefault());
        EXPECT_TRUE(byDefault->hasSameRules(current.icuZone()));
        // Local times, as the calendar every holder of the current zone
        // reads them.
        const PlatformCalendar calendar = PlatformCalendar::current();
        for (const std::int64_t at : {std::int64_t{1'700'000'000}, std::int64_t{1'720'000'000}}) {
            const auto t = static_cast<std::time_t>(at);
            std::tm local{};
            ::localtime_r(&t, &local);
            const auto c = calendar.components(Instant{std::chrono::seconds(at)});
            ASSERT_TRUE(c);
            EXPECT_EQ(c->year, local.tm_year + 1900);
            EXPECT_EQ(c->month, local.tm_mon + 1);
            EXPECT_EQ(c->day, local.tm_mday);
            EXPECT_EQ(c->hour, local.tm_hour);
            EXPECT_EQ(c->minute, local.tm_min);
        }
    }
}

struct LocaltimeRow {
    const char* label;
    enum class Kind { link, relativeLink, copy } kind;
    const char* zone;
    std::optional<std::string> timezoneFile; // /etc/timezone's text; none: missing
    std::optional<std::string> name;
};

// /etc/localtime as a link, a relative link and a plain copy, with
// /etc/timezone missing, matching and stale: the zone is the file's, named
// only by what has the same bytes.
TEST(HostZoneTest, LocaltimeIsReadByItsTargetOrItsBytes)
{
    if (!std::filesystem::is_regular_file(zoneFile("Asia/Almaty")))
        GTEST_SKIP() << "no zone files on this system";
    using Kind = LocaltimeRow::Kind;
    const LocaltimeRow rows[] = {
        {"link", Kind::link, "Asia/Almaty", std::nullopt, "Asia/Almaty"},
        {"link, stale /etc/timezone", Kind::link, "America/Nuuk", "Etc/UTC\n", "America/Nuuk"},
        {"relative link", Kind::relativeLink, "Europe/Dublin", std::nullopt, "Europe/Dublin"},
        {"copy", Kind::copy, "Asia/Almaty", std::nullopt, "Asia/Almaty"},
        {"copy, matching /etc/timezone", Kind::copy, "America/Nuuk", "America/Nuuk\n", "America/Nuuk"},
        {"copy, stale /etc/timezone", Kind::copy, "Asia/Almaty", "Etc/UTC\n", "Asia/Almaty"},
        {"copy of a link's zone", Kind::copy, "US/Eastern", "US/Eastern\n", "US/Eastern"},
        {"copy, /etc/timezone names a missing zone", Kind::copy, "Asia/Kathmandu", "Mars/Base\n", "Asia/Kathmandu"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        testsupport::ScopedTemporaryFolder etc("vantrel-host-zone");
        HostZone::Sources sources;
        sources.directory = SystemZoneFiles::directory();
        sources.localtime = etc / "localtime";
        sources.timezoneFile = etc / "timezone";
        switch (row.kind) {
        case Kind::link:
            std::filesystem::create_symlink(zoneFile(row.zone), sources.localtime);
            break;
        case Kind::relativeLink:
            std::filesystem::create_symlink(std::filesystem::relative(zoneFile(row.zone), etc / ""), sources.localtime);
            break;
        case Kind::copy:
            writeFile(sources.localtime, bytesOf(zoneFile(row.zone)));
            break;
        }
        if (row.timezoneFile)
            writeFile(sources.timezoneFile, *row.timezoneFile);
        const HostZone host = HostZone::find(sources);
        EXPECT_EQ(host.name, row.name);
        EXPECT_TRUE(host.problem.empty()) << host.problem;
        ASSERT_TRUE(host.zone);
        // The C library reads the same file through TZ.
        test::ScopedProcessZone tz(":" + sources.localtime);
        EXPECT_GT(expectSameAsTheCLibrary(*host.zone), 3000u);
    }
}

// A zone file the database has no copy of keeps its own rules, under its
// path; a missing /etc/localtime is UTC, as for the C library.
TEST(HostZoneTest, UnnamedFilesKeepTheirOwnRules)
{
    if (!std::filesystem::is_regular_file(zoneFile("Asia/Almaty")))
        GTEST_SKIP() << "no zone files on this system";
    testsupport::ScopedTemporaryFolder etc("vantrel-host-zone");
    HostZone::Sources sources;
    sources.directory = SystemZoneFiles::directory();
    sources.localtime = etc / "localtime";
    sources.timezoneFile = etc / "timezone";
    // Almaty's file with its abbreviations renamed: the same rules, no
    // file of the database has these bytes.
    std::string bytes = bytesOf(zoneFile("Asia/Almaty"));
    for (std::size_t at = bytes.find("+05"); at != std::string::npos; at = bytes.find("+05", at + 1))
        bytes.replace(at, 3, "+5A");
    writeFile(sources.localtime, bytes);
    writeFile(sources.timezoneFile, "Asia/Almaty\n");
    const HostZone host = HostZone::find(sources);
    EXPECT_EQ(host.name, std::nullopt);
    EXPECT_EQ(host.identifier, sources.localtime);
    {
        test::ScopedProcessZone tz(":" + sources.localtime);
        EXPECT_GT(expectSameAsTheCLibrary(*host.zone), 3000u);
    }
    std::filesystem::remove(sources.localtime);
    const HostZone missing = HostZone::find(sources);
    EXPECT_EQ(missing.identifier, "UTC");
    EXPECT_EQ(icuOffset(*missing.zone, 1'720'000'000), 0);
}

// TZ is outside input: random values, and random mixes of the pieces of
// real ones, always give a zone and never crash.
TEST(HostZoneTest, RandomTZValuesAlwaysGiveAZone)
{
    std::mt19937 random(20261218);
    const std::string pieces[] = {"<",   ">",      "+",     "-",  ":",   ",",         "/",      "M",
                                  "J",   ".",      "EST",   "5",  "EDT", "3.2.0",     "11.1.0", "24",
                                  "167", "Europe", "Paris", "..", "0",   "9999999999"};
    HostZone::Sources sources;
    sources.directory = SystemZoneFiles::directory();
    for (int i = 0; i < 2000; ++i) {
        std::string tz;
        const int length = std::uniform_int_distribution<int>(0, 12)(random);
        for (int j = 0; j < length; ++j) {
            if (random() % 4 == 0)
                tz += static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
            else
                tz += pieces[random() % std::size(pieces)];
        }
        sources.tz = tz;
        const HostZone host = HostZone::find(sources);
        ASSERT_TRUE(host.zone) << tz;
        EXPECT_FALSE(host.identifier.empty()) << tz;
        icuOffset(*host.zone, 1'720'000'000);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
