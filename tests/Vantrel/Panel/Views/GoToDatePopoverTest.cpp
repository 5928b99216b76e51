// The go-to-date popover: the parser's table of typed dates in US English
// and German, seeded random input, and the popover's Go, Return and Escape
// handling with one close report each time, and its opening fade.

#include <gtest/gtest.h>

#include "support/CLibraryLocale.h"
#include "support/ReducedMotionOverride.h"
#include "support/TestCaseName.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>

#include <random>

#include "Vantrel/Panel/Views/GoToDatePopover.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Shell/ReducedMotion.h"

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

DateRangeFormatting formattingFor(const char* locale)
{
    return DateRangeFormatting(locale, PlatformTimeZone::utc(),
                               PlatformCalendar(locale, PlatformTimeZone::utc(), "gregorian"));
}

struct ParseCase {
    const char* locale;
    const char* text;
    std::optional<DayDate> expected;
};

class GoToDateParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(GoToDateParsing, ReadsTypedDates)
{
    const ParseCase& c = GetParam();
    const auto parsed = GoToDateParser::parse(c.text, day(2025, 3, 14), formattingFor(c.locale));
    EXPECT_EQ(parsed, c.expected) << c.locale << " \"" << c.text << "\" gave "
                                  << (parsed ? parsed->description() : std::string("nothing"));
}

const std::optional<DayDate> none;

INSTANTIATE_TEST_SUITE_P(
    Table, GoToDateParsing,
    ::testing::Values(
        ParseCase{"en_US", "03/14/2025", day(2025, 3, 14)}, ParseCase{"en_US", "3/14/2025", day(2025, 3, 14)},
        ParseCase{"en_US", "12/1/2026", day(2026, 12, 1)}, ParseCase{"en_US", "7/4", day(2025, 7, 4)},
        ParseCase{"en_US", "7/4/75", day(2075, 7, 4)}, ParseCase{"en_US", "7/4/80", day(1980, 7, 4)},
        ParseCase{"en_US", "2025-03-14", day(2025, 3, 14)}, ParseCase{"en_US", "20250314", day(2025, 3, 14)},
        ParseCase{"en_US", "March 14, 2025", day(2025, 3, 14)}, ParseCase{"en_US", "14 March 2025", day(2025, 3, 14)},
        ParseCase{"en_US", "mar 14", day(2025, 3, 14)}, ParseCase{"en_US", "Dec 25th", day(2025, 12, 25)},
        ParseCase{"en_US", "2026 feb 3", day(2026, 2, 3)}, ParseCase{"en_US", "  1/2/2027  ", day(2027, 1, 2)},
        // Outside the supported years: the first or last supported day.
        ParseCase{"en_US", "1/1/9999", DayDate::maximum}, ParseCase{"en_US", "99999-01-01", DayDate::maximum},
        ParseCase{"en_US", "1200-05-05", DayDate::minimum}, ParseCase{"en_US", "Jan 1 1000", DayDate::minimum},
        // Not dates.
        ParseCase{"en_US", "", none}, ParseCase{"en_US", "tomorrow", none}, ParseCase{"en_US", "2/30/2025", none},
        ParseCase{"en_US", "13/1/2025", none}, ParseCase{"en_US", "1/2/3/4", none}, ParseCase{"en_US", "March", none},
        ParseCase{"en_US", "ma 4", none}, ParseCase{"en_US", "<script>", none},
        // Day first in German, with German month names.
        ParseCase{"de_DE", "14.03.2025", day(2025, 3, 14)}, ParseCase{"de_DE", "1.2.", day(2025, 2, 1)},
        ParseCase{"de_DE", "14. März 2025", day(2025, 3, 14)}, ParseCase{"de_DE", "2025-03-14", day(2025, 3, 14)},
        ParseCase{"en_GB", "14/03/2025", day(2025, 3, 14)}),
    [](const auto& test) {
        return test::indexedCaseName(test.index, std::string(test.param.locale) + " " + test.param.text);
    });

