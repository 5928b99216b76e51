// The parsed quick-entry value: its title-only flag, token kinds and value
// semantics, checked on real parses.

#include <gtest/gtest.h>

#include <unordered_set>

#include <nlohmann/json.hpp>

#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "support/QuickEntryTestSupport.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using quickentrytest::at;
using quickentrytest::londonCalendar;

// Parses short lines with a London calendar at one fixed instant and checks the value that comes
// back: its flags, tokens, raw kind names, equality and hash. The tests that need a parsed value
// get it from this helper; the raw-value test works on the enum alone. The helper dereferences the
// parser's optional without a check, so a line passed here must hold more than white space.
ParsedEvent parse(const char* line)
{
    const PlatformCalendar calendar = londonCalendar();
    const QuickEntryParser parser(calendar, {3600, 300, std::nullopt});
    return *parser.parse(line, at(calendar, "2024-03-20 10:20"));
}

TEST(ParsedEvent, PlainWordsAreTitleOnly)
{
    const ParsedEvent p = parse("Call mum");
    EXPECT_TRUE(p.isTitleOnly());
    EXPECT_TRUE(p.tokens.empty());
    EXPECT_FALSE(p.hasExplicitDate);
    EXPECT_FALSE(p.hasExplicitTime);
    EXPECT_FALSE(p.isAllDay);
    EXPECT_LT(p.start, p.end);
}

TEST(ParsedEvent, AnAlertAloneIsNotTitleOnly)
{
    const ParsedEvent p = parse("Standup alert 5m");
    EXPECT_FALSE(p.isTitleOnly());
    ASSERT_EQ(p.tokens.size(), 1u);
    EXPECT_EQ(p.tokens[0].kind, ParsedEvent::TokenKind::alert);
    // Alert lengths are held in seconds: 5 * 60 = 300.
    EXPECT_EQ(p.alertOffset, 300);
}

TEST(ParsedEvent, DateRangeToken)
{
    const ParsedEvent p = parse("Trip 12-14 march");
    ASSERT_EQ(p.tokens.size(), 1u);
    EXPECT_EQ(p.tokens[0].kind, ParsedEvent::TokenKind::date);
    EXPECT_EQ(p.tokens[0].text, "12-14 march");
    // The range counts from zero and excludes its upper bound: "Trip " fills 0 to 4 and the eleven
    // bytes of "12-14 march" end at 5 + 11 = 16.
    EXPECT_EQ((ParsedEvent::Range{5, 16}), p.tokens[0].range);
    EXPECT_TRUE(p.isAllDay);
    // endDay is itself part of the event, so three days on the calendar lie only two apart.
    EXPECT_EQ(p.startDay.daysTo(p.endDay), 2);
    EXPECT_TRUE(p.hasExplicitEnd);
}

TEST(ParsedEvent, TokenTextKeepsCaseAndPunctuation)
{
    const ParsedEvent p = parse("Lunch Tomorrow, 1pm");
    ASSERT_EQ(p.tokens.size(), 2u);
    EXPECT_EQ(p.tokens[0].text, "Tomorrow,");
    EXPECT_EQ(p.title, "Lunch");
}

TEST(ParsedEvent, TokenKindRawValues)
{
    using K = ParsedEvent::TokenKind;
    // The list is written out by hand, so a kind added to the enum is not covered until it is
    // added here.
    for (K kind : {K::date, K::time, K::duration, K::calendar, K::location, K::alert, K::allDay})
        EXPECT_EQ(tokenKindFromRaw(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(K::allDay), "allDay");
    EXPECT_EQ(tokenKindFromRaw("allDay"), K::allDay);
    EXPECT_EQ(tokenKindFromRaw("all-day"), std::nullopt);
    EXPECT_EQ(tokenKindFromRaw("Date"), std::nullopt);
    EXPECT_EQ(nlohmann::json(K::allDay), "allDay");
    EXPECT_EQ(nlohmann::json("allDay").get<K>(), K::allDay);
    EXPECT_THROW(nlohmann::json("all-day").get<K>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json(3).get<K>(), nlohmann::json::exception);
}

TEST(ParsedEvent, EqualityAndHashingCoverEveryField)
{
    const ParsedEvent base = parse("Lunch tomorrow 1pm 45m /Work");
    ParsedEvent moved = base;
    moved.tokens[0].range.upperBound += 1;
    EXPECT_NE(base, moved);
    ParsedEvent noHint = base;
    noHint.calendarHint.reset();
    EXPECT_NE(base, noHint);
    ParsedEvent emptyHint = base;
    emptyHint.calendarHint = "";
    // A missing hint and an empty one are different values.
    EXPECT_NE(noHint, emptyHint);
    ParsedEvent negativeZero = base;
    negativeZero.alertOffset = -0.0;
    ParsedEvent zero = base;
    zero.alertOffset = 0.0;
    EXPECT_EQ(negativeZero, zero);
    // The two zeros compare equal but differ in their bits, so a hash taken over the raw bits
    // would break the rule that equal values hash alike.
    EXPECT_EQ(std::hash<ParsedEvent>{}(negativeZero), std::hash<ParsedEvent>{}(zero));
    const std::unordered_set<ParsedEvent> set{base, moved, noHint, emptyHint, base};
    // Five insertions with base given twice leave four elements.
    EXPECT_EQ(set.size(), 4u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
