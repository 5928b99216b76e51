// The settings window on a laptop screen: Qt's offscreen platform is given
// one 1366 x 768 screen and windows with frames (this program's own
// platform options, set before the application object is made). The window
// must stay inside the available area on every tab and keep its top-left
// corner when the tab changes; pages taller than the room scroll.

#include "support/ManualAnimationClock.h"
#include "support/QtTestApplication.h"
#include "support/SettingsTestSupport.h"

#include "Vantrel/Settings/SettingsWindowController.h"
#include "Vantrel/Shell/LaunchAtLogin.h"
#include "Vantrel/Shell/UpdateController.h"

#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

// Runs before main(), so before the application object exists; the file
// goes when the program ends.
struct LaptopScreenFile {
    std::string path = QDir::tempPath().toStdString() + "/vantrel-settings-screen-" +
                       std::to_string(static_cast<long>(::getpid())) + ".json";
    LaptopScreenFile()
    {
        std::ofstream(path) << R"({"windowFrameMargins": true,
        "screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96}]})";
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
    }
    ~LaptopScreenFile() { std::remove(path.c_str()); }
    LaptopScreenFile(const LaptopScreenFile&) = delete;
    LaptopScreenFile& operator=(const LaptopScreenFile&) = delete;
};
const LaptopScreenFile laptopScreenFile;

class SettingsWindowScreenTest : public ::testing::Test {
protected:
    test::ManualAnimationClock animations;
    QTemporaryDir dir;
    MemorySettingsStore store;
    MemorySettingsStore sample;
    ManualExecutor main;
    ThemeController theme{store, nullptr};
    UpdateController updates{store, main, *AppVersion::parse("0.1.0")};
    LaunchAtLogin login{std::filesystem::path(dir.path().toStdString()) / "autostart", "/usr/bin/vantrel"};
    std::unique_ptr<SettingsWindowController> controller;

    void SetUp() override
    {
        AppSettings::registerDefaults(store);
        // Sample calendars with reminders on: the tallest Calendars page.
        sample.setBool("calendars.showReminders", true);
        controller = std::make_unique<SettingsWindowController>(
            SettingsWindowController::Dependencies{.theme = theme,
                                                   .updates = updates,
                                                   .defaults = store,
                                                   .main = main,
                                                   .launchAtLogin = login,
                                                   .now = [] { return instantFromMilliseconds(1'738'315'000'000); },
                                                   .sampleMode = SampleMode::full,
                                                   .sampleDefaults = &sample});
    }
    void TearDown() override { controller.reset(); }

    SettingsWindow& window() const { return controller->window(); }

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Lets a resize run to its end and the platform report the frame after
    // a show or a move.
    void settle()
    {
        animations.advance(2000);
        QCoreApplication::processEvents();
    }
};

TEST_F(SettingsWindowScreenTest, TheScreenIsTheLaptopOne)
{
    EXPECT_EQ(available(), QRect(0, 0, 1366, 768));
    controller->show(SettingsTab::general);
    settle();
    EXPECT_GT(window().frameGeometry().height(), window().geometry().height()) << "windows have frames";
}

TEST_F(SettingsWindowScreenTest, EveryTabFitsAndTheWindowKeepsItsTopLeft)
{
    controller->show(SettingsTab::general);
    settle();
    const QPoint topLeft = window().frameGeometry().topLeft();
    const SettingsTab order[] = {SettingsTab::calendars, SettingsTab::appearance, SettingsTab::menuBar,
                                 SettingsTab::general,   SettingsTab::menuBar,    SettingsTab::calendars,
                                 SettingsTab::general};
    for (const SettingsTab tab : order) {
        SCOPED_TRACE(std::string(title(tab)));
        controller->show(tab);
        settle();
        const QRect frame = window().frameGeometry();
        EXPECT_TRUE(available().contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame.topLeft(), topLeft);
        // A page taller than the room scrolls inside the window.
        const QScrollArea& area = *window().scrollArea(tab);
        const int pageHeight = area.widget()->sizeHint().height();
        if (pageHeight > area.height())
            EXPECT_GT(area.verticalScrollBar()->maximum(), 0);
        else
            EXPECT_EQ(area.height(), pageHeight);
    }
    // With reminders on, the Calendars page is taller than a laptop screen.
    EXPECT_GT(window().page(SettingsTab::calendars)->sizeHint().height(), available().height());
}

TEST_F(SettingsWindowScreenTest, AWindowMovedLowIsMovedUpOnlyAsFarAsItMust)
{
    controller->show(SettingsTab::general);
    settle();
    window().move(200, available().bottom() - window().frameGeometry().height() - 10);
    settle();
    const QPoint low = window().frameGeometry().topLeft();
    controller->show(SettingsTab::calendars);
    settle();
    const QRect frame = window().frameGeometry();
    EXPECT_TRUE(available().contains(frame));
    EXPECT_EQ(frame.x(), low.x());
    EXPECT_EQ(frame.bottom(), available().bottom()) << "moved up as far as needed, no further";

    // Back to the short page: it shrinks from the bottom, its top stays.
    controller->show(SettingsTab::general);
    settle();
    EXPECT_EQ(window().frameGeometry().topLeft(), frame.topLeft());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
