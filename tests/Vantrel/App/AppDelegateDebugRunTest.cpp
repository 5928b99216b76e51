#include "support/QtTestApplication.h"
#include "support/StandInSystemStore.h"

#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Integration/DebugTyping.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/UpdateController.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

// A debug run for the test's duration; the variables go again after it, so
// the program's other tests run as they would alone.
class AppDelegateDebugRunTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("VANTREL_DEBUG", "1", 1); }
    void TearDown() override
    {
        ::unsetenv("VANTREL_DEBUG");
        ::unsetenv("VANTREL_TYPE");
    }
};

// Scripted typing sends its keys to the active window; when none of ours is
// active it makes the panel key again, so it must know the panel.
TEST_F(AppDelegateDebugRunTest, ScriptedTypingKnowsThePanelWindow)
{
    ASSERT_TRUE(AppDelegate::isDebugRun());
    ::setenv("VANTREL_TYPE", "abc", 1);
    ::unsetenv("VANTREL_SAMPLE");
    MemorySettingsStore settings;
    AppSettings::registerDefaults(settings);
    settings.setBool(AppSettings::hasSeenWelcome, true);
    settings.setString(UpdateController::feedKey, "http://127.0.0.1:9/none");
    AppDelegate delegate(
        LaunchOptions{},
        AppDelegate::Environment{
            settings, "/nonexistent", testsupport::standInSystemStore(), {}, testsupport::standInCalendarApp()});
    delegate.finishLaunching();
    ::unsetenv("VANTREL_TYPE");
    ASSERT_NE(delegate.panel(), nullptr);
    DebugTyping* typing = delegate.debugTyping();
    ASSERT_NE(typing, nullptr);
    ASSERT_TRUE(typing->panelWindow);
    EXPECT_EQ(typing->panelWindow(), &delegate.panel()->panel());
    delegate.willTerminate();
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
