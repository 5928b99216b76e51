/*
 * Checks how calendars and reminder lists are put in display order, split by type, gathered into
 * groups and turned into JSON and back. A small builder makes the values, and most checks compare
 * lists of ids, so a failure shows the order directly. Grouping builds on the display order:
 * groups come out in the order in which their first calendar sorts, and calendars inside a group
 * keep that order too. The tests share no mutable state and can run in any order.
 */
#include "CalendarCore/Items/CalendarInfo.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/DefaultLocale.h"

using vantrel::CalendarInfo;
using vantrel::RGBAColor;
using Kind = CalendarInfo::SourceKind;

namespace {
namespace VANTREL_TEST_FILE {

class CalendarInfoTest : public vantrel::testsupport::UsEnglishDefaultLocaleTest {};

// Fixes the colour and the permission to modify, so two results differ only in the arguments. The
// two flags at the end are positional: modifiable first, then whether it is a reminder list.
CalendarInfo cal(std::string id, std::string title, std::string source, Kind kind, bool reminders = false)
{
    return CalendarInfo{std::move(id), std::move(title), RGBAColor::neutral, std::move(source), kind, true, reminders};
}

std::vector<std::string> ids(const std::vector<CalendarInfo>& calendars)
{
    std::vector<std::string> out;
    for (const auto& c : calendars)
        out.push_back(c.id);
    return out;
}

TEST_F(CalendarInfoTest, SourceKindRawValues)
{
    for (Kind kind : CalendarInfo::allSourceKinds)
        EXPECT_EQ(CalendarInfo::sourceKindFromRawValue(CalendarInfo::rawValue(kind)), kind);
    EXPECT_EQ(CalendarInfo::rawValue(Kind::calDAV), "calDAV");
    // Lookup is by exact spelling, so a difference in case gives no kind; it does not fall back to
    // Kind::unknown.
    EXPECT_FALSE(CalendarInfo::sourceKindFromRawValue("caldav"));
    EXPECT_FALSE(CalendarInfo::sourceKindFromRawValue("ICloud"));
    EXPECT_FALSE(CalendarInfo::sourceKindFromRawValue(""));
    EXPECT_EQ(CalendarInfo::allSourceKinds.front(), Kind::local);
    EXPECT_EQ(CalendarInfo::allSourceKinds.back(), Kind::unknown);
}

TEST_F(CalendarInfoTest, DisplayOrderSteps)
{
    struct Case {
        const char* what;
        CalendarInfo first;
        CalendarInfo second;
    };
    // In most rows the first calendar has the later id, and often the later title and account too,
    // so only the key named in the row can put it in front. The last row is equal in the other
    // keys and leaves the decision to the id.
    const Case cases[] = {
        {"events before reminders", cal("z", "Z", "Z", Kind::unknown), cal("a", "A", "A", Kind::iCloud, true)},
        {"kind order", cal("z", "Z", "Z", Kind::iCloud), cal("a", "A", "A", Kind::exchange)},
        {"local after calDAV", cal("z", "Z", "Z", Kind::calDAV), cal("a", "A", "A", Kind::local)},
        {"birthdays before unknown", cal("z", "Z", "Z", Kind::birthdays), cal("a", "A", "A", Kind::unknown)},
        {"exchange and calDAV tie on kind: account decides", cal("z", "Z", "Alpha", Kind::calDAV),
         cal("a", "A", "Beta", Kind::exchange)},
        {"then title", cal("z", "Alpha", "Work", Kind::calDAV), cal("a", "Beta", "Work", Kind::exchange)},
        {"digits by value in account", cal("z", "A", "Calendar 2", Kind::local),
         cal("a", "A", "Calendar 10", Kind::local)},
        {"digits by value in title", cal("z", "Team 9", "W", Kind::local), cal("a", "Team 10", "W", Kind::local)},
        {"account ignores case first", cal("z", "A", "apple", Kind::local), cal("a", "A", "Banana", Kind::local)},
        {"id last, ordinal", cal("A", "Same", "Same", Kind::local), cal("B", "Same", "Same", Kind::local)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(CalendarInfo::precedesInDisplay(c.first, c.second)) << c.what;
        // The reverse is checked as well, because a comparison that answered true both ways would
        // break sorting.
        EXPECT_FALSE(CalendarInfo::precedesInDisplay(c.second, c.first)) << c.what;
    }
    const CalendarInfo x = cal("x", "X", "X", Kind::local);
    EXPECT_FALSE(CalendarInfo::precedesInDisplay(x, x));
}

TEST_F(CalendarInfoTest, SortIsStableAndSplitsKeepOrder)
{
    const std::vector<CalendarInfo> input = {
        cal("r1", "Todo", "Acc", Kind::local, true), cal("e2", "Work", "Acc", Kind::local),
        cal("e1", "Home", "Acc", Kind::local), cal("r0", "Shopping", "Acc", Kind::local, true)};
    // Sorting puts events before reminders and then goes by title, as account and kind are equal.
    // The two filters below don't sort: they return e2 before e1, as in the input.
    EXPECT_EQ(ids(CalendarInfo::sortedForDisplay(input)), (std::vector<std::string>{"e1", "e2", "r0", "r1"}));
    EXPECT_EQ(ids(CalendarInfo::eventCalendars(input)), (std::vector<std::string>{"e2", "e1"}));
    EXPECT_EQ(ids(CalendarInfo::reminderLists(input)), (std::vector<std::string>{"r1", "r0"}));
    EXPECT_TRUE(input[1].isEventCalendar());
    EXPECT_FALSE(input[0].isEventCalendar());
}

TEST_F(CalendarInfoTest, GroupsOfEmptyListIsEmpty)
{
    EXPECT_TRUE(CalendarInfo::groups({}).empty());
}

TEST_F(CalendarInfoTest, GroupsSplitEventsAndReminders)
{
    const auto groups =
        CalendarInfo::groups({cal("r", "Todo", "Home", Kind::iCloud, true), cal("e", "Cal", "Home", Kind::iCloud)});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id(), "events|iCloud|Home");
    EXPECT_EQ(groups[1].id(), "reminders|iCloud|Home");
    EXPECT_EQ(ids(groups[0].calendars), (std::vector<std::string>{"e"}));
}

// Account and kind rank tie, so the titles give the order a, b, c, with kinds exchange, calDAV,
// exchange. c still joins a's group across b, so grouping by neighbouring runs alone would wrongly
// make three groups.
TEST_F(CalendarInfoTest, GroupsSeparateKindsThatSortTogether)
{
    const auto groups =
        CalendarInfo::groups({cal("b", "B", "Work", Kind::calDAV), cal("c", "C", "Work", Kind::exchange),
                              cal("a", "A", "Work", Kind::exchange)});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].sourceKind, Kind::exchange);
    EXPECT_EQ(ids(groups[0].calendars), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(groups[1].sourceKind, Kind::calDAV);
    EXPECT_EQ(ids(groups[1].calendars), (std::vector<std::string>{"b"}));
    EXPECT_EQ(groups[1].id(), "events|calDAV|Work");
}

TEST_F(CalendarInfoTest, SameTitleSameKindIsOneGroup)
{
    const auto groups =
        CalendarInfo::groups({cal("x1", "One", "Work", Kind::calDAV), cal("x2", "Two", "Work", Kind::calDAV)});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].calendars.size(), 2u);
}

