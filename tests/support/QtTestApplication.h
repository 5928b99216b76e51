#pragma once
// One QApplication for a widget test program, made before the first test and
// destroyed after the last (never during static destruction, which Qt does
// not survive). Include it in a widget test file; nothing else to call.

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::testsupport {

class QtApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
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
    std::unique_ptr<QApplication> application_;
};

// gtest owns the environment.
inline ::testing::Environment* const qtApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace vantrel::testsupport
