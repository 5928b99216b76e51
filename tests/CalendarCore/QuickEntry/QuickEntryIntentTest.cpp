// Reading a reminder intent from the start of a quick-entry line, and the
// final choice between an event and a reminder.

#include <gtest/gtest.h>

#include "support/TestCaseName.h"

#include <string>
#include <vector>

#include "CalendarCore/QuickEntry/QuickEntryIntent.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Checks how the start of a line is read as a reminder request and how that reading, together with
// a calendar hint and the titles on both sides, decides between event and reminder. The table
// covers construction: which openings count, and what text remains. The later tests pass lists of
// titles to kind and calendarIndex and compare whole values. In those calls the first list holds
// the event calendars and the second the reminder lists.
struct Row {
    const char* line;
    const char* text;
    bool hasReminderWord;
};

class Intent : public testing::TestWithParam<Row> {};

TEST_P(Intent, Reads)
{
    const QuickEntryIntent intent(GetParam().line);
    EXPECT_EQ(intent.text, GetParam().text);
    EXPECT_EQ(intent.hasReminderWord, GetParam().hasReminderWord);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Intent,
    testing::Values(
        Row{"Remind me to call Mom tomorrow", "call Mom tomorrow", true},
        Row{"remind me tomorrow to call Mom", "tomorrow to call Mom", true},
        Row{"  reminder: renew passport", "renew passport", true}, Row{"to-do:: pay rent", "pay rent", true},
        Row{"todo buy milk", "buy milk", true}, Row{"To do: laundry", "laundry", true},
        Row{"to do laundry", "to do laundry", false}, Row{"to do : laundry", "to do : laundry", false},
        Row{"remind Vod about the report", "remind Vod about the report", true}, Row{"   remind", "remind", true},
        Row{"Reminders review 3pm", "Reminders review 3pm", false}, Row{"todos", "todos", false},
        Row{"remind me", "", true}, Row{"reminder:", "", true}, Row{"R\xC3\xA9mind me to stretch", "stretch", true},
        // The same accent, decomposed.
        Row{"Re\xCC\x81mind me to stretch", "stretch", true}, Row{"REMIND ME TO \tstretch  ", "stretch  ", true},
        Row{"remind me\nto call", "to call", true}, Row{"  Lunch tomorrow ", "  Lunch tomorrow ", false},
        Row{"Lunch, remind me to book", "Lunch, remind me to book", false},
        Row{"reminder\xE3\x80\x80"
            "pay",
            "pay", true},
        Row{"", "", false}, Row{"\xFF remind me", "\xFF remind me", false}),
    [](const auto& test) { return test::indexedCaseName(test.index, test.param.line); });

TEST(QuickEntryIntent, KindPrefersAnEventCalendarOnATie)
{
    const QuickEntryIntent plain("pay rent");
    const std::vector<std::string> work{"Work"};
    const std::vector<std::string> chores{"Chores"};
    EXPECT_EQ(plain.kind(std::nullopt, work, chores), QuickEntryIntent::Kind::event);
    EXPECT_EQ(plain.kind("chores", work, chores), QuickEntryIntent::Kind::reminder);
    // Chores matches on both sides here, and the event side wins.
    EXPECT_EQ(plain.kind("chores", {"Work", "Chores"}, chores), QuickEntryIntent::Kind::event);
    // "ch" begins both Chores and Church, so it names neither and the choice falls back to an
    // event.
    EXPECT_EQ(plain.kind("ch", work, {"Chores", "Church"}), QuickEntryIntent::Kind::event);
    EXPECT_EQ(plain.kind("Home", work, chores), QuickEntryIntent::Kind::event);
    EXPECT_EQ(plain.kind("", work, chores), QuickEntryIntent::Kind::event);
    const QuickEntryIntent reminder("remind me to pay rent");
    EXPECT_EQ(reminder.kind(std::nullopt, work, chores), QuickEntryIntent::Kind::reminder);
    // The reminder word outweighs a hint that names an event calendar.
    EXPECT_EQ(reminder.kind("Work", work, chores), QuickEntryIntent::Kind::reminder);
}

TEST(QuickEntryIntent, CalendarIndexMatching)
{
    // A full match beats a prefix match that comes earlier in the list.
    EXPECT_EQ(QuickEntryIntent::calendarIndex(" work\t", {"Workshop", "Work"}), 1u);
    // Two titles share the prefix and neither matches in full, so there is no answer.
    EXPECT_EQ(QuickEntryIntent::calendarIndex("wo", {"Work", "World"}), std::nullopt);
    EXPECT_EQ(QuickEntryIntent::calendarIndex("wor", {"Home", "Work"}), 1u);
    EXPECT_EQ(QuickEntryIntent::calendarIndex("cafe", {"Caf\xC3\xA9"}), 0u);
    // Case and accents are ignored, composed or decomposed, also when only the beginning of the
    // title matches.
    EXPECT_EQ(QuickEntryIntent::calendarIndex("CAF\xC3\x89", {"Cafe\xCC\x81 club"}), 0u);
    EXPECT_EQ(QuickEntryIntent::calendarIndex("  ", {"Work"}), std::nullopt);
    // Blanks are Unicode's spaces and the tab; a line break is kept.
    EXPECT_EQ(QuickEntryIntent::calendarIndex("\xC2\xA0work\xE2\x80\x83", {"Home", "Work"}), 1u);
    EXPECT_EQ(QuickEntryIntent::calendarIndex("\xC2\xA0\xE3\x80\x80", {"Work"}), std::nullopt);
    EXPECT_EQ(QuickEntryIntent::calendarIndex("work\n", {"Work"}), std::nullopt);
    EXPECT_EQ(QuickEntryIntent::calendarIndex("work", {}), std::nullopt);
    // Titles are not trimmed.
    EXPECT_EQ(QuickEntryIntent::calendarIndex("work", {" Work"}), std::nullopt);
}

TEST(QuickEntryIntent, ValueSemantics)
{
    // The opening itself is not part of the value: both leave the text "x" with the flag set.
    EXPECT_EQ(QuickEntryIntent("todo x"), QuickEntryIntent("to-do x"));
    // The text is the same, so the flag alone tells them apart.
    EXPECT_NE(QuickEntryIntent("todo x"), QuickEntryIntent("x"));
    EXPECT_EQ(std::hash<QuickEntryIntent>{}(QuickEntryIntent("todo x")),
              std::hash<QuickEntryIntent>{}(QuickEntryIntent("reminder x")));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
