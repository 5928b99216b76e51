#include "support/QtTestApplication.h"
#include "support/StandInSystemStore.h"
#include "support/StderrCapture.h"

#include "Platform/Log.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Settings/SettingsWindowController.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QTemporaryDir>

#include <regex>

#include <gtest/gtest.h>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

class AppDelegateSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        ::unsetenv("VANTREL_DEBUG");
        ::setenv("XDG_CONFIG_HOME", directory.path().toUtf8().constData(), 1);
        AppSettings::registerDefaults(settings);
        settings.setBool(AppSettings::hasSeenWelcome, true);
        // With this off, openUrls logs that the URL was ignored and no settings window would open.
        settings.setBool(AppSettings::allowURLCommands, true);
        settings.setString(UpdateController::feedKey, "http://127.0.0.1:9/none"); // never checks
        Log::setEnabled(true);
        ::setenv("VANTREL_SAMPLE", "full", 1);
        // The sample mode is taken from the environment during construction, so the variable is
        // set just around it and does not leak into later tests.
        delegate =
            std::make_unique<AppDelegate>(LaunchOptions{}, AppDelegate::Environment{settings,
                                                                                    directory.path().toStdString(),
                                                                                    testsupport::standInSystemStore(),
                                                                                    {},
                                                                                    testsupport::standInCalendarApp()});
        ::unsetenv("VANTREL_SAMPLE");
        // URLs that arrive before launch wait for it, so launching here lets each openUrls call in
        // the test act at once.
        delegate->finishLaunching();
    }
    void TearDown() override
    {
        delegate->willTerminate();
        delegate.reset();
        Log::setEnabled(false);
    }

    QTemporaryDir directory;
    MemorySettingsStore settings;
    // Declared last, so it would be destroyed before the settings and the directory it was given,
    // even without the reset in TearDown.
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateSettingsTest, SettingsUrlsOpenTheirTabInOneWindow)
{
    // Launching alone does not create the window; the first settings URL does.
    EXPECT_EQ(delegate->settingsWindow(), nullptr);
    test::StderrCapture capture;
    delegate->openUrls({"vantrel://settings/general"});
    SettingsWindowController* controller = delegate->settingsWindow();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->window().isVisible());
    EXPECT_EQ(controller->window().selected(), SettingsTab::general);
    // The debug log's one form of a rectangle: "(x, y, width, height)".
    EXPECT_TRUE(std::regex_search(capture.text(),
                                  std::regex(R"(settings shown on General at \((-?\d+\.\d+, ){3}\d+\.\d+\)\n)")))
        << capture.text();
    // The pattern above checks only the form, such as "(10.0, 20.0, 640.0, 480.0)"; this checks
    // that the numbers are the window's actual frame.
    EXPECT_NE(capture.text().find("settings shown on General at " +
                                  Log::text(WindowPlacer::toRect(controller->window().frameGeometry())) + "\n"),
              std::string::npos)
        << capture.text();

    delegate->openUrls({"vantrel://settings/menu-bar"});
    EXPECT_EQ(delegate->settingsWindow(), controller);
    EXPECT_EQ(controller->window().selected(), SettingsTab::menuBar);

    // The tab is called Tray, and so its name opens it too.
    delegate->openUrls({"vantrel://settings/general", "vantrel://settings/tray"});
    // Going through General first proves that the tray URL made the switch, since menuBar was
    // already selected before this call.
    EXPECT_EQ(controller->window().selected(), SettingsTab::menuBar);
    // This has to come before the colours request, which logs this very phrase.
    EXPECT_EQ(capture.text().find("unknown settings tab"), std::string::npos) << capture.text();

    // Neither the host's nor the tab's letter case matters.
    delegate->openUrls({"vantrel://SETTINGS/Appearance"});
    EXPECT_EQ(controller->window().selected(), SettingsTab::appearance);

    // An unknown tab is logged and the window stays on its tab.
    delegate->openUrls({"vantrel://settings/colours"});
    EXPECT_EQ(controller->window().selected(), SettingsTab::appearance);
    EXPECT_NE(capture.text().find("url vantrel://settings/colours: unknown settings tab"), std::string::npos);

    // Closing only hides it; the next request shows the same window.
    controller->window().close();
    EXPECT_FALSE(controller->window().isVisible());
    delegate->openUrls({"vantrel://settings"});
    EXPECT_EQ(delegate->settingsWindow(), controller);
    EXPECT_TRUE(controller->window().isVisible());
    // A URL without a tab keeps the last selection, even across a close.
    EXPECT_EQ(controller->window().selected(), SettingsTab::appearance);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
