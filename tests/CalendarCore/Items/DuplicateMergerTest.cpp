/*
 * Checks how DuplicateMerger::merge folds copies of one event, held in several calendars, into a
 * single item. The tests build items with event() or allDayEvent(), which give equal content by
 * default, so a test changes only the property it is about. They pass the items with an order of
 * calendar identifiers and the shared Berlin calendar, then look at which copy survives, where it
 * stands and which other colours it carries. The last two tests replace hand-picked pairs with
 * many generated items.
 */
#include "CalendarCore/Items/DuplicateMerger.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "support/TestDates.h"

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

// The same calendar builds the instants and is handed to merge, so midnight in the test data is
// also midnight where the last day of an all-day event is worked out.
const PlatformCalendar berlin("en_US", *PlatformTimeZone::named("Europe/Berlin"), "gregorian");
const RGBAColor red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, grey{0.5, 0.5, 0.5, 1};

using testsupport::day;
Instant at(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return *berlin.instant(y, m, d, h, mi, s);
}

// Two calls that differ only in source, calendar and colour give a pair that merges, because
// title, day, start and end come out equal. Tests of items that must stay apart therefore have to
// change one of those.
DayItem event(std::string source, std::string calendar, RGBAColor color, std::string title = "Standup")
{
    DayItem i;
    i.sourceIdentifier = std::move(source);
    i.title = std::move(title);
    i.calendarIdentifier = std::move(calendar);
    i.calendarTitle = i.calendarIdentifier;
    i.calendarColor = color;
    i.day = day(2024, 5, 6);
    i.start = at(2024, 5, 6, 9);
    i.end = at(2024, 5, 6, 9, 15);
    i.startsToday = i.endsToday = true;
    return i;
}

// The caller chooses only the end. The day stays 6 May, so a test that wants a later piece of a
// longer event must set day itself.
DayItem allDayEvent(std::string source, std::string calendar, RGBAColor color, Instant end)
{
    DayItem i = event(std::move(source), std::move(calendar), color, "Conference");
    i.isAllDay = true;
    i.start = at(2024, 5, 6);
    i.end = end;
    return i;
}

std::vector<std::string> sources(const std::vector<DayItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.sourceIdentifier);
    return out;
}

TEST(DuplicateMerger, EmptyAndUniqueListsComeBackUnchanged)
{
    EXPECT_TRUE(DuplicateMerger::merge({}, {"A"}, berlin).empty());
    // All three items share their times and differ only in title. Comparing the whole vector also
    // checks order: e2 stays before e1, so merge doesn't sort.
    const std::vector<DayItem> unique = {event("e2", "A", red, "Two"), event("e1", "B", blue, "One"),
                                         event("e3", "A", red, "Three")};
    EXPECT_EQ(DuplicateMerger::merge(unique, {"A", "B"}, berlin), unique);
}

TEST(DuplicateMerger, CaseAndSurroundingSpaceDoNotCount)
{
    const DayItem other = event("x", "C", grey, "Other");
    const std::vector<DayItem> items = {other, event("fromA", "A", green, "standup\n"),
                                        event("fromB", "B", red, "Standup")};
    const auto merged = DuplicateMerger::merge(items, {"B", "A"}, berlin);
    // Three items go in and two come out: the untouched one at index 0 and the folded pair at
    // index 1, where fromA stood.
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0], other);
    // The preferred calendar's copy survives, at the place of the earlier copy.
    EXPECT_EQ(merged[1].sourceIdentifier, "fromB");
    EXPECT_EQ(merged[1].title, "Standup");
    // The colour of the copy that was folded away is kept on the survivor, whose own red stays out
    // of this list.
    EXPECT_EQ(merged[1].mergedCalendarColors, (std::vector<RGBAColor>{green}));
}

TEST(DuplicateMerger, SameColourLeavesNoMergedColour)
{
    // Both copies are red. A colour the survivor already shows isn't recorded again, so the list
    // stays empty although a merge took place.
    const auto merged = DuplicateMerger::merge({event("a", "A", red), event("b", "B", red)}, {"A", "B"}, berlin);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_TRUE(merged[0].mergedCalendarColors.empty());
}

// One pair of items with the expected verdict. Only the number of results is checked, so the table
// says nothing about which copy survives.
struct SamenessCase {
    const char* what;
    DayItem a;
    DayItem b;
    bool merges;
};

