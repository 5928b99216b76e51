/*
 * Checks how the menu bar title is put together from a Plan: the order of its parts, the date
 * words before it, the shortening of an event's title, the clock text that reserves the width, and
 * the spoken form. Some tests fill a Plan by hand; those about clock texts build a Plan::Context
 * from options(), pass it to prepare() and then ask the composer. Widths depend on the font in
 * use, so they are compared with one another and not with fixed numbers.
 */
#include "Vantrel/MenuBar/TitleComposer.h"
#include "Vantrel/MenuBar/IconBuilder.h"
#include "Vantrel/MenuBar/WidthPolicy.h"
#include "support/DefaultLocale.h"
#include "support/QtTestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using Plan = MenuBarTitlePlan;

class TitleComposerTest : public ::testing::Test {
protected:
    // The suffix brings its own leading space: "Standup" with " in 5m" reads "Standup in 5m".
    // Fields not named here keep their value-initialised state.
    static Plan::NextEvent next(std::string title, std::string suffix, std::string prefix = "")
    {
        Plan::NextEvent event{};
        event.title = std::move(title);
        event.prefix = std::move(prefix);
        event.suffix = std::move(suffix);
        event.phase = Plan::NextEventPhase::upcoming;
        return event;
    }

    // The values are matched to Plan::Options by position, so a change in the order there must be
    // repeated here. The tests vary just the clock pattern and the second clock; an empty pattern
    // stands for no clock at all.
    static Plan::Options options(std::string pattern, std::optional<Plan::SecondClock> second = std::nullopt)
    {
        return Plan::Options{Plan::IconStyle::filled,
                             false,
                             false,
                             false,
                             std::move(pattern),
                             false,
                             Plan::NextEventWindow::threeHours,
                             Plan::NextEventWidth::regular,
                             false,
                             true,
                             std::move(second),
                             600};
    }
};

TEST_F(TitleComposerTest, PartsComeInOrderWithTwoSpaces)
{
    TitleComposer composer(QApplication::font(), 0);
    Plan plan;
    plan.iconText = "14";
    // An icon text alone makes no title. The glyph passed in does not count either, because
    // showsVideoGlyph is not set in this plan.
    EXPECT_FALSE(composer.title(plan, TitleComposer::videoGlyph, 180));
    plan.clock = "10:41";
    EXPECT_EQ(composer.title(plan, TitleComposer::videoGlyph, 180), QStringLiteral("10:41"));
    plan.secondClock = "11:41 Paris";
    EXPECT_EQ(composer.title(plan, TitleComposer::videoGlyph, 180), QStringLiteral("10:41  11:41 Paris"));

    Plan meeting;
    meeting.showsVideoGlyph = true;
    meeting.nextEvent = next("Standup", " in 5m");
    // The glyph belongs to the event, so a thin space joins them instead of the two-space gap
    // between parts.
    EXPECT_EQ(composer.title(meeting, TitleComposer::videoGlyph, 180),
              TitleComposer::videoGlyph + QStringLiteral("\u2009Standup in 5m"));
    meeting.clock = "10:41";
    // The flag is still set, but with no glyph passed the title goes without one.
    EXPECT_EQ(composer.title(meeting, std::nullopt, 180), QStringLiteral("10:41  Standup in 5m"));
    // With the event gone the glyph becomes a part of its own and follows the clock after the
    // usual two spaces.
    meeting.nextEvent.reset();
    EXPECT_EQ(composer.title(meeting, TitleComposer::videoGlyph, 180),
              QStringLiteral("10:41  ") + TitleComposer::videoGlyph);
}

// The date words a badge leaves out lead the label, less those the clock
// shows already; the lead and the title stand two spaces apart.
TEST_F(TitleComposerTest, TheDateWordsTheBadgeLeavesOutLeadTheLabel)
{
    struct Row {
        const char* text;
        const char* shown;
        const char* clock;
        const char* lead;
    };
    // Leaving "14" out of "Mon 14 Dec" gives "Mon Dec"; a clock that reads "Mon 10:41" already
    // shows "Mon", so "Dec" remains. Words keep their punctuation: in the German row "Dez." is
    // dropped because the clock has it in the same form, and "Mo.," stays with its comma.
    for (const Row& row : {Row{"Mon 14 Dec", "14", nullptr, "Mon Dec"}, Row{"Mon 14 Dec", "14", "Mon 10:41", "Dec"},
                           Row{"Dec 14", "Dec 14", nullptr, ""}, Row{"14", "14", "10:41", ""},
                           Row{"Mo., 14. Dez.", "14.", "14. Dez. 10:41", "Mo.,"}}) {
        Plan plan;
        if (row.clock)
            plan.clock = row.clock;
        const QString leftOut = IconBuilder::leftOut(QString::fromUtf8(row.text), QString::fromUtf8(row.shown));
        EXPECT_EQ(TitleComposer::lead(leftOut, plan), QString::fromUtf8(row.lead)) << row.text << " / " << row.clock;
    }
    EXPECT_EQ(TitleComposer::led("Mon Dec", QStringLiteral("10:41")), QStringLiteral("Mon Dec  10:41"));
    EXPECT_EQ(TitleComposer::led("Mon Dec", std::nullopt), QStringLiteral("Mon Dec"));
    // An empty lead adds no gap. With neither lead nor title the result is no title, which differs
    // from an empty one.
    EXPECT_EQ(TitleComposer::led("", QStringLiteral("10:41")), QStringLiteral("10:41"));
    EXPECT_EQ(TitleComposer::led("", std::nullopt), std::nullopt);
}

