/*
 * Exercises DebugSnapshot on real Qt widgets, from the accessibility text it derives from a window
 * to the picture and text files it leaves in a folder. Each test gets a fresh temporary folder and
 * a ManualExecutor in place of the clock: a capture is only queued when asked for, and the files
 * appear once the test advances the executor past the delay. Tests therefore show a window,
 * request the capture, advance the time, then read the folder. The static text functions serve
 * both as subjects and as the reference the written files are compared with.
 */
#include "support/QtTestApplication.h"

#include "Platform/ManualExecutor.h"
#include "Vantrel/Shell/AccessibleRoles.h"
#include "Vantrel/Shell/DebugSnapshot.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Evaluated as the program's statics initialise, ahead of the tests, because a QWidget cannot be
// built without an application object.
const bool withApplication = test::wantApplication(__FILE__);

namespace fs = std::filesystem;

class DebugSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/vantrel-snapshot-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        AccessibleRoles::install(); // as the application's windows do: a window reads as one
    }
    void TearDown() override { fs::remove_all(root_); }

    // Permission bits only: the mask drops the file type. lstat looks at the entry itself, so a
    // symbolic link would not pass with its target's mode. A path that cannot be read fails the
    // test and yields 0.
    static unsigned mode(const fs::path& path)
    {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }
    // A file that is missing or cannot be opened reads as an empty string, so a comparison with
    // expected text fails instead of throwing.
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A small window: a label, a button with a tooltip, a hidden check box.
    static std::unique_ptr<QWidget> makeWindow()
    {
        // The caller owns the window, and the window owns the layout and the controls added to it,
        // so destroying the window frees them all.
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Sample"));
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new QLabel(QStringLiteral("Say \"hi\"\nthere")));
        auto* button = new QPushButton(QStringLiteral("OK"));
        button->setToolTip(QStringLiteral("Closes it"));
        layout->addWidget(button);
        auto* hidden = new QCheckBox(QStringLiteral("Hidden"));
        layout->addWidget(hidden);
        // Hidden explicitly, so the later show() of the window leaves it hidden; the expected
        // accessibility text has no line for it.
        hidden->hide();
        window->resize(200, 120);
        return window;
    }

    fs::path root_;
    ManualExecutor main_;
};

TEST_F(DebugSnapshotTest, AccessibilityTreeUsesQtRoleNamesAndKeepsTextsUnchanged)
{
    auto window = makeWindow();
    window->show();
    const std::string tree = DebugSnapshot::accessibilityTree(*window);
    // Children are indented by two spaces. Quotes and the line break inside the label stay
    // unescaped, so that one element spreads over two lines of the text.
    EXPECT_EQ(tree, "Window label \"Sample\"\n"
                    "  StaticText label \"Say \"hi\"\nthere\"\n"
                    "  Button label \"OK\" help \"Closes it\"\n");
}

TEST_F(DebugSnapshotTest, FramesAddEachElementsPlaceOnTheScreen)
{
    auto window = makeWindow();
    window->move(40, 30);
    window->show();
    const auto* button = window->findChild<QPushButton*>();
    // Taken after show(), once the layout has given the button its final place and the window has
    // its position. The expected line is built from these measured values, since fonts and style
    // decide them.
    const QPoint corner = button->mapToGlobal(QPoint(0, 0));
    const std::string frames = DebugSnapshot::accessibilityFrames(*window);
    const std::string buttonLine = "  Button label \"OK\" help \"Closes it\" at " + std::to_string(corner.x()) + "," +
                                   std::to_string(corner.y()) + " " + std::to_string(button->width()) + "x" +
                                   std::to_string(button->height()) + "\n";
    EXPECT_NE(frames.find(buttonLine), std::string::npos) << frames;
    // Line for line the accessibility text, each with its place.
    const std::string tree = DebugSnapshot::accessibilityTree(*window);
    // Both texts count 4 line breaks here: one for the window, two for the label with its inner
    // break, one for the button.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), std::count(tree.begin(), tree.end(), '\n'));
    EXPECT_EQ(frames.rfind("Window label \"Sample\" at ", 0), 0u) << frames;
}

