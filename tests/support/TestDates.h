#pragma once
// Days as tests write them: from their fields, day(2024, 3, 7), or from their
// ISO text, day("2024-03-07"). A day that does not exist throws, so a slip
// in a test's own dates fails that test instead of building some other day.
// A failed expectation prints a day as its ISO text.

#include "CalendarCore/Time/DayDate.h"

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::testsupport {

inline DayDate day(std::int64_t year, std::int64_t month, std::int64_t dayOfMonth)
{
    return DayDate::make(year, month, dayOfMonth).value();
}

inline DayDate day(std::string_view text)
{
    const auto parsed = DayDate::parse(text);
    if (!parsed)
        throw std::invalid_argument("not a day: " + std::string(text));
    return *parsed;
}

} // namespace vantrel::testsupport

namespace vantrel {

// In the type's namespace, where the test framework looks for printers.
inline void PrintTo(const DayDate& d, std::ostream* os)
{
    *os << d.description();
}

} // namespace vantrel