TEST_F(TitleComposerTest, FittingShortensOnlyTheTitle)
{
    TitleComposer composer(QApplication::font(), 0);
    const auto event = next("Design review with the whole platform team and guests", " in 5m");
    const QString full = QString::fromStdString(event.text());
    EXPECT_EQ(composer.fitted(event, composer.width(full)), full);
    // One unit less than the full width is enough to force shortening. The suffix must come
    // through whole, since it tells when the event starts.
    const QString shorter = composer.fitted(event, composer.width(full) - 1);
    EXPECT_TRUE(shorter.endsWith(QStringLiteral("\u2026 in 5m"))) << shorter.toStdString();
    EXPECT_LE(composer.width(shorter), composer.width(full) - 1);
    EXPECT_FALSE(shorter.contains(QStringLiteral(" \u2026")));
    // When nothing of the title fits, the ellipsis and the suffix are still returned, so the
    // result can be wider than the width asked for. Callers can't take the limit as absolute.
    EXPECT_EQ(composer.fitted(event, 1), QStringLiteral("\u2026 in 5m"));

    // A kept part ending in a no-break space is trimmed before the ellipsis too.
    const auto spaced = next("Design\xC2\xA0review\xC2\xA0with\xC2\xA0the\xC2\xA0whole\xC2\xA0team", " in 5m");
    const QString spacedFull = QString::fromStdString(spaced.text());
    // Each step moves the place where the title breaks, so that breaks right after a no-break
    // space come up among the 39 widths tried.
    for (int cut = 1; cut < 40; ++cut) {
        const QString fitted = composer.fitted(spaced, composer.width(spacedFull) - cut);
        EXPECT_FALSE(fitted.contains(QStringLiteral("\u00A0\u2026"))) << fitted.toStdString();
    }
}

TEST_F(TitleComposerTest, WidestClockIsMemoisedAndSpokenTextsRoundUp)
{
    TitleComposer composer(QApplication::font(), 0);
    const auto zone = PlatformTimeZone::utc();
    const Plan::Context context(options("HH:mm"), Plan::Strings::english, "en_US", PlatformCalendar::gregorian(zone),
                                zone);
    composer.prepare(context);
    // Digits measure alike, so times such as 10:00 and 23:59 tie in width; 23:59 is the one that
    // is returned.
    EXPECT_EQ(composer.widestClockTitle(context), QStringLiteral("23:59"));
    const int measured = composer.measurements();
    EXPECT_EQ(composer.widestClockTitle(context), QStringLiteral("23:59"));
    // An unchanged counter shows that the second call used the remembered result.
    EXPECT_EQ(composer.measurements(), measured);
    // The remembered result also depends on baselineOffset. After a change the next call has to
    // measure again, or the reserved width would belong to the old setting.
    composer.baselineOffset = 1;
    composer.widestClockTitle(context);
    EXPECT_GT(composer.measurements(), measured);

    // Without a clock pattern there is no clock text to reserve width for.
    const Plan::Context none(options(""), Plan::Strings::english, "en_US", PlatformCalendar::gregorian(zone), zone);
    EXPECT_FALSE(composer.widestClockTitle(none));

    // Seconds round up to whole minutes, and never to less than one: 30 gives 1 minute, 61 gives
    // 2, and a time already past (-5) still gives 1. 3900 seconds are exactly 65 minutes, so
    // nothing is added there.
    EXPECT_EQ(composer.spoken(30), "1 minute");
    EXPECT_EQ(composer.spoken(61), "2 minutes");
    EXPECT_EQ(composer.spoken(-5), "1 minute");
    EXPECT_EQ(composer.spoken(3900), "1 hour, 5 minutes");
}

