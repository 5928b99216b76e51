#pragma once

// Gives a Qt test file its application object: include this header and call
// wantApplication(__FILE__) once in the file (see below), and a QApplication
// exists while its tests run, on the main thread. Header-only, so test folders
// without Qt do not link it.

#include "Vantrel/Shell/ProcessLocale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace vantrel::test {

// Runs the event loop until the condition holds or `maxTurns` turns of the
// loop passed without it (each turn waits for at least one event or timer,
// at most `turnLimitMs`). Returns the condition's last value. Nothing here
// sleeps: the loop wakes for the work under test.
inline bool processEventsUntil(const std::function<bool()>& condition, int maxTurns = 1000, int turnLimitMs = 1000)
{
    for (int turn = 0; turn < maxTurns && !condition(); ++turn) {
        QTimer limit; // wakes the wait when nothing else does
        limit.setSingleShot(true);
        limit.start(turnLimitMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return condition();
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
