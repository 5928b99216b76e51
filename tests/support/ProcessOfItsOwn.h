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
// and the process exits without running destructors. A failure in `body`
// fails the test here, with that process's messages. Test events reach no
// listener there, so no application object is made for the test: a body that
// needs one makes its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>

#include <unistd.h>

namespace vantrel::test {

inline void inAProcessOfItsOwn(const std::function<void()>& body, const std::function<void()>& cleanUp = {})
{
    const auto run = [&] {
        // Its messages go where the test reads them.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        body();
        const bool failed = ::testing::Test::HasFailure();
        if (cleanUp)
            cleanUp();
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(failed ? 1 : 0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

} // namespace vantrel::test
