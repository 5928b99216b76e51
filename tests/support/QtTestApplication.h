#pragma once

// Gives a Qt test file its application object: include this header and call
// wantApplication(__FILE__) once in the file (see below), and a QApplication
// exists while its tests run, on the main thread. Header-only, so test folders
// without Qt do not link it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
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

// The application object of the test files that include this header: the
// test files of one area share a program, so the object is made for the tests
// of those files only, before the first of their suites and destroyed after
// the program's last test or before a suite of another file (which may make
// an application of its own). A file that asks for
// TestApplicationKind::core gets a QCoreApplication instead of a QApplication.
namespace vantrel::test {

enum class TestApplicationKind { core, widgets };

class TestApplicationListener final : public ::testing::EmptyTestEventListener {
public:
    // The test files (as the compiler was given them) that asked for an
    // application, and which kind.
    static std::map<std::string, TestApplicationKind>& files()
    {
        static std::map<std::string, TestApplicationKind> wanted;
        return wanted;
    }

    static bool want(const char* file, TestApplicationKind kind)
    {
        // The listener is added once per program, whichever file comes first.
        static const bool added =
            (::testing::UnitTest::GetInstance()->listeners().Append(new TestApplicationListener), true);
        files()[file] = kind;
        return added;
    }

    void OnTestSuiteStart(const ::testing::TestSuite& suite) override
    {
        const auto found = suite.total_test_count() > 0 ? files().find(suite.GetTestInfo(0)->file()) : files().end();
        if (found == files().end()) {
            release();
            return;
        }
        if (application_ && kind_ == found->second)
            return;
        release();
        if (QCoreApplication::instance())
            return; // a test's own
        kind_ = found->second;
        if (kind_ == TestApplicationKind::core)
            application_ = std::make_unique<QCoreApplication>(argc_, argv_);
        else
            application_ = std::make_unique<QApplication>(argc_, argv_);
    }

    // What a test drew stays in the process-wide pixmap cache (the style
    // caches what it paints there), whose flush timer wakes the main loop
    // 30 s later: the next test would find a timer it did not start.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QPixmapCache::clear();
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override { release(); }

private:
    void release()
    {
        if (!application_)
            return;
        // Windows closed with deleteLater() go before the application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        application_.reset();
    }

    int argc_ = 1;
    char name_[16] = "vantrel-test";
    char* argv_[2] = {name_, nullptr};
    TestApplicationKind kind_ = TestApplicationKind::widgets;
    std::unique_ptr<QCoreApplication> application_;
};

} // namespace vantrel::test

namespace vantrel::test {

// Gives the tests of the calling file an application object; called once from
// each such file, at namespace scope:
//     const bool withApplication = test::wantApplication(__FILE__);
// (A header cannot name its includer: files compile in batches, so the
// header's own code runs once per batch, not once per file.)
inline bool wantApplication(const char* file, TestApplicationKind kind = TestApplicationKind::widgets)
{
    return TestApplicationListener::want(file, kind);
}

} // namespace vantrel::test
