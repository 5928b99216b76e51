// Zone names: a zone built from the system's rules is named as ICU names its
// own zone of the same identifier wherever the two rule sets agree, in every
// style and through every path that names it (localizedName and the "zzzz",
// "z", "vvvv" and "v" patterns of a date format given the zone).
#include "CalendarCore/Time/PlatformTimeZone.h"

#include "CalendarCore/Time/SystemZoneDatabase.h"
#include "CalendarCore/Time/TimeZoneSearch.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tzfmt.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <set>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

constexpr double dayMillis = 86400.0 * 1000.0;

std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

int totalOffset(const icu::TimeZone& zone, UDate at)
{
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(at, false, raw, dst, status);
    return raw + dst;
}

// The two zones keep the same local time around the instant (half a year
// either side, which is as far as ICU looks when it names a zone).
bool rulesAgreeAround(const icu::TimeZone& a, const icu::TimeZone& b, UDate at)
{
    for (int days = -200; days <= 200; days += 5) {
        if (totalOffset(a, at + days * dayMillis) != totalOffset(b, at + days * dayMillis))
            return false;
    }
    return true;
}

std::string formatted(const char* pattern, const icu::TimeZone& zone, UDate at)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale("en_US"), status);
    EXPECT_TRUE(U_SUCCESS(status));
    format.setTimeZone(zone);
    icu::UnicodeString out;
    format.format(at, out);
    return utf8(out);
}

// Every zone offered, in January and in July: where the system's rules and
// ICU's agree, each name is ICU's for its own zone.
TEST(PlatformTimeZoneTest, NamesAreIcusForItsOwnZoneWhereTheRulesAgree)
{
    if (!SystemZoneDatabase::zone("America/Detroit").zone)
        GTEST_SKIP() << "no zone files on this system";
    const UDate january = 1736942400000.0; // 2025-01-15 12:00 UTC
    const UDate july = 1752580800000.0;    // 2025-07-15 12:00 UTC
    using Style = PlatformTimeZone::NameStyle;
    std::size_t compared = 0, disagreeing = 0;
    std::set<std::string> differing;
    for (const auto& id : TimeZoneSearch::knownIdentifiers()) {
        const auto zone = PlatformTimeZone::named(id);
        ASSERT_TRUE(zone) << id;
        std::unique_ptr<icu::TimeZone> own(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
        for (const UDate at : {january, july}) {
            if (!rulesAgreeAround(zone->icuZone(), *own, at)) {
                ++disagreeing;
                continue;
            }
            SCOPED_TRACE(id + (at == january ? " in January" : " in July"));
            const Instant instant{std::chrono::milliseconds(static_cast<std::int64_t>(at))};
            for (const char* pattern : {"zzzz", "z", "vvvv", "v"}) {
                const std::string mine = formatted(pattern, zone->icuZone(), at);
                const std::string icus = formatted(pattern, *own, at);
                EXPECT_EQ(mine, icus) << pattern;
                if (mine != icus)
                    differing.insert(id);
            }
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::TimeZoneFormat> names(icu::TimeZoneFormat::createInstance("en_US", status));
            ASSERT_TRUE(U_SUCCESS(status));
            icu::UnicodeString generic, shortGeneric;
            names->format(UTZFMT_STYLE_GENERIC_LONG, *own, at, generic);
            names->format(UTZFMT_STYLE_GENERIC_SHORT, *own, at, shortGeneric);
            EXPECT_EQ(zone->localizedName(Style::generic, "en_US", instant), utf8(generic));
            EXPECT_EQ(zone->localizedName(Style::shortGeneric, "en_US", instant), utf8(shortGeneric));
            EXPECT_EQ(zone->isDaylightSavingTime(instant), own->inDaylightTime(at, status) != 0);
            ++compared;
        }
    }
    std::cout << "compared " << compared << " zone and month pairs; " << disagreeing
              << " where the rules differ; names differing in " << differing.size() << " zones\n";
    EXPECT_GT(compared, 600u);
}

// Where the system's rules differ from ICU's copy (a zone that gave up
// daylight saving time), the name is the one ICU gives a zone with the
// system's rules: no summer-time name for a summer without one.
TEST(PlatformTimeZoneTest, ZonesWhoseRulesChangedAreNamedByTheirOwnRules)
{
    if (!SystemZoneDatabase::zone("America/Mexico_City").zone)
        GTEST_SKIP() << "no zone files on this system";
    const auto mexico = PlatformTimeZone::named("America/Mexico_City");
    ASSERT_TRUE(mexico);
    const UDate july = 1752580800000.0; // 2025-07-15 12:00 UTC
    EXPECT_FALSE(mexico->isDaylightSavingTime(Instant{std::chrono::milliseconds(1752580800000)}));
    EXPECT_EQ(formatted("zzzz", mexico->icuZone(), july), "Central Standard Time");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
