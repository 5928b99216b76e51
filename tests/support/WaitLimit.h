#pragma once
// How long a test waits for the work under test before it fails. A healthy
// test needs a small part of it even on a slow machine (the sanitizers, a
// dozen copies of a test program on two busy cores); a fault fails within
// it, saying what it waited for, instead of reading as a hang.

#include <chrono>

namespace vantrel::test {

inline constexpr std::chrono::seconds waitLimit{30};

} // namespace vantrel::test