TEST(DuplicateMerger, Sameness)
{
    // The item is taken by value, so the change is made to a copy and the result can sit directly
    // in the table.
    auto with = [](DayItem i, auto change) {
        change(i);
        return i;
    };
    // Full case folding turns "ß" into "ss", so "STRASSE" and "straße" both become "strasse". For
    // all-day events the last covered day counts, not the exact end: midnight at the start of 9
    // May and 23:59:59 on 8 May both give 8 May, while one second past midnight makes 9 May the
    // last day.
    const SamenessCase cases[] = {
        {"accents count", event("a", "A", red, "Café"), event("b", "B", blue, "Cafe"), false},
        {"case folding is full", event("a", "A", red, "STRASSE"), event("b", "B", blue, "straße"), true},
        {"inner space counts", event("a", "A", red, "Stand up"), event("b", "B", blue, "Standup"), false},
        {"leading tab and no-break space trimmed", event("a", "A", red, "\t\u00a0Standup"), event("b", "B", blue),
         true},
        {"plain ASCII: case and every ASCII space at the ends", event("a", "A", red, " \t\v\f\r\nSTANDUP \t\v\f\r\n"),
         event("b", "B", blue, "standUp"), true},
        {"plain ASCII: other control characters are not space", event("a", "A", red, "\x1cStandup"),
         event("b", "B", blue), false},
        {"plain ASCII: punctuation is kept", event("a", "A", red, "Stand-up!"), event("b", "B", blue, "STAND-UP!"),
         true},
        {"plain ASCII against the same title with a trailing no-break space", event("a", "A", red, "Standup"),
         event("b", "B", blue, "STANDUP\u00a0"), true},
        {"start one second apart", event("a", "A", red),
         with(event("b", "B", blue), [](DayItem& i) { i.start = at(2024, 5, 6, 9, 0, 1); }), false},
        {"end differs", event("a", "A", red),
         with(event("b", "B", blue), [](DayItem& i) { i.end = at(2024, 5, 6, 10); }), false},
        {"timed and all-day never merge", with(event("a", "A", red), [](DayItem& i) { i.isAllDay = true; }),
         event("b", "B", blue), false},
        {"reminders never merge", with(event("a", "A", red), [](DayItem& i) { i.isReminder = true; }),
         with(event("b", "B", blue), [](DayItem& i) { i.isReminder = true; }), false},
        {"different days never merge", event("a", "A", red),
         with(event("b", "B", blue), [](DayItem& i) { i.day = day(2024, 5, 7); }), false},
        {"all-day ending at midnight and at 23:59:59 of the day before", allDayEvent("a", "A", red, at(2024, 5, 9)),
         allDayEvent("b", "B", blue, at(2024, 5, 8, 23, 59, 59)), true},
        {"all-day with different last days", allDayEvent("a", "A", red, at(2024, 5, 9)),
         allDayEvent("b", "B", blue, at(2024, 5, 9, 0, 0, 1)), false},
        {"all-day copies with different start times on the same first day", allDayEvent("a", "A", red, at(2024, 5, 9)),
         with(allDayEvent("b", "B", blue, at(2024, 5, 9)), [](DayItem& i) { i.start = at(2024, 5, 6, 2); }), true},
    };
    for (const SamenessCase& c : cases) {
        const auto merged = DuplicateMerger::merge({c.a, c.b}, {"A", "B"}, berlin);
        // The label is printed on failure, as the loop would otherwise not tell which row went
        // wrong.
        EXPECT_EQ(merged.size(), c.merges ? 1u : 2u) << c.what;
    }
}

TEST(DuplicateMerger, AllDayPiecesMergeOnEveryDay)
{
    // An event that ends at midnight on 9 May covers the 6th, 7th and 8th. Each piece keeps the
    // event's full start and end and differs only in day, so the same copy has to win on all three
    // days.
    for (int d = 6; d <= 8; ++d) {
        DayItem a = allDayEvent("a", "A", red, at(2024, 5, 9));
        DayItem b = allDayEvent("b", "B", blue, at(2024, 5, 9));
        a.day = b.day = day(2024, 5, d);
        EXPECT_EQ(DuplicateMerger::merge({a, b}, {"B", "A"}, berlin).front().sourceIdentifier, "b") << d;
    }
}

TEST(DuplicateMerger, AtMostThreeColours)
{
    const RGBAColor yellow{1, 1, 0, 1};
    // The input runs in the reverse of the preferred order, so neither the survivor nor the colour
    // order can come from input position. Sorted by preference the colours are red, green, blue,
    // yellow. Red belongs to the survivor, two more fit under the limit of three, and yellow is
    // dropped.
    const auto merged = DuplicateMerger::merge(
        {event("d", "D", yellow), event("c", "C", blue), event("b", "B", green), event("a", "A", red)},
        {"A", "B", "C", "D"}, berlin);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].sourceIdentifier, "a");
    EXPECT_EQ(merged[0].calendarColor, red);
    EXPECT_EQ(merged[0].mergedCalendarColors, (std::vector<RGBAColor>{green, blue}));
    EXPECT_EQ(merged[0].allCalendarColors().size(), static_cast<std::size_t>(DuplicateMerger::maximumColors));
}

