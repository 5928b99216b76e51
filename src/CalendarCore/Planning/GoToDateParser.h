#pragma once
// The go-to-date field's text: the initial text it opens with, and the dates
// the user types into it.
//
// Typed dates: the locale's numeric order as the field writes it
// ("3/14/2025" in the US, "14/03/2025" or "14.3.2025" elsewhere), ISO
// "2025-03-14", month names in English or the locale ("14 March 2025",
// "Mar 14, 2025", "march 14"), and two-digit years (within 50 years of the
// initial day's). Digits may be those of any script ("۲۰۲۶/۱۲/۱۸" in
// Persian, "১৮/১২/২০২৬" in Bengali); the words the locale writes into its
// dates ("г." in Bulgarian, "年" in Chinese) are passed over. A missing year
// is the initial day's. Years outside 1583 ... 3333 give the first or last
// supported day. Whatever `format` writes, `parse` reads back.
//
// A value type over ICU; no state.

#include <optional>
#include <string>
#include <string_view>

#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/DayDate.h"

namespace vantrel {

struct GoToDateParser {
    // The typed day; none when the text is not a date.
    static std::optional<DayDate> parse(std::string_view text, DayDate initial, const DateRangeFormatting& formatting);
    // The initial text of the field: the day in the locale's numeric form and
    // digits, with a four-digit year.
    static std::string format(DayDate day, const DateRangeFormatting& formatting);
};

} // namespace vantrel
