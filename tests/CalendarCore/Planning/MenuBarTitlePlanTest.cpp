/*
 * Checks what the menu bar item shows at a given moment and when it has to be drawn again. Small
 * helpers build Berlin times, events, options and a planning context; a context's plan call then
 * turns a moment and a list of items into the badge, clocks, next event, video glyph, cadence and
 * next change. The first tests cover the value helpers on their own, the later ones whole plans.
 * The last test feeds each plan's wake time back in as the next moment, so it checks cadence and
 * next change working together over a day.
 */
#include "CalendarCore/Planning/MenuBarTitlePlan.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "support/DefaultLocale.h"

#include <set>

#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/locid.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Plan = MenuBarTitlePlan;

// A zone with daylight saving time, which the lookahead test depends on for its 23-hour and
// 25-hour days.
const PlatformTimeZone kBerlin = *PlatformTimeZone::named("Europe/Berlin");

// Turns a Berlin wall-clock time into an instant. The result is dereferenced at once, so callers
// must pass a date and time the calendar can resolve.
Instant berlin(int y, int mo, int d, int h, int mi, int s = 0)
{
    return *PlatformCalendar::gregorian(kBerlin).instant(y, mo, d, h, mi, s);
}

MeetingLink videoLink()
{
    return MeetingLink{.url = "https://zoom.us/j/123", .providerID = "zoom", .providerName = "Zoom"};
}

// Builds a timed event that passes the planner's eligibility checks. The day comes from the start
// in Berlin time, but both "today" flags are simply set to true, so a test that needs anything
// else must change the item afterwards.
DayItem event(std::string id, Instant start, Instant end, bool withLink = false)
{
    return DayItem{.sourceIdentifier = std::move(id),
                   .title = "Design review",
                   .calendarIdentifier = "work",
                   .calendarTitle = "Work",
                   .day = DayDate::containing(start, PlatformCalendar::gregorian(kBerlin)),
                   .start = start,
                   .end = end,
                   .startsToday = true,
                   .endsToday = true,
                   .meetingLink = withLink ? std::optional<MeetingLink>(videoLink()) : std::nullopt};
}

// The baseline the tests copy and then change field by field: a badge with the day only, no clock,
// the next event named within three hours, and joining possible from 600 seconds before the start.
Plan::Options options()
{
    return Plan::Options{.iconStyle = Plan::IconStyle::filled,
                         .showMonth = false,
                         .showWeekday = false,
                         .iconHidden = false,
                         .clockPattern = "",
                         .nextEventEnabled = true,
                         .nextEventWindow = Plan::NextEventWindow::threeHours,
                         .nextEventWidth = Plan::NextEventWidth::regular,
                         .meetingsOnly = false,
                         .videoGlyph = true,
                         .secondClock = std::nullopt,
                         .joinLead = 600};
}

// Uses the same zone for the calendar and for the context, so day boundaries and displayed times
// agree. The locale chooses the calendar too, not only the language.
std::unique_ptr<Plan::Context> makeContext(const Plan::Options& o, std::string_view locale = "en_GB",
                                           const PlatformTimeZone& zone = kBerlin)
{
    return std::make_unique<Plan::Context>(o, Plan::Strings::english, locale, PlatformCalendar(locale, zone), zone);
}

TEST(MenuBarTitlePlanValues, RawValues)
{
    // Raw values must match exactly: "Filled" is rejected for its capital letter and "24h" because
    // there is no such window. An unknown value gives an empty optional, not a default.
    EXPECT_EQ(Plan::nextEventWindowFromRawValue("24h"), std::nullopt);
    EXPECT_EQ(Plan::nextEventWindowFromRawValue("12h"), Plan::NextEventWindow::twelveHours);
    EXPECT_EQ(Plan::iconStyleFromRawValue("Filled"), std::nullopt);
    EXPECT_EQ(Plan::iconStyleFromRawValue("glyph"), Plan::IconStyle::glyph);
    EXPECT_EQ(Plan::nextEventWidthFromRawValue("wide"), Plan::NextEventWidth::wide);
    EXPECT_EQ(Plan::cadenceFromRawValue(3), std::nullopt);
    // Cadences are ordered by how often they redraw, so the larger of two satisfies both.
    EXPECT_LT(Plan::Cadence::none, Plan::Cadence::minute);
    EXPECT_LT(Plan::Cadence::minute, Plan::Cadence::second);
    EXPECT_EQ(Plan::rawValue(Plan::NextEventWindow::today), "today");
    EXPECT_EQ(Plan::points(Plan::NextEventWidth::compact), 140);
    EXPECT_EQ(Plan::hours(Plan::NextEventWindow::sixHours), 6);
    // Today has no fixed number of hours, because its length depends on the current moment;
    // lookahead works it out instead.
    EXPECT_EQ(Plan::hours(Plan::NextEventWindow::today), std::nullopt);
}

