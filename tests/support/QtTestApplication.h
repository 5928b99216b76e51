#pragma once

// Gives a Qt test executable its application object: include this header in
// the test file (once) and a QApplication exists while the tests run, made
// before the first test and destroyed after the last, on the main thread.
// Header-only, so test folders without Qt do not link it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

namespace vantrel::test {

template <typename Application>
class QtApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<Application>(argc_, argv_); }
    void TearDown() override
    {
        // Windows closed with deleteLater() go before the application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        application_.reset();
    }

private:
    int argc_ = 1;
    char name_[16] = "vantrel-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<Application> application_;
};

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

// The executable's application object (a QApplication unless the file
// defines VANTREL_TEST_CORE_APPLICATION before including this header).
#ifdef VANTREL_TEST_CORE_APPLICATION
#include <QCoreApplication>
inline const bool vantrelQtEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new vantrel::test::QtApplicationEnvironment<QCoreApplication>), true);
#else
inline const bool vantrelQtEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new vantrel::test::QtApplicationEnvironment<QApplication>), true);
#endif