TEST_F(CalendarInfoTest, GroupIdKeepsSeparatorsInTitle)
{
    // The title is not escaped in the id. It comes last, so its own separators only lengthen the
    // tail.
    const CalendarInfo::Group g{"a|b", Kind::local, true, {}};
    EXPECT_EQ(g.id(), "reminders|local|a|b");
}

TEST_F(CalendarInfoTest, EqualityCoversEveryField)
{
    const CalendarInfo base = cal("id", "T", "S", Kind::local);
    CalendarInfo other = base;
    EXPECT_EQ(base, other);
    EXPECT_EQ(base.hash(), other.hash());
    // These two fields play no part in the display order, but a change in either must still make
    // the values unequal.
    other.color = RGBAColor{1, 0, 0, 1};
    EXPECT_NE(base, other);
    other = base;
    other.allowsModifications = false;
    EXPECT_NE(base, other);
}

TEST_F(CalendarInfoTest, JsonCoding)
{
    const CalendarInfo c{"id1", "Work", RGBAColor{1, 0, 0, 1}, "Acc", Kind::calDAV, false, true};
    const nlohmann::json json = c.toJson();
    EXPECT_EQ(json["sourceKind"], "calDAV");
    EXPECT_EQ(json["color"]["red"], 1.0);
    EXPECT_EQ(CalendarInfo::fromJson(json), c);
    nlohmann::json broken = json;
    // An unknown kind or a missing key makes the whole decoding fail; no default is filled in.
    broken["sourceKind"] = "CalDAV";
    EXPECT_FALSE(CalendarInfo::fromJson(broken));
    broken = json;
    broken.erase("isReminderList");
    EXPECT_FALSE(CalendarInfo::fromJson(broken));
}

} // namespace VANTREL_TEST_FILE
} // namespace
