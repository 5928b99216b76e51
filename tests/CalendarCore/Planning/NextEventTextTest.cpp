/*
 * Checks the one-line text about the next or running event: which item is chosen, which phase and
 * template apply, how countdown and title are written, and which moment of change is reported.
 * Times are seconds after a fixed moment, so a case reads as plain offsets. The tests adjust the
 * fixture's configuration, compose an output from a moment and a list of items, and compare its
 * text, item, phase and next change.
 */
#include "CalendarCore/Planning/NextEventText.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// 2024-03-07 10:00:00 UTC
const Instant kTen = instantFromWholeSeconds(1709805600);

Instant at(double secondsAfterTen)
{
    return addingSeconds(kTen, secondsAfterTen);
}

// Start and end are offsets in seconds from ten o'clock. The result is an item that can be shown,
// from which a test switches off what it needs.
DayItem timed(std::string id, std::string title, double start, double end)
{
    return DayItem{.sourceIdentifier = std::move(id),
                   .title = std::move(title),
                   .calendarIdentifier = "cal",
                   .calendarTitle = "Work",
                   .day = *DayDate::make(2024, 3, 7),
                   .start = at(start),
                   .end = at(end),
                   .startsToday = true,
                   .endsToday = true};
}

// GoogleTest builds a new fixture for each test, so a change to the configuration in one test
// doesn't reach another.
class NextEventTextTest : public ::testing::Test {
protected:
    DateRangeFormatting formatting{"en_US", PlatformTimeZone::utc(), PlatformCalendar::gregorian()};
    NextEventText::Configuration config{.upcomingTemplate = "{next} in {countdown}",
                                        .inProgressTemplate = "{next} · {countdown} left",
                                        .endingSoonTemplate = "{next} · ending",
                                        .lookahead = std::nullopt,
                                        .endingSoonThreshold = 60.0};
};

// Below a day the span is rounded up to whole minutes, with 1m as the least: 61 s gives 2m, and 59
// min 1 s becomes 60 minutes, written 1h. From one day on, leftover minutes are dropped, so 24.5 h
// is 1d. A huge span is held at the largest signed 64-bit number of minutes, which makes
// 6405119470038038 days and 18 hours.
TEST(NextEventTextCountdown, Table)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{-30, "1m"},
                 {0, "1m"},
                 {60, "1m"},
                 {61, "2m"},
                 {59 * 60, "59m"},
                 {59 * 60 + 1, "1h"},
                 {3600, "1h"},
                 {3601, "1h 1m"},
                 {5400, "1h 30m"},
                 {23 * 3600 + 59 * 60, "23h 59m"},
                 {23 * 3600 + 59 * 60 + 1, "1d"},
                 {24.5 * 3600, "1d"},
                 {25 * 3600, "1d 1h"},
                 {74 * 3600, "3d 2h"},
                 {1e300, "6405119470038038d 18h"},
                 {-1e300, "1m"}};
    for (const auto& c : cases)
        EXPECT_EQ(NextEventText::countdown(c.seconds), c.text) << c.seconds;
    // Non-finite spans never crash or overflow.
    EXPECT_EQ(NextEventText::countdown(std::nan("")), "1m");
    EXPECT_FALSE(NextEventText::countdown(INFINITY).empty());
}

TEST_F(NextEventTextTest, WorkedExampleTruncatesAndStepsTheCountdown)
{
    // The trimmed title is longer than 10, so nine characters and the ellipsis remain. 150 s round
    // up to 3m, and the text steps to 2m when 120 s are left, which is at second 30.
    config.maximumTitleLength = 10;
    const auto out =
        NextEventText::compose(kTen, {timed("e", "  Quarterly planning review  ", 150, 3600)}, config, formatting);
    EXPECT_EQ(out.text, "Quarterly\u2026 in 3m");
    EXPECT_EQ(out.phase, NextEventText::Phase::upcoming);
    EXPECT_EQ(out.nextChange, at(30));
}

TEST_F(NextEventTextTest, PhasesAndNextChanges)
{
    const DayItem meeting = timed("e", "Design", 0, 1800);
    struct Case {
        double now;
        std::optional<NextEventText::Phase> phase;
        std::optional<std::string> text;
        double nextChange;
    };
    // While the item is still ahead, the next change falls on a whole minute before the start:
    // from -150 it is -120, and from -60 it is the start itself. In the ending-soon phase it is
    // the end, 1800.
    const Case cases[] = {
        {-150, NextEventText::Phase::upcoming, "Design in 3m", -120},
        {-60, NextEventText::Phase::upcoming, "Design in 1m", 0},
        {0, NextEventText::Phase::inProgress, "Design · 30m left", 1740},  // starting exactly now: in progress
        {1740, NextEventText::Phase::endingSoon, "Design · ending", 1800}, // exactly the threshold: ending soon
        {1770, NextEventText::Phase::endingSoon, "Design · ending", 1800},
    };
    for (const auto& c : cases) {
        const auto out = NextEventText::compose(at(c.now), {meeting}, config, formatting);
        EXPECT_EQ(out.phase, c.phase) << c.now;
        EXPECT_EQ(out.text, c.text) << c.now;
        EXPECT_EQ(out.nextChange, at(c.nextChange)) << c.now;
    }
    // Ended: nothing.
    EXPECT_EQ(NextEventText::compose(at(1800), {meeting}, config, formatting), NextEventText::Output::empty());
}

