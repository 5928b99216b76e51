#include "Vantrel/Composer/DateTimeField.h"

#include "support/QtTestApplication.h"
#include "support/TestCaseName.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

// ICU patterns become Qt display formats that read the same: fields by their
// width, text kept as text (quotes, apostrophes, letters), fields an editor
// cannot show left out without a gap.
TEST(DateTimeFieldTest, DisplayFormatsReadLikeTheirPatterns)
{
    struct Case {
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {"EEE, MMM d, y, h:mm a", "Tue, Dec 15, 2026, 8:05 PM"},
        {"EEEE, MMMM d", "Tuesday, December 15"},
        {"LLL y", "Dec 2026"},
        {"dd.MM.yy HH:mm:ss", "15.12.26 20:05:09"},
        {"d 'de' MMM 'de' y", "15 de Dec de 2026"},
        {"y年M月d日(EEE) H:mm", "2026年12月15日(Tue) 20:05"},
        {"H:mm 'ч'.", "20:05 ч."},
        {"h 'o''clock' a", "8 o'clock PM"},
        {"''yy", "'26"},
        {"'''x' y", "'x 2026"},
        {"hh:mm a", "08:05 PM"},
        {"K:mm a", "8:05 PM"},
        {"G y", "2026"},
        {"y G", "2026"},
        {"HH:mm zzzz", "20:05"},
        {"ccc d", "Tue 15"},
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime at(QDate(2026, 12, 15), QTime(20, 5, 9), Qt::UTC);
    for (const Case& c : cases)
        EXPECT_EQ(english.toString(at, DateTimeField::qtFormat(c.pattern)).toStdString(), c.text)
            << c.pattern << " -> " << DateTimeField::qtFormat(c.pattern).toStdString();
}

// The editors hold wall-clock values in the calendar's zone, whatever the
// process's own zone (TZ) is: a time shown reads as that time and gives back
// the same instant, also in a zone behind UTC, ahead of it, or a half hour off.
class DateTimeFieldZoneTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", GetParam(), 1);
        ::tzset();
    }
    void TearDown() override
    {
        savedZone_ ? ::setenv("TZ", savedZone_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> savedZone_;
};

TEST_P(DateTimeFieldZoneTest, ShowsAndGivesBackTheCalendarsWallClockTime)
{
    struct Case {
        const char* skeleton;
        int hour;
        int minute;
        const char* text;
    };
    const Case cases[] = {
        {"jmm", 19, 30, "7:30\u202FPM"},
        {"jmm", 0, 5, "12:05\u202FAM"},
        {"jmm", 23, 45, "11:45\u202FPM"},
        {"yMMMEdjmm", 11, 0, "Tue, Dec 15, 2026, 11:00\u202FAM"},
    };
    const PlatformCalendar london("en_US", *PlatformTimeZone::named("Europe/London"), "gregorian");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.skeleton) + " " + c.text);
        DateTimeField field; // new, as the composer makes its editors
        field.setTemplate(london, c.skeleton);
        const Instant at = *london.instant(2026, 12, 15, c.hour, c.minute, 0);
        field.showInstant(at, london);
        EXPECT_EQ(field.text().toStdString(), c.text);
        EXPECT_EQ(field.instant(london), at);
    }
}

INSTANTIATE_TEST_SUITE_P(ProcessZones, DateTimeFieldZoneTest,
                         ::testing::Values("UTC", "America/New_York", "Europe/Berlin", "Asia/Kolkata",
                                           "Pacific/Auckland"),
                         [](const ::testing::TestParamInfo<const char*>& tried) {
                             return test::caseName(tried.param);
                         });

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