TEST(MenuBarTitlePlanValues, TodayLookaheadAcrossDaylightSavingChanges)
{
    const PlatformCalendar cal = PlatformCalendar::gregorian(kBerlin);
    // The window ends at the next local midnight. On 31 March the clocks skip an hour, so the day
    // has 23 × 3600 = 82800 seconds; on 27 October it has 25 × 3600 = 90000. Adding a constant
    // 86400 would miss midnight on both days.
    const struct {
        Instant now;
        double seconds;
    } cases[] = {{berlin(2024, 3, 7, 23, 59, 30), 30},
                 {berlin(2024, 3, 7, 0, 0, 0), 86400},
                 {berlin(2024, 3, 31, 0, 0, 0), 82800}, // spring forward
                 {berlin(2024, 10, 27, 0, 0, 0), 90000}};
    for (const auto& c : cases) {
        EXPECT_EQ(Plan::lookahead(Plan::NextEventWindow::today, c.now, cal), c.seconds);
    }
    // The hour-based windows do not stop at midnight: 30 seconds before the end of the day, two
    // hours is still 7200 seconds.
    EXPECT_EQ(Plan::lookahead(Plan::NextEventWindow::twoHours, cases[0].now, cal), 7200);
}

TEST(MenuBarTitlePlanValues, TextHelpers)
{
    // The template only names the wanted fields. Their order on screen comes from the locale, as
    // the iconPattern checks below show.
    EXPECT_EQ(Plan::iconTemplate(true, true), "dMMMEEE");
    EXPECT_EQ(Plan::iconTemplate(false, false), "d");
    // Commas are removed without leaving a space in their place, the Arabic one included. Runs of
    // spaces shrink to one and the ends are trimmed. A narrow no-break space is trimmed at the
    // ends too but survives between words.
    EXPECT_EQ(Plan::tidy("word\u060Cword"), "wordword");
    EXPECT_EQ(Plan::tidy("EEE,  d MMM "), "EEE d MMM");
    EXPECT_EQ(Plan::tidy("\u202Fa\u202Fb\u202F"), "a\u202Fb");
    // Tabs and line breaks count as spaces, so a title always fits on one line. A title with
    // nothing but white space falls back just like an empty one.
    EXPECT_EQ(Plan::cleanTitle("  Weekly\tsync\nwith  team  ", "Untitled"), "Weekly sync with team");
    EXPECT_EQ(Plan::cleanTitle(" \t ", Plan::Strings::english.untitled), "Untitled");
    EXPECT_EQ(Plan::cleanTitle("", "Untitled"), "Untitled");
    EXPECT_EQ(Plan::iconPattern(true, true, "en_US"), "EEE MMM d");
    EXPECT_EQ(Plan::iconPattern(true, false, "de_DE"), "d. MMM");

    const std::vector<Instant> dates = Plan::referenceDates(kBerlin);
    // Twelve months, seven days each and two times a day make 12 × 7 × 2 = 168 dates. The first
    // two entries share a day, so the time of day varies fastest.
    ASSERT_EQ(dates.size(), 168u);
    EXPECT_EQ(dates[0], berlin(2028, 1, 23, 23, 59, 59));
    EXPECT_EQ(dates[1], berlin(2028, 1, 23, 10, 59, 59));
}