TEST_F(DebugSnapshotTest, ShownPopupsAndTooltipsAreCapturedUnderTheirClassName)
{
    DebugSnapshot snapshots(root_, main_);
    // Called before anything is shown: what is captured are the popups that appear from now on,
    // each 0.3 after it appears.
    snapshots.captureShownPopups(0.3);
    // An ordinary window is not one of them.
    auto window = makeWindow();
    window->show();
    QWidget tip(nullptr, Qt::ToolTip);
    tip.resize(50, 20);
    tip.show();
    QMenu menu;
    menu.addAction(QStringLiteral("Delete…"));
    menu.popup(QPoint(10, 10));
    // advance() returns how many jobs ran: one for the tip and one for the menu, none for the
    // ordinary window.
    EXPECT_EQ(main_.advance(0.3), 2u);
    // The tip is a plain QWidget with the Qt::ToolTip window type, yet its files are named ToolTip
    // and not QWidget.
    for (const char* name : {"QMenu-1", "ToolTip-1"}) {
        EXPECT_TRUE(fs::exists(root_ / (std::string(name) + ".png"))) << name;
        EXPECT_TRUE(fs::exists(root_ / (std::string(name) + "-ax.txt"))) << name;
        EXPECT_TRUE(fs::exists(root_ / (std::string(name) + "-frames.txt"))) << name;
    }
    EXPECT_NE(read(root_ / "QMenu-1-frames.txt").find("MenuItem label \"Delete…\" at "), std::string::npos)
        << read(root_ / "QMenu-1-frames.txt");
}

TEST_F(DebugSnapshotTest, NumbersPerBaseNameAndWritesPrivateFiles)
{
    // Neither level exists yet, so the writer has to create both, and both are checked for mode
    // 0700 below.
    const fs::path directory = root_ / "deep" / "er";
    DebugSnapshot snapshots(directory, main_);
    // Asking for a name uses it up. "panel" and "composer" count separately, and after panel-1 and
    // panel-2 the capture below becomes panel-3.
    EXPECT_EQ(snapshots.nextName("panel"), "panel-1");
    EXPECT_EQ(snapshots.nextName("composer"), "composer-1");
    EXPECT_EQ(snapshots.nextName("panel"), "panel-2");

    auto window = makeWindow();
    window->show();
    snapshots.capture(*window, "panel", 1.2);
    // At 1.1 the capture with a delay of 1.2 is still waiting; the further 0.1 makes it due.
    EXPECT_EQ(main_.advance(1.1), 0u);
    EXPECT_EQ(main_.advance(0.1), 1u);
    ASSERT_TRUE(fs::exists(directory / "panel-3.png"));
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(read(directory / "panel-3.png").substr(1, 3), "PNG");
    EXPECT_EQ(read(directory / "panel-3-ax.txt"), DebugSnapshot::accessibilityTree(*window));
    EXPECT_EQ(read(directory / "panel-3-frames.txt"), DebugSnapshot::accessibilityFrames(*window));
    EXPECT_EQ(mode(root_ / "deep"), 0700u);
    EXPECT_EQ(mode(directory), 0700u);
    EXPECT_EQ(mode(directory / "panel-3.png"), 0600u);
    EXPECT_EQ(mode(directory / "panel-3-ax.txt"), 0600u);

    // Text goes under exactly the name given plus ".txt"; no number is added.
    snapshots.writeText("menu text", "menubar-1");
    EXPECT_EQ(read(directory / "menubar-1.txt"), "menu text");
}

// A window that shows only a part of itself (the panel, whose window is
// taller than the panel) is pictured as shown: that part, and only it.
TEST_F(DebugSnapshotTest, AWindowShowingAPartOfItselfIsPicturedAsShown)
{
    DebugSnapshot snapshots(root_, main_);
    auto window = makeWindow();
    window->show();
    // The native window handle exists only after show(). The mask keeps rows 20 to 89 of a window
    // 200 x 120, so the picture must be 200 x 70.
    window->windowHandle()->setMask(QRegion(0, 20, 200, 70));
    snapshots.capture(*window, "panel", 0.1);
    EXPECT_EQ(main_.advance(0.1), 1u);
    const QImage picture(QString::fromStdString((root_ / "panel-1.png").string()));
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(200, 70));
}