TEST(GoToDateParser, InitialTextReadsBack)
{
    for (const char* locale : {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP"}) {
        const auto f = formattingFor(locale);
        for (const DayDate d : {day(2025, 3, 14), day(1999, 12, 31), day(2030, 1, 2)}) {
            const std::string text = GoToDateParser::format(d, f);
            EXPECT_EQ(GoToDateParser::parse(text, day(2025, 1, 1), f), d) << locale << " " << text;
        }
    }
}

// Month names match in any case by ASCII's rules, also where the C library
// lowers "I" to itself, as it does in Turkish.
TEST(GoToDateParser, MonthNamesMatchInAnyCaseInTurkish)
{
    ScopedCLibraryLocale turkish("tr_TR.UTF-8");
    if (!turkish.installed())
        GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
    const ParseCase cases[] = {
        {"en_US", "APRIL 1", day(2025, 4, 1)},
        {"en_US", "1 Apr 2026", day(2026, 4, 1)},
        {"en_US", "JUNE 9 2025", day(2025, 6, 9)},
        {"de_DE", "1. MAI 2025", day(2025, 5, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GoToDateParser::parse(c.text, day(2025, 3, 14), formattingFor(c.locale)), c.expected)
            << c.locale << " " << c.text;
}

TEST(GoToDateParser, RandomInputNeverCrashesAndGivesDaysInRange)
{
    std::mt19937 random(20250314);
    const auto f = formattingFor("en_US");
    const std::string alphabet = "0123456789/-. ,marchMARjndecst\xC3\xA4\xFF<>";
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 16);
        for (int k = 0; k < length; ++k)
            text += alphabet[random() % alphabet.size()];
        const auto parsed = GoToDateParser::parse(text, day(2025, 3, 14), f);
        if (parsed) {
            EXPECT_GE(*parsed, DayDate::minimum) << text;
            EXPECT_LE(*parsed, DayDate::maximum) << text;
        }
    }
}

class GoToDatePopoverTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

TEST_F(GoToDatePopoverTest, GoWithTheUnchangedFieldReturnsTheInitialDayAndClosesOnce)
{
    GoToDatePopover popover;
    int closes = 0;
    std::vector<DayDate> chosen;
    popover.onClose = [&closes] { ++closes; };
    popover.show(QRect(100, 100, 80, 24), day(2025, 3, 14), usFormatting(),
                 [&chosen](DayDate d) { chosen.push_back(d); });
    ASSERT_TRUE(popover.isOpen());
    EXPECT_EQ(popover.field()->text(), QStringLiteral("03/14/2025"));
    EXPECT_EQ(popover.field()->accessibleName(), QStringLiteral("Go to date"));
    pressKey(popover.field(), Qt::Key_Return);
    EXPECT_EQ(chosen, std::vector<DayDate>{day(2025, 3, 14)});
    EXPECT_FALSE(popover.isOpen());
    EXPECT_EQ(closes, 1);
}

TEST_F(GoToDatePopoverTest, TypedDateGoesAndABadOneStaysOpen)
{
    GoToDatePopover popover;
    int closes = 0;
    std::vector<DayDate> chosen;
    popover.onClose = [&closes] { ++closes; };
    popover.show(QRect(100, 100, 80, 24), day(2025, 3, 14), usFormatting(),
                 [&chosen](DayDate d) { chosen.push_back(d); });
    popover.field()->setText(QStringLiteral("2/30/2025"));
    pressKey(popover.field(), Qt::Key_Return);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(popover.isOpen());
    popover.field()->setText(QStringLiteral("Dec 24 2026"));
    clickWidget(popover.goButton());
    EXPECT_EQ(chosen, std::vector<DayDate>{day(2026, 12, 24)});
    EXPECT_EQ(closes, 1);
}

TEST_F(GoToDatePopoverTest, EscapeClosesAndIsConsumedOtherKeysAreNot)
{
    GoToDatePopover popover;
    int closes = 0;
    popover.onClose = [&closes] { ++closes; };
    popover.show(QRect(100, 100, 80, 24), day(2025, 3, 14), usFormatting(), [](DayDate) {});
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_FALSE(popover.handle(letter));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(popover.handle(escape));
    EXPECT_FALSE(popover.isOpen());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(popover.handle(escape)); // closed: nothing to do
}

TEST_F(GoToDatePopoverTest, OpeningAgainReplacesTheOpenPopoverWithoutAClose)
{
    GoToDatePopover popover;
    int closes = 0;
    popover.onClose = [&closes] { ++closes; };
    popover.show(QRect(100, 100, 80, 24), day(2025, 3, 14), usFormatting(), [](DayDate) {});
    popover.field()->setText(QStringLiteral("garbage"));
    popover.show(QRect(100, 100, 80, 24), day(2025, 5, 1), usFormatting(), [](DayDate) {});
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(popover.field()->text(), QStringLiteral("05/01/2025"));
    // A close by the window system (a click elsewhere) reports once.
    popover.hide();
    EXPECT_EQ(closes, 1);
}

// The popover opens with a short fade; under reduced motion at once.
TEST_F(GoToDatePopoverTest, OpensWithAFadeUnlessMotionIsReduced)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        const testsupport::ReducedMotionOverride reducedMotion(reduced);
        GoToDatePopover popover;
        popover.show(QRect(100, 100, 80, 24), day(2025, 3, 14), usFormatting(), [](DayDate) {});
        ASSERT_TRUE(popover.isOpen());
        QPropertyAnimation* fade = popover.opening();
        if (reduced) {
            EXPECT_EQ(fade, nullptr);
            EXPECT_EQ(popover.windowOpacity(), 1.0);
        } else {
            ASSERT_NE(fade, nullptr);
            EXPECT_EQ(fade->duration(), GoToDatePopover::openingMilliseconds);
            EXPECT_EQ(fade->startValue().toDouble(), 0.0);
            EXPECT_EQ(fade->endValue().toDouble(), 1.0);
            fade->setCurrentTime(fade->duration());
            EXPECT_EQ(popover.windowOpacity(), 1.0);
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