// In the Gregorian calendar the reference dates of a calendar are those of
// its zone; in another calendar they are days 23 to 29 of its own months.
TEST(MenuBarTitlePlanValues, ReferenceDatesInTheClocksCalendar)
{
    for (const char* zoneName : {"Europe/Berlin", "Asia/Tehran", "Pacific/Apia"}) {
        const PlatformTimeZone zone = *PlatformTimeZone::named(zoneName);
        const auto gregorian = PlatformCalendar::gregorian(zone).makeIcuCalendar();
        // The overload taking a calendar and the one taking a zone must give the same instants in
        // the same order.
        EXPECT_EQ(Plan::referenceDates(*gregorian), Plan::referenceDates(zone)) << zoneName;
    }
    for (const char* locale : {"fa_IR", "th_TH", "ar_SA", "ja_JP@calendar=japanese", "am_ET@calendar=ethiopic"}) {
        SCOPED_TRACE(locale);
        // One status is shared by all the ICU calls below. ICU functions return early once it
        // holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> calendar(
            icu::Calendar::createInstance(kBerlin.icuZone(), icu::Locale(locale), status));
        ASSERT_TRUE(U_SUCCESS(status));
        const std::vector<Instant> dates = Plan::referenceDates(*calendar);
        // A lower bound, because some calendars have more months: thirteen would give 13 × 7 × 2 =
        // 182 dates.
        ASSERT_GE(dates.size(), 168u);
        std::set<int32_t> months;
        for (const Instant at : dates) {
            // Setting the instant first makes the calendar work out the day, month and hour in its
            // own system, not the Gregorian one.
            calendar->setTime(toUDate(at), status);
            const int32_t day = calendar->get(UCAL_DATE, status);
            months.insert(calendar->get(UCAL_MONTH, status));
            const int32_t hour = calendar->get(UCAL_HOUR_OF_DAY, status);
            // A month shorter than 23 days (the Ethiopic thirteenth) runs over into the next year's first.
            if (day >= 23) {
                EXPECT_LE(day, 29);
            }
            EXPECT_TRUE(hour == 23 || hour == 10) << hour;
        }
        // At least twelve different months must turn up, so dates bunched into a few months would
        // fail even if their number were right.
        EXPECT_GE(months.size(), 12u);
    }
}

TEST(MenuBarTitlePlanValues, HasTextAndEquality)
{
    // The badge does not count as text, even with a number in it. The video glyph does, although
    // it has no letters.
    Plan badgeOnly{.iconText = "7", .showsIcon = true};
    EXPECT_FALSE(badgeOnly.hasText());
    Plan glyphOnly{.showsVideoGlyph = true};
    EXPECT_TRUE(glyphOnly.hasText());
    Plan later = badgeOnly;
    // The two plans look the same on screen and differ only in when to wake. They must compare
    // unequal, or a caller that skips equal plans would keep the old wake time.
    later.nextChange = berlin(2024, 3, 8, 0, 0);
    EXPECT_NE(badgeOnly, later);

    // The parts are joined as they are, so the space before "in 5m" has to be in the suffix.
    const Plan::NextEvent next{.title = "Standup", .prefix = "", .suffix = " in 5m"};
    EXPECT_EQ(next.text(), "Standup in 5m");
}