TEST_F(DebugSnapshotTest, AWindowClosedOrGoneBeforeTheDelayLeavesNothingAndUsesNoNumber)
{
    DebugSnapshot snapshots(root_, main_);
    auto closed = makeWindow();
    closed->show();
    snapshots.capture(*closed, "panel", 1.0);
    closed->hide();
    auto gone = makeWindow();
    gone->show();
    snapshots.capture(*gone, "panel", 1.0);
    // Destroyed while its capture is still queued, so the job has to notice that the window no
    // longer exists when it becomes due.
    gone.reset();
    main_.advance(2.0);
    EXPECT_TRUE(fs::is_empty(root_));
    // Numbers are given when a picture is taken, not when it is requested, so the two dropped
    // captures leave panel-1 free.
    EXPECT_EQ(snapshots.nextName("panel"), "panel-1");
}

TEST_F(DebugSnapshotTest, ASymbolicLinkAtTheTargetIsReplacedNotFollowed)
{
    const fs::path outside = root_ / "outside.txt";
    std::ofstream(outside) << "keep";
    const fs::path directory = root_ / "shots";
    fs::create_directory(directory);
    fs::create_symlink(outside, directory / "note.txt");
    DebugSnapshot snapshots(directory, main_);
    snapshots.writeText("new", "note");
    // Writing through the link would have changed this file; instead the link itself gives way to
    // a regular file.
    EXPECT_EQ(read(outside), "keep");
    EXPECT_FALSE(fs::is_symlink(directory / "note.txt"));
    EXPECT_EQ(read(directory / "note.txt"), "new");
}

TEST_F(DebugSnapshotTest, WithoutADirectoryNothingIsWrittenOrScheduled)
{
    DebugSnapshot snapshots(std::nullopt, main_);
    auto window = makeWindow();
    window->show();
    snapshots.capture(*window, "panel", 0.5);
    // The capture is dropped at the request, without queuing a job that would later find nowhere
    // to write.
    EXPECT_EQ(main_.pendingCount(), 0u);
    snapshots.writeText("x", "x");
    EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(DebugSnapshotTest, DirectoryNeedsADebugRunAndANonEmptyVariable)
{
    struct Row {
        const char* debug;
        const char* directory;
        bool expected;
    };
    // A null entry leaves the variable unset, while "" sets it to an empty value; both count as no
    // directory. Only "1" turns the debug run on here: "true" does not.
    for (const Row& row : {Row{"1", "/tmp/x", true}, Row{nullptr, "/tmp/x", false}, Row{"true", "/tmp/x", false},
                           Row{"1", "", false}, Row{"1", nullptr, false}}) {
        row.debug ? ::setenv("VANTREL_DEBUG", row.debug, 1) : ::unsetenv("VANTREL_DEBUG");
        row.directory ? ::setenv("VANTREL_SNAPSHOT_DIR", row.directory, 1) : ::unsetenv("VANTREL_SNAPSHOT_DIR");
        EXPECT_EQ(DebugSnapshot::directoryFromEnvironment().has_value(), row.expected)
            << (row.debug ? row.debug : "unset") << " " << (row.directory ? row.directory : "unset");
    }
    ::unsetenv("VANTREL_DEBUG");
    ::unsetenv("VANTREL_SNAPSHOT_DIR");
}

TEST_F(DebugSnapshotTest, SavePictureReportsAnUnwritableDirectory)
{
    std::ofstream(root_ / "file") << "x";
    auto window = makeWindow();
    // A regular file stands where the folder should be, so the write fails whatever permissions
    // the user running the test has. The result holds a message on failure, and it must mention
    // the path.
    const auto failed = DebugSnapshot::savePicture(*window, root_ / "file" / "shot.png");
    ASSERT_TRUE(failed.has_value());
    EXPECT_NE(failed->find("file"), std::string::npos);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