TEST_F(NextEventTextTest, ItemsThatNeverQualify)
{
    std::vector<DayItem> items;
    auto add = [&](auto mutate) {
        // The id is the item's position in the list, so x5 is the sixth one added, the reminder.
        DayItem i = timed("x" + std::to_string(items.size()), "x", 60, 600);
        mutate(i);
        items.push_back(i);
    };
    add([](DayItem& i) { i.isAllDay = true; });
    add([](DayItem& i) { i.spansDay = true; });
    add([](DayItem& i) { i.isCompleted = true; });
    add([](DayItem& i) { i.participationStatus = DayItem::ParticipationStatus::declined; });
    add([](DayItem& i) { i.isFutureOccurrence = true; });
    add([](DayItem& i) { i.isReminder = true; });
    add([](DayItem& i) { i.startsToday = false; });
    add([](DayItem& i) { i.start = i.end = kTen; }); // zero length at now
    EXPECT_EQ(NextEventText::compose(kTen, items, config, formatting), NextEventText::Output::empty());

    config.includesReminders = true;
    EXPECT_EQ(NextEventText::compose(kTen, items, config, formatting).item->sourceIdentifier, "x5");
}

TEST_F(NextEventTextTest, ChoosesBetweenCurrentAndUpcoming)
{
    // An upcoming item inside the lookahead wins over the running one. It starts at 1200, so a
    // lookahead of 1200 is enough and 1199 isn't. Preferring the current item reverses the choice.
    const DayItem running = timed("run", "Running", -600, 3600);
    const DayItem later = timed("later", "Later", 1200, 1800);
    config.lookahead = 1800;
    EXPECT_EQ(NextEventText::compose(kTen, {running, later}, config, formatting).item->sourceIdentifier, "later");
    config.lookahead = 1199;
    EXPECT_EQ(NextEventText::compose(kTen, {running, later}, config, formatting).item->sourceIdentifier, "run");
    config.lookahead = 1200; // exactly the lookahead is inside the window
    EXPECT_EQ(NextEventText::compose(kTen, {running, later}, config, formatting).item->sourceIdentifier, "later");
    config.prefersCurrent = true;
    EXPECT_EQ(NextEventText::compose(kTen, {running, later}, config, formatting).item->sourceIdentifier, "run");
}

TEST_F(NextEventTextTest, LatestStartWinsAmongRunningItemsThenEarlierEnd)
{
    const DayItem early = timed("a", "A", -900, 3600);
    const DayItem lateLong = timed("b", "B", -300, 3600);
    const DayItem lateShort = timed("c", "C", -300, 1200);
    // The later start rules out a. Both b and c began at -300, so the earlier end, 1200, decides
    // for c, which is last in the list and can't win by its place.
    const auto out = NextEventText::compose(kTen, {early, lateLong, lateShort}, config, formatting);
    EXPECT_EQ(out.item->sourceIdentifier, "c");
}

TEST_F(NextEventTextTest, BeyondTheLookaheadGivesOnlyTheMomentItEntersTheWindow)
{
    config.lookahead = 3600;
    const auto out = NextEventText::compose(kTen, {timed("e", "E", 7200, 9000)}, config, formatting);
    EXPECT_FALSE(out.text);
    EXPECT_FALSE(out.item);
    EXPECT_FALSE(out.phase);
    // The start at 7200 less the lookahead of 3600 gives 3600.
    EXPECT_EQ(out.nextChange, at(3600));
}

TEST_F(NextEventTextTest, TemplatePlaceholders)
{
    // Blanks around the filled template are trimmed. 15:00 is written without minutes, and U+202F
    // is the narrow no-break space before PM.
    config.upcomingTemplate = "  {next} at {time} ({calendar}) ";
    EXPECT_EQ(NextEventText::compose(kTen, {timed("e", "Sync", 5 * 3600, 6 * 3600)}, config, formatting).text,
              "Sync at 3\u202FPM (Work)");
    // A title that itself holds a later placeholder has it replaced too.
    config.upcomingTemplate = "{next}";
    EXPECT_EQ(NextEventText::compose(kTen, {timed("e", "Due {calendar}", 60, 120)}, config, formatting).text,
              "Due Work");
    // Blank titles fill in as nothing; an empty template gives an empty text.
    config.upcomingTemplate = "";
    EXPECT_EQ(NextEventText::compose(kTen, {timed("e", "   ", 60, 120)}, config, formatting).text, "");
}

TEST_F(NextEventTextTest, TitleLimits)
{
    config.upcomingTemplate = "{next}";
    // The limit includes the ellipsis, so 5 leaves four letters of the title. Limit 1 still keeps
    // one letter, which makes the text longer than the limit, and 0 or less means no limit. A
    // letter with its combining accent counts as one character, so limit 3 keeps two of the four.
    const struct {
        std::optional<int> limit;
        const char* title;
        const char* text;
    } cases[] = {{10, "Exactly 10", "Exactly 10"},
                 {5, "Hello world", "Hell\u2026"},
                 {6, "Hello world", "Hello\u2026"},
                 {7, "Hello world", "Hello\u2026"}, // trailing blank of the prefix is trimmed
                 {1, "Hello", "H\u2026"},
                 {0, "Hello world", "Hello world"},
                 {-3, "Hello world", "Hello world"},
                 {3, "e\u0301e\u0301e\u0301e\u0301", "e\u0301e\u0301\u2026"}};
    for (const auto& c : cases) {
        config.maximumTitleLength = c.limit;
        EXPECT_EQ(NextEventText::compose(kTen, {timed("e", c.title, 60, 120)}, config, formatting).text, c.text)
            << c.title << " " << c.limit.value_or(-99);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