// An event from 10:02:30 to 11:00 with a meeting link, planned at four moments.
TEST(MenuBarTitlePlanner, WorkedExample)
{
    const auto ctx = makeContext(options());
    const DayItem review = event("review", berlin(2024, 3, 7, 10, 2, 30), berlin(2024, 3, 7, 11, 0), true);
    // With no event left, the next thing to change is the day number in the badge.
    const Instant midnight = berlin(2024, 3, 8, 0, 0);

    // Minutes left are rounded up. At 10:00:00 the start is 150 seconds away, which reads 3m, and
    // the text changes at 10:00:30 when exactly two minutes remain. At 10:20:10 there are 39
    // minutes 50 seconds left, shown as 40m until 10:21:00. Within the last minute the text says
    // "ending" and the next change is the end itself. At 11:00:00 the event is already over, so
    // its end is not part of it.
    const struct {
        Instant now;
        std::optional<Plan::NextEventPhase> phase;
        std::optional<std::string> text;
        bool glyph;
        Plan::Cadence cadence;
        Instant nextChange;
    } cases[] = {
        {berlin(2024, 3, 7, 10, 0, 0), Plan::NextEventPhase::upcoming, "Design review in 3m", true,
         Plan::Cadence::minute, berlin(2024, 3, 7, 10, 0, 30)},
        {berlin(2024, 3, 7, 10, 20, 10), Plan::NextEventPhase::inProgress, "Design review \u00B7 40m left", true,
         Plan::Cadence::minute, berlin(2024, 3, 7, 10, 21, 0)},
        {berlin(2024, 3, 7, 10, 59, 20), Plan::NextEventPhase::ending, "Design review \u00B7 ending", true,
         Plan::Cadence::minute, berlin(2024, 3, 7, 11, 0, 0)},
        {berlin(2024, 3, 7, 11, 0, 0), std::nullopt, std::nullopt, false, Plan::Cadence::none, midnight},
    };
    for (const auto& c : cases) {
        const Plan plan = ctx->plan(c.now, {review});
        // The phase and text are wrapped in optionals so that the last row, which has no next
        // event, compares as empty instead of being dereferenced.
        EXPECT_EQ(plan.nextEvent ? std::optional(plan.nextEvent->phase) : std::nullopt, c.phase);
        EXPECT_EQ(plan.nextEvent ? std::optional(plan.nextEvent->text()) : std::nullopt, c.text);
        EXPECT_EQ(plan.showsVideoGlyph, c.glyph);
        EXPECT_EQ(plan.cadence, c.cadence);
        EXPECT_EQ(plan.nextChange, c.nextChange);
        EXPECT_TRUE(plan.showsIcon);
        EXPECT_EQ(plan.iconText, "7");
    }
    const Plan first = ctx->plan(cases[0].now, {review});
    // The countdown is also available alone, without the words around it. The event is joinable
    // because 150 seconds before the start lies within the 600-second lead.
    EXPECT_EQ(first.nextEvent->prefix, "");
    EXPECT_EQ(first.nextEvent->suffix, " in 3m");
    EXPECT_EQ(first.nextEvent->countdown, "3m");
    EXPECT_TRUE(first.nextEvent->isJoinable);
}

TEST(MenuBarTitlePlanner, StartingNowBoundary)
{
    const auto ctx = makeContext(options());
    const Instant start = berlin(2024, 3, 7, 10, 0, 0);
    const DayItem e = event("e", start, berlin(2024, 3, 7, 11, 0));
    // Less than a full minute before the start there is no number to show, and the text stays
    // "now" until the start. At exactly 60 seconds the event still counts as upcoming and reads
    // 1m.
    const Plan almost = ctx->plan(addingSeconds(start, -59.9), {e});
    EXPECT_EQ(almost.nextEvent->phase, Plan::NextEventPhase::startingNow);
    EXPECT_EQ(almost.nextEvent->text(), "Design review now");
    EXPECT_EQ(almost.nextEvent->countdown, std::nullopt);
    EXPECT_EQ(almost.nextChange, start);
    const Plan minute = ctx->plan(addingSeconds(start, -60.0), {e});
    EXPECT_EQ(minute.nextEvent->phase, Plan::NextEventPhase::upcoming);
    EXPECT_EQ(minute.nextEvent->countdown, "1m");
}

