// The alert menus of timed and all-day events and the English names of any
// alert offset.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "CalendarCore/Drafts/EventDraft.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Offsets are seconds from the event's start, negative before it. An empty offset is the menu's
// "None" entry; the tables of other offsets must hold a value, as their failure message
// dereferences it.
struct LabelCase {
    std::optional<double> offset;
    const char* label;
};

TEST(EventDraftAlertTest, TimedMenuAndItsLabels)
{
    const LabelCase expected[] = {
        {std::nullopt, "None"},        {0.0, "At time of event"},     {-300.0, "5 minutes before"},
        {-600.0, "10 minutes before"}, {-900.0, "15 minutes before"}, {-1800.0, "30 minutes before"},
        {-3600.0, "1 hour before"},    {-7200.0, "2 hours before"},   {-86400.0, "1 day before"},
        {-172800.0, "2 days before"},
    };
    // Stops the test on a size mismatch, since the loop indexes both tables with one counter.
    ASSERT_EQ(EventDraft::timedAlertOffsets.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(EventDraft::timedAlertOffsets[i], expected[i].offset) << i;
        EXPECT_EQ(EventDraft::alertLabel(EventDraft::timedAlertOffsets[i], false), expected[i].label) << i;
    }
}

TEST(EventDraftAlertTest, AllDayMenuAndItsLabels)
{
    // All-day offsets count from midnight of the event's first day, so an alert at 09:00 adds
    // 32400 to whole days: -86400 + 32400 = -54000 is 1 day before, and -604800 + 32400 = -572400
    // is 1 week before.
    const LabelCase expected[] = {
        {std::nullopt, "None"},
        {32400.0, "On the day (09:00)"},
        {-54000.0, "1 day before (09:00)"},
        {-140400.0, "2 days before (09:00)"},
        {-572400.0, "1 week before (09:00)"},
    };
    ASSERT_EQ(EventDraft::allDayAlertOffsets.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(EventDraft::allDayAlertOffsets[i], expected[i].offset) << i;
        EXPECT_EQ(EventDraft::alertLabel(EventDraft::allDayAlertOffsets[i], true), expected[i].label) << i;
    }
}

TEST(EventDraftAlertTest, TimedLabelsOfOtherOffsets)
{
    const double huge = std::numeric_limits<double>::max();
    // The distance is rounded to whole seconds, then named in the largest of days, hours or
    // minutes that divides it: 7200 gives 2 hours, 7260 gives 121 minutes. Leftover seconds are
    // dropped (179 gives 2 minutes), but a distance of 1 to 59 seconds still counts as 1 minute.
    // Values beyond 64-bit seconds saturate, and 9223372036854775807 / 60 gives the long minute
    // count.
    const LabelCase cases[] = {
        {-5400.0, "90 minutes before"},
        {-90.0, "1 minute before"},
        {-119.0, "1 minute before"},
        {-120.0, "2 minutes before"},
        {-179.0, "2 minutes before"},
        {3600.0, "1 hour after"},
        {60.0, "1 minute after"},
        {1.0, "1 minute after"},
        {-7200.0, "2 hours before"},
        {-7260.0, "121 minutes before"},
        {-604800.0, "7 days before"},
        {-3599.6, "1 hour before"}, // rounds to a whole hour
        {-0.0, "At time of event"},
        // Offsets that round to no distance are the event's own time.
        {0.4, "At time of event"},
        {-0.49, "At time of event"},
        {0.5, "1 minute after"},
        {std::nan(""), "At time of event"},
        {-huge, "153722867280912930 minutes before"},
        {std::numeric_limits<double>::infinity(), "153722867280912930 minutes after"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventDraft::alertLabel(c.offset, false), c.label) << *c.offset;
}

TEST(EventDraftAlertTest, AllDayLabelsOfOtherOffsets)
{
    // The day is rounded down and the rest is the time of day: -1 is day -1 plus 86399 seconds,
    // hence 23:59 the day before. Exactly 7 days before reads as a week, while 14 days stay days.
    const LabelCase cases[] = {
        {0.0, "On the day (00:00)"},
        {-86400.0, "1 day before (00:00)"},
        {-1177200.0, "14 days before (09:00)"},
        {120600.0, "1 day after (09:30)"},
        {259200.0 + 61200.0, "3 days after (17:00)"},
        {-604800.0 + 43200.0, "1 week before (12:00)"},
        {-1.0, "1 day before (23:59)"},
        {86399.0, "On the day (23:59)"},
        // Rounding to whole seconds first keeps day and time together.
        {-0.4, "On the day (00:00)"},
        {-0.0, "On the day (00:00)"},
        {86399.7, "1 day after (00:00)"},
        {std::nan(""), "On the day (00:00)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventDraft::alertLabel(c.offset, true), c.label) << *c.offset;

    // Saturated offsets still give a day count and a time of day.
    const std::string far = EventDraft::alertLabel(-std::numeric_limits<double>::infinity(), true);
    // Searching back from the first space makes the match start right there, so a single word, the
    // day count, stands before it. The count itself is left open.
    EXPECT_EQ(far.rfind(" days before (", far.find(' ')), far.find(' ')) << far;
    EXPECT_EQ(far.back(), ')');
    const std::string late = EventDraft::alertLabel(std::numeric_limits<double>::infinity(), true);
    EXPECT_NE(late.find(" days after ("), std::string::npos) << late;
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
