#include "Vantrel/Panel/Model/ItemClipboard.h"

#include "CalendarCore/Time/PlatformCalendar.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

TEST(ItemClipboardTest, TitleWhenAndLocationOnOneLine)
{
    const auto zone = PlatformTimeZone::utc();
    const auto calendar = PlatformCalendar("en_US", zone, "gregorian");
    const DateRangeFormatting formatting("en_US", zone, calendar);
    const DayDate today = *DayDate::make(2026, 3, 5);
    DayItem item;
    item.day = today;
    item.start = today.date(calendar, std::nullopt, 9, 0);
    item.end = today.date(calendar, std::nullopt, 10, 0);
    const std::string when = formatting.shortDateString(today, today);
    const std::string range = formatting.timeRangeString(item.start, item.end);

    EXPECT_EQ(ItemClipboard::text(item, formatting, today), "Untitled, " + when + " " + range);

    item.title = "Lunch";
    item.location = "  Corner Café\nHigh Street 5 \n";
    EXPECT_EQ(ItemClipboard::text(item, formatting, today),
              "Lunch, " + when + " " + range + ", Corner Café, High Street 5");

    item.location = " \n ";
    item.isAllDay = true;
    EXPECT_EQ(ItemClipboard::text(item, formatting, today), "Lunch, " + when + ", all-day");

    item.isAllDay = false;
    item.isReminder = true;
    EXPECT_EQ(ItemClipboard::text(item, formatting, today),
              "Lunch, " + when + " " + formatting.timeString(item.start, false));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