TEST(MenuBarTitlePlanner, GlyphAndJoinWindow)
{
    auto o = options();
    // With the next event switched off, the glyph depends only on whether a meeting can be joined.
    o.nextEventEnabled = false;
    const auto ctx = makeContext(o);
    const Instant start = berlin(2024, 3, 7, 10, 0, 0);
    const DayItem meeting = event("m", start, berlin(2024, 3, 7, 11, 0), true);

    // One second before the join window opens there is no glyph, and the plan asks to be woken at
    // the opening, 9:50:00.
    const Plan before = ctx->plan(addingSeconds(start, std::int64_t{-601}), {meeting});
    EXPECT_FALSE(before.showsVideoGlyph);
    EXPECT_EQ(before.nextChange, addingSeconds(start, std::int64_t{-600}));

    // The opening moment belongs to the window. The start changes nothing for the glyph, so the
    // next change is already the end of the meeting, and at that end the glyph is gone.
    const Plan opens = ctx->plan(addingSeconds(start, std::int64_t{-600}), {meeting});
    EXPECT_TRUE(opens.showsVideoGlyph);
    EXPECT_EQ(opens.cadence, Plan::Cadence::minute);
    EXPECT_EQ(opens.nextChange, meeting.end);
    EXPECT_FALSE(ctx->plan(meeting.end, {meeting}).showsVideoGlyph);

    o.videoGlyph = false;
    const auto noGlyph = makeContext(o);
    // Without the glyph the join window has no visible effect, so its opening no longer causes a
    // wake and only midnight is left.
    const Plan plain = noGlyph->plan(addingSeconds(start, std::int64_t{-601}), {meeting});
    EXPECT_EQ(plain.nextChange, berlin(2024, 3, 8, 0, 0));
}

TEST(MenuBarTitlePlanner, NamedEventWithoutLinkHidesTheGlyphOfAnotherMeeting)
{
    const auto ctx = makeContext(options());
    const Instant now = berlin(2024, 3, 7, 10, 0, 0);
    const DayItem named = event("a", berlin(2024, 3, 7, 10, 5), berlin(2024, 3, 7, 10, 30));
    // This meeting is running and has a link, so alone it could show the glyph. The event starting
    // at 10:05 is named instead, and since it has no link, a glyph beside its title would point to
    // the wrong meeting.
    const DayItem meeting = event("b", berlin(2024, 3, 7, 9, 0), berlin(2024, 3, 7, 12, 0), true);
    const Plan plan = ctx->plan(now, {named, meeting});
    EXPECT_EQ(plan.nextEvent->item.sourceIdentifier, "a");
    EXPECT_FALSE(plan.showsVideoGlyph);
}

TEST(MenuBarTitlePlanner, IneligibleItemsAndMeetingsOnly)
{
    auto o = options();
    const Instant now = berlin(2024, 3, 7, 10, 0, 0);
    std::vector<DayItem> items;
    // Each of the seven copies would qualify: five minutes away and with a link. Each then gets
    // one disqualifying property, so if any single exclusion stopped working, the plan would name
    // an item and the test would fail.
    for (int i = 0; i < 7; ++i)
        items.push_back(event("x" + std::to_string(i), berlin(2024, 3, 7, 10, 5), berlin(2024, 3, 7, 11, 0), true));
    items[0].isAllDay = true;
    items[1].spansDay = true;
    items[2].isReminder = true;
    items[3].isCompleted = true;
    items[4].participationStatus = DayItem::ParticipationStatus::declined;
    items[5].isFutureOccurrence = true;
    items[6].startsToday = false;
    const Plan none = makeContext(o)->plan(now, items);
    EXPECT_FALSE(none.nextEvent);
    EXPECT_FALSE(none.showsVideoGlyph);

    o.meetingsOnly = true;
    const DayItem soonNoLink = event("plain", berlin(2024, 3, 7, 10, 5), berlin(2024, 3, 7, 10, 30));
    const DayItem laterLink = event("link", berlin(2024, 3, 7, 11, 0), berlin(2024, 3, 7, 11, 30), true);
    // The earlier event is passed over for lack of a link, not merely ranked lower. The later one
    // is an hour away and so still inside the three-hour window.
    EXPECT_EQ(makeContext(o)->plan(now, {soonNoLink, laterLink}).nextEvent->item.sourceIdentifier, "link");
}

