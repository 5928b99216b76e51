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

// Whether this program (and so the tree's other programs) is built with
// AddressSanitizer: GCC says so with __SANITIZE_ADDRESS__, Clang through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool builtWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool builtWithAddressSanitizer = true;
#else
inline constexpr bool builtWithAddressSanitizer = false;
#endif
#else
inline constexpr bool builtWithAddressSanitizer = false;
#endif

// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so a program under it cannot run with its address space bounded.
inline constexpr bool addressSpaceCanBeBounded = !builtWithAddressSanitizer;

} // namespace vantrel::test
