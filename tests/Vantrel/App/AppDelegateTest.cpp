#include "support/QtTestApplication.h"
#include "support/StderrCapture.h"

#include "EventService/Store/InMemoryEventStore.h"
#include "Platform/Log.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Settings/AppSettings.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace vantrel {
namespace {

using test::processEventsUntil;

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("VANTREL_SAMPLE");
        ::unsetenv("VANTREL_DEBUG");
        AppSettings::registerDefaults(settings_);
        settings_.setBool(AppSettings::hasSeenWelcome, true);
        // No network in tests: a feed address that never starts a check.
        settings_.setString(UpdateController::feedKey, "http://127.0.0.1:9/none");
        Log::setEnabled(true);
    }
    void TearDown() override { Log::setEnabled(false); }

    std::unique_ptr<AppDelegate> make(LaunchOptions options = {})
    {
        AppDelegate::Environment environment{
            settings_, "/nonexistent", [] {
                return std::make_shared<InMemoryEventStore>(
                    PlatformCalendar::current(), EventSnapshot::AccessState::fullAccess,
                    EventSnapshot::AccessState::fullAccess, std::vector<CalendarInfo>{});
            }};
        return std::make_unique<AppDelegate>(options, environment);
    }

    MemorySettingsStore settings_;
};

TEST_F(AppDelegateTest, UrlCommandsBeforeLaunchRunAfterItInArrivalOrder)
{
    settings_.setBool(AppSettings::allowURLCommands, true);
    auto delegate = make();
    test::StderrCapture capture;
    delegate->openUrls({"vantrel://date/2025-03-14"});
    delegate->openUrls({"vantrel://nope", "vantrel://date/2025-03-15"});
    EXPECT_EQ(capture.text().find("url "), std::string::npos) << "nothing runs before launch";
    delegate->finishLaunching();
    const std::string text = capture.text();
    const auto first = text.find("url date 2025-03-14 selected 2025-03-14");
    const auto second = text.find("url vantrel://nope: unknown command");
    const auto third = text.find("url date 2025-03-15 selected 2025-03-15");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(third, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(AppDelegateTest, WithoutTheSettingUrlCommandsAreIgnoredWithOneLine)
{
    auto delegate = make();
    delegate->finishLaunching();
    test::StderrCapture capture;
    delegate->openUrls({"vantrel://show", "vantrel://date/2025-03-14"});
    EXPECT_EQ(capture.text(), "url ignored: allowURLCommands is off\n");
}

TEST_F(AppDelegateTest, LaunchSaysShellOnlyAndNamesTheAccessState)
{
    test::StderrCapture capture;
    auto delegate = make();
    delegate->finishLaunching();
    EXPECT_TRUE(
        processEventsUntil([&] { return capture.text().find("started; calendar access ") != std::string::npos; }));
    const std::string text = capture.text();
    EXPECT_NE(text.find("shell only: no menu-bar item or panel in this build\n"), std::string::npos);
    EXPECT_NE(text.find("started; calendar access granted\n"), std::string::npos) << text;
    EXPECT_NE(text.find("updater did not start: feed address http://127.0.0.1:9/none is not https\n"),
              std::string::npos);
}

TEST_F(AppDelegateTest, TheWelcomeOpensPointFourSecondsAfterAFirstLaunchButNotWithShow)
{
    settings_.setBool(AppSettings::hasSeenWelcome, false);
    {
        LaunchOptions show;
        show.showPanelOnLaunch = true;
        auto delegate = make(show);
        delegate->finishLaunching();
        EXPECT_FALSE(delegate->welcome().isShown());
        EXPECT_EQ(settings_.boolValue(AppSettings::hasSeenWelcome), false);
    }
    auto delegate = make();
    delegate->finishLaunching();
    EXPECT_FALSE(delegate->welcome().isShown());
    EXPECT_TRUE(processEventsUntil([&] { return delegate->welcome().isShown(); }));
    EXPECT_EQ(settings_.boolValue(AppSettings::hasSeenWelcome), true);
}

} // namespace
} // namespace vantrel