TEST(MenuBarTitlePlanner, ClockCadenceAndBadgeVisibility)
{
    const Instant now = berlin(2024, 3, 7, 10, 0, 0);
    auto o = options();
    // Events and glyph are off so that the cadence can only come from the clocks.
    o.nextEventEnabled = false;
    o.videoGlyph = false;

    o.clockPattern = "HH:mm:ss";
    EXPECT_EQ(makeContext(o)->plan(now, {}).cadence, Plan::Cadence::second);
    EXPECT_EQ(makeContext(o)->plan(now, {}).clock, "10:00:00");

    o.clockPattern = "E d MMM";
    // A pattern with date fields alone needs no ticks; the wake at the next change covers it.
    EXPECT_EQ(makeContext(o)->plan(now, {}).cadence, Plan::Cadence::none);
    // The second clock shows minutes, so it raises the cadence although the main clock needs none.
    // New York is six hours behind Berlin on this date, which makes 10:00 read 04:00. The label
    // loses its surrounding white space.
    o.secondClock = Plan::SecondClock{"America/New_York", "  NYC \n"};
    const Plan withSecond = makeContext(o)->plan(now, {});
    EXPECT_EQ(withSecond.cadence, Plan::Cadence::minute);
    EXPECT_EQ(withSecond.secondClock, "04:00 NYC");

    // An unknown zone leaves the second clock out and the rest of the plan still works.
    o.secondClock = Plan::SecondClock{"Mars/Olympus", "x"};
    EXPECT_EQ(makeContext(o)->plan(now, {}).secondClock, std::nullopt);

    o.secondClock.reset();
    o.iconHidden = true;
    // The icon can be hidden only while something else is shown. Once the clock pattern is empty
    // the icon comes back despite the option, or the item would be blank.
    EXPECT_FALSE(makeContext(o)->plan(now, {}).showsIcon);
    o.clockPattern = "";
    EXPECT_TRUE(makeContext(o)->plan(now, {}).showsIcon);

    o.iconStyle = Plan::IconStyle::glyph;
    EXPECT_EQ(makeContext(o)->plan(now, {}).iconText, std::nullopt);
}

// Dates are Gregorian whatever the locale, and so is the badge's day; the
// clock alone, in the user's own pattern, reads in the region's own
// calendar, in the locale's names and digits.
TEST(MenuBarTitlePlanner, TheClockFollowsTheRegionsCalendarWhileTheBadgeStaysGregorian)
{
    auto o = options();
    o.nextEventEnabled = false;
    o.showMonth = true;
    // The same Gregorian day is read in each region's calendar: the Buddhist year is 2024 + 543 =
    // 2567. A calendar named in the locale wins over the region's own, as the two Thai rows with a
    // keyword show.
    const struct {
        const char* locale;
        const char* pattern;
        const char* clock;
    } rows[] = {
        {"th_TH", "d MMM y", "7 มี.ค. 2567"},
        {"th_TH@calendar=buddhist", "y MMMM", "2567 มีนาคม"},
        {"fa_IR", "y MMMM", "۱۴۰۲ اسفند"},
        {"ps_AF", "y MMMM", "۱۴۰۲ کب"},
        {"ar_SA", "y MMMM", "١٤٤٥ شعبان"},
        // A region whose calendar is the Gregorian one, and a locale that names it.
        {"de_DE", "d. MMM y", "7. März 2024"},
        {"th_TH@calendar=gregorian", "y MMMM", "2024 มีนาคม"},
    };
    const Instant at = berlin(2024, 3, 7, 10, 0);
    for (const auto& row : rows) {
        o.clockPattern = row.pattern;
        // As the tray item builds it: the system's locale and calendar.
        testsupport::ScopedDefaultLocale guard(row.locale);
        // The current calendar depends on the default locale, so the guard above must be in place
        // before this line.
        const Plan::Context ctx(o, Plan::Strings::english, row.locale, PlatformCalendar::current(), kBerlin);
        const Plan plan = ctx.plan(at, {});
        EXPECT_EQ(plan.clock, row.clock) << row.locale;
        // A formatter in the same locale but fixed to the Gregorian calendar supplies the expected
        // day and month, in the right digits and names. They are searched for separately, since
        // their order and punctuation differ by locale.
        const DateRangeFormatting days(row.locale, kBerlin, PlatformCalendar(row.locale, kBerlin, "gregorian"));
        ASSERT_TRUE(plan.iconText) << row.locale;
        EXPECT_NE(plan.iconText->find(days.format(at, "d")), std::string::npos) << row.locale << " " << *plan.iconText;
        EXPECT_NE(plan.iconText->find(days.format(at, "MMM")), std::string::npos)
            << row.locale << " " << *plan.iconText;
        // The planner's own days stay Gregorian: the next change is the next
        // Gregorian midnight.
        EXPECT_EQ(plan.nextChange, berlin(2024, 3, 8, 0, 0)) << row.locale;
    }
}

