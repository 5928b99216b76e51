/*
 * Checks the one line of text that ItemClipboard makes of a day item: title, day with time, and
 * location, joined by ", ". The expected days and times come from the same formatting object that
 * text() is given, so the tests fix how the parts are joined and not how a date is worded.
 */
#include "Vantrel/Panel/Model/ItemClipboard.h"

#include "CalendarCore/Time/PlatformCalendar.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// An untitled event from 9 to 10 today, 5 March 2026, in UTC.
class ItemClipboardTest : public ::testing::Test {
protected:
    ItemClipboardTest()
    {
        item.day = today;
        item.start = today.date(calendar, std::nullopt, 9, 0);
        item.end = today.date(calendar, std::nullopt, 10, 0);
    }

    // The order matters: members are initialised as declared, and each one down to the formatting
    // is built from those above it.
    const PlatformTimeZone zone = PlatformTimeZone::utc();
    const PlatformCalendar calendar = PlatformCalendar("en_US", zone, "gregorian");
    const DateRangeFormatting formatting{"en_US", zone, calendar};
    const DayDate today = *DayDate::make(2026, 3, 5);
    DayItem item;
};

TEST_F(ItemClipboardTest, TitleWhenAndLocationOnOneLine)
{
    const std::string when = formatting.shortDateString(today, today);
    const std::string range = formatting.timeRangeString(item.start, item.end);

    // A missing title is replaced by "Untitled", while a missing location leaves no comma behind.
    EXPECT_EQ(ItemClipboard::text(item, formatting, today), "Untitled, " + when + " " + range);

    item.title = "Lunch";
    // Each line of the location is trimmed, and the empty one after the last break adds nothing.
    item.location = "  Corner Café\nHigh Street 5 \n";
    EXPECT_EQ(ItemClipboard::text(item, formatting, today),
              "Lunch, " + when + " " + range + ", Corner Café, High Street 5");

    // A location of blanks alone counts as none. For an all-day item the times are left out,
    // although start and end are still set.
    item.location = " \n ";
    item.isAllDay = true;
    EXPECT_EQ(ItemClipboard::text(item, formatting, today), "Lunch, " + when + ", all-day");

    item.isAllDay = false;
    // A reminder has a due time and no duration, so the start alone is shown, even with an end
    // set.
    item.isReminder = true;
    EXPECT_EQ(ItemClipboard::text(item, formatting, today),
              "Lunch, " + when + " " + formatting.timeString(item.start, false));
}

// White space and line breaks are Unicode's: no-break and other spaces are
// trimmed, and every line break (CR LF once) joins with ", ".
TEST_F(ItemClipboardTest, LocationsAreTrimmedAndJoinedByUnicodeRules)
{
    item.title = "Review";
    const std::string head =
        "Review, " + formatting.shortDateString(today, today) + " " + formatting.timeRangeString(item.start, item.end);
    struct Case {
        std::string location;
        std::string copied; // after the title and time
    };
    // Some literals are cut in two because a hex escape takes in each hex digit that follows it:
    // an F, D or C at the start of the next word would become part of the escape. The last case
    // shows that a no-break space inside the text is kept.
    const Case cases[] = {
        {"\xC2\xA0\xC2\xA0", ""},
        {"\xE2\x80\x83\xE3\x80\x80\n\xE2\x80\xA8", ""},
        {"Room 4\xE2\x80\xA8"
         "Floor 2",
         ", Room 4, Floor 2"},
        {"Room 4\xE2\x80\xA9"
         "Floor 2\xC2\x85"
         "Desk 9",
         ", Room 4, Floor 2, Desk 9"},
        {"Room 4\r\nFloor 2", ", Room 4, Floor 2"},
        {"\xC2\xA0"
         "Caf\xC3\xA9\xC2\xA0\xE2\x80\xA8",
         ", Caf\xC3\xA9"},
        {"North\xC2\xA0Wing", ", North\xC2\xA0Wing"},
    };
    for (const auto& c : cases) {
        item.location = c.location;
        EXPECT_EQ(ItemClipboard::text(item, formatting, today), head + c.copied) << c.location;
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
