/*
 * Makes the panel's date, label and number texts without keeping state: names, order and digits
 * come from the formatting passed in, while the words of the spoken label are fixed English. A day
 * becomes an instant through noon() in that formatting's own calendar before it is formatted.
 */
#include "Vantrel/Panel/Views/PanelViewText.h"

namespace vantrel {

std::string PanelViewText::fullDate(DayDate day, const DateRangeFormatting& formatting)
{
    return formatting.format(day.noon(formatting.calendar()), "EEEEdMMMM");
}

std::string PanelViewText::fullDateWithYear(DayDate day, const DateRangeFormatting& formatting)
{
    return formatting.format(day.noon(formatting.calendar()), "yEEEEdMMMM");
}

// Parts that do not apply add nothing, so a zero count is not spoken: today with 1 event, 0
// reminders and the selection gives the date, then ", today, 1 event, selected".
std::string PanelViewText::cellLabel(const DayCell& cell, std::int64_t events, std::int64_t reminders, bool selected,
                                     const DateRangeFormatting& formatting)
{
    std::string out = fullDateWithYear(cell.date, formatting);
    auto add = [&out](const std::string& part) { out += ", " + part; };
    if (cell.isToday)
        add("today");
    if (events == 1)
        add("1 event");
    else if (events > 1)
        add(std::to_string(events) + " events");
    if (reminders == 1)
        add("1 reminder");
    else if (reminders > 1)
        add(std::to_string(reminders) + " reminders");
    if (selected)
        add("selected");
    if (cell.isHighlighted)
        add("shaded");
    return out;
}

std::vector<std::string> PanelViewText::gridNumbers(const DateRangeFormatting& formatting)
{
    std::vector<std::string> numbers;
    numbers.reserve(54);
    // Zero is included so that a number is its own index, without a shift by one.
    for (std::int64_t n = 0; n <= 53; ++n)
        numbers.push_back(formatting.numberString(n));
    return numbers;
}

std::vector<std::string> PanelViewText::weekdayNames(Weekday first, const DateRangeFormatting& formatting)
{
    std::vector<std::string> names;
    // 4 January 2026 is a Sunday.
    const DayDate sunday = *DayDate::make(2026, 1, 4);
    for (const Weekday w : orderedWeekdays(first)) {
        // The position counts from Sunday, so the reference day has to be a Sunday; another would
        // shift all the names.
        const DayDate day = sunday.addingDays(weekdayPosition(w));
        names.push_back(formatting.format(day.noon(formatting.calendar()), "EEEE"));
    }
    return names;
}

std::vector<std::vector<std::string>> PanelViewText::narrowerWeekdaySymbols(Weekday first,
                                                                            const DateRangeFormatting& formatting)
{
    using Width = DateRangeFormatting::WeekdayWidth;
    return {formatting.weekdaySymbols(first, Width::shortened), formatting.weekdaySymbols(first, Width::narrow)};
}

} // namespace vantrel
