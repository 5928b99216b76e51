#pragma once
// The readers of the quick-entry language: what one word (its key: lower-
// cased, trailing commas and semicolons removed) means on its own. Pure
// functions; a word that does not fit gives no value, never an error.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/Weekday.h"

namespace vantrel {

struct QuickEntryReaders {
    struct Meridiem {
        bool isPM = false;
        friend bool operator==(const Meridiem&, const Meridiem&) = default;
    };

    // Without a meridiem the hour is on the 24-hour clock (0...23); with one
    // on the 12-hour clock (0...12, 0 only with AM).
    struct TimeOfDay {
        int hour = 0;
        int minute = 0;
        std::optional<Meridiem> meridiem;
        friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
    };

    // Lengths, alert offsets and relative starts are kept within the span of
    // supported days (1583-01-01 ... 3333-12-31), so later date arithmetic
    // never overflows however many digits were typed.
    static constexpr double maximumSeconds = 639540.0 * 86400.0;
    static double clampSeconds(double seconds);

    // A decimal numeral: optional sign, digits with an optional point and
    // fraction, optional exponent. No hex, no "inf"/"nan"; a numeral too large
    // for a finite value is not a number, one too small reads as 0.
    static std::optional<double> parseNumber(std::string_view text);
    // ASCII digits only, no sign; huge values saturate at INT64_MAX.
    static std::optional<std::int64_t> parseInteger(std::string_view text);

    static std::optional<TimeOfDay> parseTime(std::string_view word, bool allowBareHour);
    static std::optional<double> parseDuration(std::string_view word, bool allowDays);
    static std::optional<double> parseDurationUnit(std::string_view word, bool allowDays);
    static std::optional<int> parseDayNumber(std::string_view word);
    static std::optional<int> parseYear(std::string_view word);
    static std::optional<int> parseMonth(std::string_view word);
    // Days per unit; 0 means calendar months.
    static std::optional<int> parseDayUnit(std::string_view word);
    static std::optional<DayDate> parseISODate(std::string_view word);
    static std::optional<Weekday> parseWeekday(std::string_view word);
    // A missing word is not a separator.
    static bool isRangeSeparator(std::optional<std::string_view> word);
    // Shares a meridiem between the two ends of a time range; a meridiem
    // already present is never changed.
    static void reconcile(TimeOfDay& start, TimeOfDay& end);

    static bool isAlertWord(std::string_view key);
    static bool isTodayWord(std::string_view key);
    static bool isTomorrowWord(std::string_view key);
    // "am"/"a" or "pm"/"p" once every "." is removed.
    static std::optional<Meridiem> meridiemWord(std::string_view key);

    static std::string_view trimFullStops(std::string_view word);
    // Byte position and length of the first "-" or en dash in a key.
    static std::optional<std::pair<std::size_t, std::size_t>> firstDash(std::string_view key);
};

} // namespace vantrel
