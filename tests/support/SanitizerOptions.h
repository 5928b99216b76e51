#pragma once

// What a test that starts a program with an environment of its own must pass
// on for that program to run as this test does under the sanitizers: the
// options (and leak suppressions) the sanitizer build gives every test.

#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel::test {

// "NAME=value" for each sanitizer option variable set in this process.
inline std::vector<std::string> sanitizerOptions()
{
    std::vector<std::string> entries;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            entries.push_back(std::string(name) + "=" + value);
    }
    return entries;
}

// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so a program under it cannot run with its address space bounded.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSpaceCanBeBounded = false;
#else
inline constexpr bool addressSpaceCanBeBounded = true;
#endif

} // namespace vantrel::test
