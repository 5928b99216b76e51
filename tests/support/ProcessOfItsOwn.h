#pragma once

// Runs a test's body in a process that no earlier test of its program has
// touched: the program started again for the running test alone (a death
// test's "threadsafe" style). For tests whose subject keeps state once per
// process that an earlier test may have left behind, such as GLib's one
// connection to the session bus (made in the context of whoever asked first,
// and kept to the bus of that time) or Qt's font cache of the main thread.
//
// There the fixture is set up again, `body` runs, then `cleanUp` (what the
// fixture's tear-down would end: a private bus, services, temporary folders),
// and the process exits without running destructors. Its failures fail the
// test here; what it printed (failures included) is printed here too. Test
// events reach no listener there, so no application object is made for the
// test: a body that needs one makes its own.

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include <unistd.h>

namespace vantrel::test {

inline void inAProcessOfItsOwn(const std::function<void()>& body, const std::function<void()>& cleanUp = {})
{
    const auto run = [&] {
        // Everything it prints reaches the test here.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        ::testing::TestPartResultArray results;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
            body();
            if (cleanUp)
                cleanUp();
        }
        bool failed = false;
        for (int i = 0; i < results.size(); ++i) {
            const ::testing::TestPartResult& result = results.GetTestPartResult(i);
            failed = failed || result.failed();
            std::cout << result << std::endl;
        }
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(failed ? 1 : 0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), ::testing::Truly([](const std::string& printed) {
                    std::cout << printed << std::flush;
                    return true;
                }));
}

} // namespace vantrel::test