// A Thai user's clock in 2026 reads the Buddhist year 2569; the badge the
// Gregorian 15 June.
TEST(MenuBarTitlePlanner, AThaiClockReadsTheBuddhistYear)
{
    auto o = options();
    o.nextEventEnabled = false;
    o.showMonth = true;
    o.clockPattern = "d MMM y";
    testsupport::ScopedDefaultLocale guard("th_TH");
    const Plan::Context ctx(o, Plan::Strings::english, "th_TH", PlatformCalendar::current(), kBerlin);
    const Plan plan = ctx.plan(berlin(2026, 6, 15, 9, 30), {});
    ASSERT_TRUE(plan.clock);
    EXPECT_NE(plan.clock->find("2569"), std::string::npos) << *plan.clock;
    // The Gregorian year must be absent as well, so a clock showing both years would not pass.
    EXPECT_EQ(plan.clock->find("2026"), std::string::npos) << *plan.clock;
    ASSERT_TRUE(plan.iconText);
    EXPECT_NE(plan.iconText->find("15"), std::string::npos) << *plan.iconText;
    EXPECT_EQ(plan.iconText->find("2569"), std::string::npos) << *plan.iconText;
}

// The badge's words are the locale's fields, with or without spaces
// between them: the day, the month and the weekday each make one word.
TEST(MenuBarTitlePlanner, BadgeWordsAreTheLocalesFields)
{
    using Field = Plan::IconWord::Field;
    using Word = Plan::IconWord;
    // Each word holds its full text, its field, and the part that the field itself produced.
    // Punctuation and suffixes stay with the word but not in that part: "7." has the part "7", and
    // "(木)" has "木". Where spaces set a literal apart, as with the Portuguese "de", it becomes a
    // word of its own with no field and an empty part.
    const struct {
        const char* locale;
        bool month;
        bool weekday;
        const char* text;
        std::vector<Word> words;
    } rows[] = {
        {"en_US",
         true,
         true,
         "Thu Mar 7",
         {{"Thu", Field::weekday, "Thu"}, {"Mar", Field::month, "Mar"}, {"7", Field::day, "7"}}},
        {"en_US", false, false, "7", {{"7", Field::day, "7"}}},
        {"de_DE",
         true,
         true,
         "Do. 7. März",
         {{"Do.", Field::weekday, "Do."}, {"7.", Field::day, "7"}, {"März", Field::month, "März"}}},
        {"pt_BR",
         true,
         false,
         "7 de mar.",
         {{"7", Field::day, "7"}, {"de", Field::none, ""}, {"mar.", Field::month, "mar."}}},
        {"ja_JP",
         true,
         true,
         "3月7日(木)",
         {{"3月", Field::month, "3"}, {"7日", Field::day, "7"}, {"(木)", Field::weekday, "木"}}},
        {"ja_JP", false, true, "7日(木)", {{"7日", Field::day, "7"}, {"(木)", Field::weekday, "木"}}},
        {"ja_JP", false, false, "7日", {{"7日", Field::day, "7"}}},
        {"zh_CN",
         true,
         true,
         "3月7日周四",
         {{"3月", Field::month, "3"}, {"7日", Field::day, "7"}, {"周四", Field::weekday, "周四"}}},
        {"zh_CN", true, false, "3月7日", {{"3月", Field::month, "3"}, {"7日", Field::day, "7"}}},
    };
    for (const auto& row : rows) {
        auto o = options();
        o.nextEventEnabled = false;
        o.showMonth = row.month;
        o.showWeekday = row.weekday;
        const Plan plan = makeContext(o, row.locale)->plan(berlin(2024, 3, 7, 10, 0), {});
        EXPECT_EQ(plan.iconText, row.text) << row.locale;
        EXPECT_EQ(plan.iconWords, row.words) << row.locale << " " << plan.iconText.value_or("-");
    }
    auto o = options();
    o.iconStyle = Plan::IconStyle::glyph;
    // The glyph style has no text in the badge, so there is nothing to split into words.
    EXPECT_TRUE(makeContext(o)->plan(berlin(2024, 3, 7, 10, 0), {}).iconWords.empty());
}