TEST(DuplicateMerger, FoldOrderWithoutPreference)
{
    // Calendars missing from the order: the smallest calendar identifier survives.
    auto merged = DuplicateMerger::merge({event("s1", "Zed", red), event("s2", "Abe", blue)}, {"Other"}, berlin);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].calendarIdentifier, "Abe");
    // Listed calendars go before unlisted ones.
    merged = DuplicateMerger::merge({event("s1", "Abe", red), event("s2", "Zed", blue)}, {"Zed"}, berlin);
    EXPECT_EQ(merged[0].calendarIdentifier, "Zed");
    // Two copies in one calendar: the smaller source identifier survives.
    merged = DuplicateMerger::merge({event("s9", "A", red), event("s10", "A", red)}, {"A"}, berlin);
    // Identifiers are compared as text, not as numbers: '1' sorts before '9', so "s10" is smaller
    // than "s9".
    EXPECT_EQ(merged[0].sourceIdentifier, "s10");
    // A repeated identifier in the order counts at its first position.
    merged = DuplicateMerger::merge({event("s1", "A", red), event("s2", "B", blue)}, {"B", "A", "B"}, berlin);
    // B stands at positions 0 and 2, A at 1. If the last position counted, A would survive
    // instead.
    EXPECT_EQ(merged[0].calendarIdentifier, "B");
}

TEST(DuplicateMerger, SurvivorKeepsItsMergedColoursFirst)
{
    DayItem survivor = event("a", "A", red);
    survivor.mergedCalendarColors = {grey};
    DayItem other = event("b", "B", blue);
    other.mergedCalendarColors = {green, red};
    const auto merged = DuplicateMerger::merge({other, survivor}, {"A", "B"}, berlin);
    ASSERT_EQ(merged.size(), 1u);
    // The survivor's own grey comes first, then the other copy's calendar colour, blue. With red
    // as the survivor's calendar colour that makes three, so green no longer fits, and the other
    // copy's red would only repeat the survivor's.
    EXPECT_EQ(merged[0].mergedCalendarColors, (std::vector<RGBAColor>{grey, blue}));
}

TEST(DuplicateMerger, SeveralGroupsKeepTheirPlaces)
{
    const auto merged = DuplicateMerger::merge({event("x1", "B", blue, "Lunch"), event("y1", "A", red, "Standup"),
                                                event("solo", "A", red, "Solo"), event("x2", "A", red, "lunch"),
                                                event("y2", "B", blue, "standup")},
                                               {"A", "B"}, berlin);
    // x2 wins over x1 but takes its place at the front, y1 wins where it already stood, and solo
    // is in no group.
    EXPECT_EQ(sources(merged), (std::vector<std::string>{"x2", "y1", "solo"}));
    EXPECT_EQ(merged[0].mergedCalendarColors, (std::vector<RGBAColor>{blue}));
}

TEST(DuplicateMerger, ManyItemsFewGroups)
{
    std::vector<DayItem> items;
    // Items k and k + 1, for even k, share the title number k / 2, one in A and one in B. So 600
    // items form 300 pairs.
    for (int k = 0; k < 600; ++k)
        items.push_back(
            event("s" + std::to_string(k), k % 2 ? "B" : "A", k % 2 ? blue : red, "Item " + std::to_string(k / 2)));
    const auto merged = DuplicateMerger::merge(items, {"A", "B"}, berlin);
    ASSERT_EQ(merged.size(), 300u);
    for (const DayItem& i : merged) {
        EXPECT_EQ(i.calendarIdentifier, "A");
        EXPECT_EQ(i.mergedCalendarColors, (std::vector<RGBAColor>{blue}));
    }
}

TEST(DuplicateMerger, RandomTitlesNeverBreakTheMerge)
{
    // The fixed seed gives the same titles on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 rng(4711);
    // The zero byte is appended separately because building a string from a literal stops at the
    // first zero byte. Bytes are picked one at a time, so many titles aren't valid UTF-8.
    const std::string alphabet = std::string("aA \t\n\xc3\xa9\xff\x80\xe2\x80\xa8S") + '\0';
    std::uniform_int_distribution<std::size_t> length(0, 6), pick(0, alphabet.size() - 1), calendar(0, 3);
    for (int round = 0; round < 300; ++round) {
        std::vector<DayItem> items;
        for (int k = 0; k < 8; ++k) {
            std::string title(length(rng), ' ');
            for (char& ch : title)
                ch = alphabet[pick(rng)];
            const std::string cal(1, static_cast<char>('A' + calendar(rng)));
            items.push_back(event("s" + std::to_string(k), cal, k % 2 ? red : blue, title));
        }
        const auto merged = DuplicateMerger::merge(items, {"A", "B", "C", "D"}, berlin);
        // How many titles match is left to chance, so only bounds that hold for any input are
        // checked.
        ASSERT_LE(merged.size(), items.size());
        ASSERT_FALSE(merged.empty());
        for (const DayItem& i : merged)
            EXPECT_LE(i.mergedCalendarColors.size(), 2u);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