// The spoken date reads in the clock's calendar: a Thai clock showing 2569
// is spoken with 2569, a Persian one with its Persian day. Without a clock
// the date is the Gregorian one, as the badge's.
TEST_F(TitleComposerTest, TheSpokenDateReadsInTheClocksCalendar)
{
    const auto zone = PlatformTimeZone::utc();
    // This instant lies in year 2026 + 543 = 2569 of the Thai calendar and in 1405 of the Persian
    // one, so a date spoken in the wrong calendar shows a different year.
    const Instant at = *PlatformCalendar::gregorian(zone).instant(2026, 12, 18, 9, 30);
    const struct {
        const char* locale;
        const char* pattern;
        const char* year; // in the spoken date
        const char* notYear;
    } rows[] = {
        {"th_TH", "EEE d MMM y", "2569", "2026"},
        {"th_TH", "HH:mm", "2569", "2026"},
        {"fa_IR", "EEE d MMM HH:mm", "۱۴۰۵", "۲۰۲۶"}, // ۱۴۰۵, not ۲۰۲۶
        {"th_TH", "", "2026", "2569"},
        {"de_DE", "HH:mm", "2026", "2569"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " \"" + row.pattern + "\"");
        // As the tray item builds it: the system's locale and calendar.
        testsupport::ScopedDefaultLocale guard(row.locale);
        // The calendar is read while the guard is in force, so each row gets the one its locale
        // implies. The guard therefore has to be made before the context.
        const Plan::Context context(options(row.pattern), Plan::Strings::english, row.locale,
                                    PlatformCalendar::current(), zone);
        TitleComposer composer(QApplication::font(), 0);
        composer.prepare(context);
        const Plan plan = context.plan(at, {});
        // Only a pattern with a "y" prints the year, so the clock itself is checked just for those
        // rows. The spoken date is checked for each row.
        if (plan.clock && std::string(row.pattern).find('y') != std::string::npos) {
            EXPECT_NE(plan.clock->find(row.year), std::string::npos) << *plan.clock;
        }
        const std::string spoken = composer.accessibilityTitle(plan, at, "Vantrel");
        EXPECT_NE(spoken.find(row.year), std::string::npos) << spoken;
        EXPECT_EQ(spoken.find(row.notYear), std::string::npos) << spoken;
        // The tooltip takes its date from the context and not from the composer, so the two could
        // drift apart; both are held to the same year.
        const std::string tooltipDate = context.dateTexts().full(at);
        EXPECT_NE(tooltipDate.find(row.year), std::string::npos) << tooltipDate;
        EXPECT_EQ(tooltipDate.find(row.notYear), std::string::npos) << tooltipDate;
    }
}

// The widest clock title is measured over the clock's own calendar, so no
// day of the year gives a wider clock: in the Persian calendar too, where
// Gregorian days 23 to 29 are days 1 to 10 of a Persian month.
TEST_F(TitleComposerTest, NoDayOfTheYearIsWiderThanTheWidestClockTitle)
{
    const auto zone = *PlatformTimeZone::named("Asia/Tehran");
    for (const auto& [locale, pattern] : {std::pair{"fa_IR", "EEE d MMM HH:mm"}, std::pair{"ps_AF", "d MMMM"},
                                          std::pair{"th_TH", "EEE d MMM y HH:mm"}, std::pair{"en_US", "EEE d MMM"}}) {
        SCOPED_TRACE(std::string(locale) + " " + pattern);
        testsupport::ScopedDefaultLocale guard(locale);
        const Plan::Context context(options(pattern), Plan::Strings::english, locale, PlatformCalendar::current(),
                                    zone);
        TitleComposer composer(QApplication::font(), 0);
        composer.prepare(context);
        const auto widest = composer.widestClockTitle(context);
        ASSERT_TRUE(widest);
        const double widestWidth = composer.width(*widest);
        const PlatformCalendar days = PlatformCalendar::gregorian(zone);
        // Days 0 to 365 run from 1 March 2026 to 1 March 2027, so each date of the year is tried
        // at both hours.
        for (int d = 0; d < 366; ++d) {
            for (const int hour : {23, 10}) {
                const Instant at = *days.adding(CalendarUnit::day, d, *days.instant(2026, 3, 1, hour, 59, 59));
                const QString clock = QString::fromStdString(*context.clockText(at));
                // The assertion ends the test at the first day that is too wide, instead of
                // reporting each later one as well.
                ASSERT_LE(composer.width(clock), widestWidth)
                    << clock.toStdString() << " is wider than " << widest->toStdString();
            }
        }
    }
}

// A title of clocks alone gets a fixed length, so the item doesn't shift as the minutes change.
// The video glyph turns that off, even when both clocks are there.
TEST_F(TitleComposerTest, WidthPolicyFixesOnlyClockTitles)
{
    Plan plan;
    EXPECT_FALSE(WidthPolicy::wantsFixedLength(plan));
    plan.clock = "10:41";
    EXPECT_TRUE(WidthPolicy::wantsFixedLength(plan));
    plan.secondClock = "11:41";
    EXPECT_TRUE(WidthPolicy::wantsFixedLength(plan));
    plan.showsVideoGlyph = true;
    EXPECT_FALSE(WidthPolicy::wantsFixedLength(plan));
    // With a length that may vary the guide is the label itself, here "x". Once the glyph is gone
    // the length is fixed again and the widest clock text becomes the guide.
    EXPECT_EQ(WidthPolicy::labelGuide(plan, "x", QStringLiteral("23:59")), QStringLiteral("x"));
    plan.showsVideoGlyph = false;
    EXPECT_EQ(WidthPolicy::labelGuide(plan, "x", QStringLiteral("23:59")), QStringLiteral("23:59"));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
