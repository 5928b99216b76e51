#pragma once

// Gives a Qt test file its application object: include this header and call
// wantApplication(__FILE__) once in the file (see below), and a QApplication
// exists while its tests run, on the main thread. Header-only, so test folders
// without Qt do not link it.

#include "Vantrel/Shell/ProcessLocale.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <source_location>
#include <string>
#include <string_view>

namespace vantrel::test {

// Runs the event loop until the condition holds, at most `limit`. The result
// converts to bool; when the time ran out it says what was awaited (the
// words given, and the caller's file and line) for the assertion to show:
//     ASSERT_TRUE(processEventsUntil([&] { return window.isVisible(); }, "the window shown"));
// Nothing here sleeps: the loop waits for the work under test, and looks at
// the condition again at least every 100 ms for what no event of this
// process announces (another process ending, a file written).
inline ::testing::AssertionResult processEventsUntil(const std::function<bool()>& condition,
                                                     std::string_view awaited = {},
                                                     std::chrono::milliseconds limit = waitLimit,
                                                     std::source_location where = std::source_location::current())
{
    const QDeadlineTimer deadline(limit);
    QTimer look; // wakes the wait when nothing else does, and at the deadline
    look.start(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, 100)));
    while (!condition()) {
        if (deadline.hasExpired()) {
            const std::string_view file = where.file_name();
            return ::testing::AssertionFailure()
                   << "waited " << static_cast<double>(limit.count()) / 1000 << " s in vain for "
                   << (awaited.empty() ? std::string_view("the condition") : awaited) << " ("
                   << file.substr(file.rfind('/') + 1) << ":" << where.line() << ")";
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return ::testing::AssertionSuccess();
}

} // namespace vantrel::test

// The application object of the test files that include this header: a
// QApplication. A program has one for the whole of its run: it is made before
// the first suite of a file that asked for one and destroyed after the
// program's last test. (An application destroyed and made again in one
// process leaves Qt's state of the first behind: the main thread's font
// cache, freed with the first application, kept a live trim timer that fired
// into freed memory in the next one. The product makes one application per
// process; so do the tests.)
namespace vantrel::test {

class TestApplicationListener final : public ::testing::EmptyTestEventListener {
public:
    // The test files (as the compiler was given them) that asked for an
    // application.
    static std::set<std::string>& files()
    {
        static std::set<std::string> wanted;
        return wanted;
    }

    static bool want(const char* file)
    {
        files().insert(file);
        return listener() != nullptr;
    }

    void OnTestSuiteStart(const ::testing::TestSuite& suite) override
    {
        if (QCoreApplication::instance())
            return;
        for (int t = 0; t < suite.total_test_count(); ++t) {
            if (files().count(suite.GetTestInfo(t)->file())) {
                application_ = std::make_unique<QApplication>(argc_, argv_);
                // As the application's program does after making its own.
                keepMachineNumbersInTheCLocale();
                return;
            }
        }
    }

    // What a test left queued is delivered before the next test starts (the
    // window system's events of its windows, which come on a later turn of
    // the loop, and windows closed with deleteLater()): delivered during the
    // next test, they closed the popup that test had just opened. And what a test drew stays in the
    // process-wide pixmap cache (the style caches what it paints there),
    // whose flush timer wakes the main loop 30 s later: the next test would
    // find a timer it did not start.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (!QCoreApplication::instance())
            return;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QPixmapCache::clear();
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        if (!application_)
            return;
        // Windows closed with deleteLater() go before the application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        application_.reset();
    }

private:
    // The listener is added to the program once, by whichever file asks
    // first; the program's listener list owns it.
    static TestApplicationListener* listener()
    {
        static TestApplicationListener* const added = [] {
            auto owned = std::make_unique<TestApplicationListener>();
            TestApplicationListener* const kept = owned.get();
            ::testing::UnitTest::GetInstance()->listeners().Append(owned.release());
            return kept;
        }();
        return added;
    }

    int argc_ = 1;
    char name_[16] = "vantrel-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> application_;
};

} // namespace vantrel::test

namespace vantrel::test {

// Gives the tests of the calling file an application object; called once from
// each such file, at namespace scope:
//     const bool withApplication = test::wantApplication(__FILE__);
// (A header cannot name its includer: files compile in batches, so the
// header's own code runs once per batch, not once per file.)
inline bool wantApplication(const char* file)
{
    return TestApplicationListener::want(file);
}

} // namespace vantrel::test
