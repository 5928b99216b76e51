#pragma once

// Readable names for the cases of a parameterised suite, for the name
// generator of INSTANTIATE_TEST_SUITE_P: without one, a case is named after
// its index, and ctest (which shows the printed parameter instead) would show
// the parameter's raw bytes. Names are the same from build to build and can
// be pasted into `ctest -R` or --gtest_filter.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::test {

// A text as a case name: ASCII letters and digits are kept, every run of
// other characters becomes one underscore, at most `maxLength` characters.
inline std::string caseName(std::string_view text, std::size_t maxLength = 48)
{
    std::string name;
    bool gap = false;
    for (const char c : text) {
        if (name.size() >= maxLength)
            break;
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!kept) {
            gap = true;
            continue;
        }
        if (gap && !name.empty())
            name += '_';
        gap = false;
        name += c;
    }
    return name.empty() ? std::string("blank") : name;
}

// The case's index and its text, for tables whose texts may repeat or be
// blank: "3_Lunch_tomorrow_1pm".
inline std::string indexedCaseName(std::size_t index, std::string_view text, std::size_t maxLength = 48)
{
    return std::to_string(index) + "_" + caseName(text, maxLength);
}

} // namespace vantrel::test
