#pragma once

#include <string_view>

namespace vantrel {

// Locale-aware comparisons of texts that people read.
//
// Each function answers a negative number, 0 or a positive number as the
// first text orders before, together with or after the second. The one-locale
// overloads use ICU's default locale (the user's current locale). Collators
// are built once per locale and thread and reused, so the comparisons are
// cheap enough to run inside sorts. Invalid UTF-8 compares as U+FFFD.
struct Collation {
    // Case-insensitive, accent-sensitive comparison (titles within a day).
    static int caseInsensitive(std::string_view a, std::string_view b);
    static int caseInsensitive(std::string_view a, std::string_view b, const char* locale);

    // The comparison for names in lists: digit runs compare by their numeric
    // value ("Calendar 2" before "Calendar 10"), letter case counts only when
    // nothing else differs.
    static int standard(std::string_view a, std::string_view b);
    static int standard(std::string_view a, std::string_view b, const char* locale);
};

} // namespace vantrel
