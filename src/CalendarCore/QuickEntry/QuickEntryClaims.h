#pragma once
// The claim passes of the quick-entry parser. Each pass scans start words
// left to right, takes the first phrase of its kind that fits, records it in
// the findings, claims its words as one token and stops.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "CalendarCore/QuickEntry/QuickEntryReaders.h"
#include "CalendarCore/QuickEntry/QuickEntryScan.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/Weekday.h"

namespace vantrel {

// How a named weekday picks its day: today or in the next six days (bare or
// "this"), or in the next one to seven days ("next").
enum class QuickEntryWeekdayForm { onOrAfter, strictlyAfter };

struct QuickEntryFindings {
    std::optional<std::string> calendarHint;
    std::optional<double> alertOffset; // seconds before the start
    bool isAllDay = false;
    std::optional<double> duration; // seconds
    std::optional<DayDate> day;
    std::optional<DayDate> endDay;
    std::optional<std::pair<Weekday, QuickEntryWeekdayForm>> weekday;
    std::optional<QuickEntryReaders::TimeOfDay> time;
    std::optional<QuickEntryReaders::TimeOfDay> endTime;
    std::optional<double> relativeStart; // seconds after now
    std::optional<std::string> location;
};

// What the date passes need besides the words: today and the order of numeric
// dates, which is only looked up when a numeric date is actually read.
class QuickEntryDateContext {
public:
    QuickEntryDateContext(DayDate today, std::optional<bool> monthFirst, std::string_view localeId)
        : today_(today), monthFirst_(monthFirst), localeId_(localeId)
    {}

    DayDate today() const noexcept { return today_; }
    bool monthFirstNumericDates() const;

private:
    DayDate today_;
    mutable std::optional<bool> monthFirst_;
    std::string_view localeId_;
};

struct QuickEntryClaims {
    static void claimCalendar(QuickEntryScan& scan, QuickEntryFindings& found);
    static void claimAlerts(QuickEntryScan& scan, QuickEntryFindings& found);
    static void claimAllDay(QuickEntryScan& scan, QuickEntryFindings& found);
    static void claimDurations(QuickEntryScan& scan, QuickEntryFindings& found);
    static void claimDateRanges(QuickEntryScan& scan, QuickEntryFindings& found, const QuickEntryDateContext& context);
    static void claimTimeRanges(QuickEntryScan& scan, QuickEntryFindings& found);
    static void claimTimes(QuickEntryScan& scan, QuickEntryFindings& found);
    static void claimDates(QuickEntryScan& scan, QuickEntryFindings& found, const QuickEntryDateContext& context);
    static void claimRelativeStarts(QuickEntryScan& scan, QuickEntryFindings& found);
    static void claimLocation(QuickEntryScan& scan, QuickEntryFindings& found);

    // Date readers shared by the two date passes.
    struct DayPair {
        int first = 0;
        int second = 0;
        std::size_t next = 0; // index after the pair
    };
    struct DayAndMonth {
        int day = 0;
        int month = 0;
        std::optional<int> year;
        std::size_t next = 0; // index after the phrase
    };
    static std::optional<DayPair> dayPair(const QuickEntryScan& scan, std::size_t index);
    static std::optional<DayAndMonth> dayAndMonth(const QuickEntryScan& scan, std::size_t index);
    // The date of a day and month typed without a year: this year's when it
    // has not passed, else next year's, else (29 February) this year's.
    static std::optional<DayDate> comingDate(int month, int day, DayDate today);
    static std::optional<DayDate> parseNumericDate(std::string_view word, const QuickEntryDateContext& context);
};

} // namespace vantrel