TEST(MenuBarTitlePlanner, TodayWindowReachesMidnight)
{
    auto o = options();
    o.nextEventWindow = Plan::NextEventWindow::today;
    const auto ctx = makeContext(o);
    const DayItem late = event("late", berlin(2024, 3, 7, 23, 30), berlin(2024, 3, 7, 23, 59));
    // At 22:00 the window covers the two hours to midnight, and the event at 23:30 is 90 minutes
    // away.
    EXPECT_TRUE(ctx->plan(berlin(2024, 3, 7, 22, 0), {late}).nextEvent);
    EXPECT_FALSE(ctx->plan(berlin(2024, 3, 7, 0, 0), {}).nextEvent);
}

// Redraws over a simulated day: the item wakes at the plan's next change, or
// at the next minute or second boundary its cadence asks for.
int redrawsOverADay(const Plan::Options& o, const std::vector<DayItem>& items)
{
    const auto ctx = makeContext(o);
    const Instant begin = berlin(2024, 3, 7, 0, 0, 0);
    const Instant end = berlin(2024, 3, 8, 0, 0, 0);
    int redraws = 0;
    for (Instant now = begin; now < end;) {
        const Plan plan = ctx->plan(now, items);
        // A plan without a next change sleeps to the end of the day. Otherwise the loop ends only
        // because each next change lies after the current moment.
        Instant wake = plan.nextChange.value_or(end);
        const std::int64_t ms = millisecondsSince1970(now);
        // Dividing, adding one and multiplying gives the boundary strictly after now: 5000 ms
        // leads to 6000, not back to 5000. Taking the earlier of the two times keeps a change that
        // falls between boundaries, such as one at 10:00:30.
        if (plan.cadence == Plan::Cadence::second)
            wake = std::min(wake, instantFromMilliseconds((ms / 1000 + 1) * 1000));
        if (plan.cadence == Plan::Cadence::minute)
            wake = std::min(wake, instantFromMilliseconds((ms / 60000 + 1) * 60000));
        now = wake;
        ++redraws;
    }
    return redraws - 1; // the first plan is the initial draw
}

TEST(MenuBarTitlePlanner, RedrawsOverADayPerConfiguration)
{
    auto dateOnly = options();
    dateOnly.nextEventEnabled = false;
    dateOnly.videoGlyph = false;
    EXPECT_EQ(redrawsOverADay(dateOnly, {}), 0); // only the wake at midnight, which ends the day

    auto minutes = dateOnly;
    minutes.clockPattern = "HH:mm";
    // A day has 1440 minutes, and the plan at 00:00 is the initial draw, which leaves 1439.
    EXPECT_EQ(redrawsOverADay(minutes, {}), 1439);

    auto seconds = dateOnly;
    seconds.clockPattern = "HH:mm:ss";
    // Here too the first of the day's 86400 plans is not counted.
    EXPECT_EQ(redrawsOverADay(seconds, {}), 86399);

    // Three meetings: redraws only around them, minute steps while they are named.
    const std::vector<DayItem> day{event("a", berlin(2024, 3, 7, 9, 0), berlin(2024, 3, 7, 9, 30), true),
                                   event("b", berlin(2024, 3, 7, 13, 0), berlin(2024, 3, 7, 14, 0), true),
                                   event("c", berlin(2024, 3, 7, 16, 15), berlin(2024, 3, 7, 16, 45))};
    const int withEvents = redrawsOverADay(options(), day);
    EXPECT_GT(withEvents, 0);
    // Only bounds are checked, so the exact count may shift with the wording of the countdown. The
    // upper bound is the cost of a minute clock running all day, which event wakes must stay
    // below.
    EXPECT_LT(withEvents, 1439);
    // Stores the measured count in the test report, where it can be followed without a fixed
    // expectation.
    RecordProperty("redrawsWithEvents", withEvents);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
