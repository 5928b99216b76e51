#include "support/DrawnContrast.h"
#include "support/QtTestApplication.h"
#include "support/ReturnKeySpy.h"
#include "support/SessionBusEnvironment.h"
#include "support/StderrCapture.h"

#include "Platform/Log.h"
#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/SystemAccessibility.h"
#include "Vantrel/App/ToastController.h"
#include "Vantrel/App/WelcomeController.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/DebugSnapshot.h"
#include "Vantrel/Shell/DesktopSettings.h"
#include "Vantrel/Shell/LaunchAtLogin.h"
#include "Vantrel/Shell/ThemeController.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

namespace fs = std::filesystem;
using AccessState = EventSnapshot::AccessState;
using State = CalendarAccess::State;

// Answers on the main queue, as the event service does.
class FixedAccessSource final : public CalendarAccessSource {
public:
    explicit FixedAccessSource(Executor& main) : main_(main) {}

    void authorization(std::function<void(EventSnapshot::Authorization)> done) override
    {
        ++reads;
        main_.post([done, answer = EventSnapshot::Authorization{events, AccessState::fullAccess}] { done(answer); });
    }
    void requestEventsAccess(std::function<void(bool)> done) override
    {
        ++requests;
        events = answer;
        main_.post([done, granted = answer == AccessState::fullAccess] { done(granted); });
    }
    AccessState events = AccessState::notDetermined;
    AccessState answer = AccessState::fullAccess;
    int reads = 0;
    int requests = 0;

private:
    Executor& main_;
};

class WelcomeControllerTest : public ::testing::Test {
protected:
    static fs::path temporaryDirectory()
    {
        char pattern[] = "/tmp/vantrel-welcome-XXXXXX";
        return ::mkdtemp(pattern) != nullptr ? fs::path(pattern) : fs::path();
    }
    void SetUp() override
    {
        ASSERT_FALSE(root_.empty());
        AppSettings::registerDefaults(settings_);
        desktop_.set({.animations = false});
    }
    void TearDown() override { fs::remove_all(root_); }

    std::unique_ptr<WelcomeController> make(AccessState events)
    {
        source_.events = events;
        access_ = std::make_unique<CalendarAccess>(source_);
        main_.runUntilIdle();
        return std::make_unique<WelcomeController>(*access_, settings_, login_, accessibility_, nullptr);
    }
    void settle()
    {
        main_.runUntilIdle();
        QCoreApplication::sendPostedEvents();
    }

    fs::path root_ = temporaryDirectory(); // before login_, which keeps its entry there
    ManualExecutor main_;
    FixedAccessSource source_{main_};
    std::unique_ptr<CalendarAccess> access_;
    MemorySettingsStore settings_;
    DesktopSettings desktop_{false};
    SystemAccessibility accessibility_{&desktop_};
    LaunchAtLogin login_{root_ / "autostart", "/opt/Vantrel Apps/bin/vantrel"};
};

TEST_F(WelcomeControllerTest, NotAskedShowsAllowTheNoteTheSwitchAndNotNow)
{
    auto welcome = make(AccessState::notDetermined);
    welcome->show();
    settle();
    WelcomeView* panel = welcome->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->primaryButton()->text(), "Allow calendar access");
    EXPECT_TRUE(panel->note()->isVisible());
    EXPECT_TRUE(panel->note()->text().contains("Vantrel needs full access"));
    EXPECT_TRUE(panel->loginSwitch()->isVisible());
    EXPECT_TRUE(panel->notNowButton()->isVisible());
    EXPECT_FALSE(panel->grantedLabel()->isVisible());
    EXPECT_EQ(panel->width(), 440);
    EXPECT_EQ(settings_.boolValue(AppSettings::hasSeenWelcome), true);

    // Return asks for access; the section then follows the answer.
    QTest::keyClick(panel, Qt::Key_Return);
    settle();
    EXPECT_EQ(source_.requests, 1);
    EXPECT_EQ(access_->state(), State::granted);
    EXPECT_EQ(panel->primaryButton()->text(), "Get started");
    EXPECT_FALSE(panel->notNowButton()->isVisible());
    EXPECT_TRUE(panel->grantedLabel()->isVisible());
}

// The line that says the panel is shown names the access state read from the
// calendar service, not the starting value before the first reading arrives.
TEST_F(WelcomeControllerTest, TheShownLineWaitsForTheFirstReadingOfTheAccessState)
{
    source_.events = AccessState::fullAccess;
    access_ = std::make_unique<CalendarAccess>(source_); // its reading is still on the way
    WelcomeController welcome(*access_, settings_, login_, accessibility_, nullptr);
    Log::setEnabled(true);
    test::StderrCapture capture;
    welcome.show();
    const Rect shown = WindowPlacer::toRect(welcome.panel()->frameGeometry());
    EXPECT_EQ(capture.text().find("calendar access"), std::string::npos) << capture.text();
    settle();
    Log::setEnabled(false);
    EXPECT_TRUE(std::regex_search(
        capture.text(), std::regex(R"(welcome shown at \((-?\d+\.\d+, ){3}\d+\.\d+\); calendar access granted\n)")))
        << capture.text();
    // The reading resized the panel (granted has no note): the line gives the
    // frame it has after that, not the one it was first shown with.
    const Rect placed = WindowPlacer::toRect(welcome.panel()->frameGeometry());
    EXPECT_NE(placed.height, shown.height);
    EXPECT_NE(capture.text().find("welcome shown at " + Log::text(placed) + ";"), std::string::npos) << capture.text();
    EXPECT_EQ(capture.text().find("notAsked"), std::string::npos) << capture.text();
}

TEST_F(WelcomeControllerTest, EscapePressesNotNow)
{
    auto welcome = make(AccessState::notDetermined);
    welcome->show();
    settle();
    QTest::keyClick(welcome->panel(), Qt::Key_Escape);
    EXPECT_FALSE(welcome->isShown());
}

TEST_F(WelcomeControllerTest, GrantedShowsGetStartedAndEscapeCloses)
{
    auto welcome = make(AccessState::fullAccess);
    welcome->show();
    settle();
    WelcomeView* panel = welcome->panel();
    EXPECT_EQ(panel->primaryButton()->text(), "Get started");
    EXPECT_EQ(panel->grantedLabel()->text(), "Calendar access allowed");
    EXPECT_TRUE(panel->grantedLabel()->isVisible());
    EXPECT_FALSE(panel->notNowButton()->isVisible());
    EXPECT_FALSE(panel->note()->isVisible());
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(welcome->isShown());
}

TEST_F(WelcomeControllerTest, ThePanelStaysInTheMiddleOfTheScreen)
{
    auto welcome = make(AccessState::notDetermined);
    welcome->show();
    settle();
    WelcomeView* panel = welcome->panel();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->geometry().center(), area.center());

    // A window manager (or a stale position after it reparented the window)
    // puts it at the corner: it goes back.
    panel->move(0, 0);
    settle();
    EXPECT_EQ(panel->geometry(), panel->centredGeometry());
    EXPECT_EQ(panel->geometry().center(), area.center());

    // A new height for the granted section keeps it centred.
    const int asking = panel->height();
    QTest::keyClick(panel, Qt::Key_Return);
    settle();
    ASSERT_EQ(access_->state(), State::granted);
    EXPECT_NE(panel->height(), asking);
    EXPECT_EQ(panel->geometry(), panel->centredGeometry());
    EXPECT_EQ(panel->geometry().center(), area.center());
}

// Every height the shown panel takes on the way, from the resize events it
// gets.
class HeightsTaken final : public QObject {
public:
    explicit HeightsTaken(QWidget& widget) { widget.installEventFilter(this); }
    std::vector<int> heights;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            heights.push_back(static_cast<QResizeEvent*>(event)->size().height());
        return false;
    }
};

// A shown panel goes straight to the height its content needs, never through
// a passing one (a shorter panel for a moment, which the window system may
// also report after the final height was asked for); a reading that changes
// nothing leaves it as it stands.
TEST_F(WelcomeControllerTest, TheShownPanelTakesItsNewHeightInOneStep)
{
    struct Row {
        const char* what;
        AccessState events;
        std::function<void(WelcomeController&, WelcomeView&)> change;
        bool resized;
    };
    const Row rows[] = {
        {"a reading of the same state", AccessState::fullAccess,
         [this](WelcomeController&, WelcomeView&) { access_->refresh(); }, false},
        {"the application becoming active", AccessState::notDetermined,
         [](WelcomeController&, WelcomeView&) {
             Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
             Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
         },
         false},
        {"access granted", AccessState::notDetermined,
         [](WelcomeController&, WelcomeView& panel) { QTest::keyClick(&panel, Qt::Key_Return); }, true},
        {"a shorter first point", AccessState::fullAccess,
         [](WelcomeController& welcome, WelcomeView&) { welcome.setOpening({.shortcut = std::nullopt}); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto welcome = make(row.events);
        welcome->show();
        settle();
        WelcomeView& panel = *welcome->panel();
        const QRect before = panel.geometry();
        HeightsTaken taken(panel);
        row.change(*welcome, panel);
        settle();
        EXPECT_EQ(panel.geometry(), panel.centredGeometry());
        EXPECT_EQ(panel.height() != before.height(), row.resized) << panel.height();
        const std::vector<int> once = row.resized ? std::vector<int>{panel.height()} : std::vector<int>{};
        EXPECT_EQ(taken.heights, once) << testing::PrintToString(taken.heights);
    }
}

// The panel moves by dragging its background (or a text, which takes no
// clicks) with real presses and moves, and stays where it was put: a new
// height for the granted section keeps its top-left corner, and no later
// fitting puts it back in the middle.
TEST_F(WelcomeControllerTest, DraggingTheBackgroundMovesThePanelAndItStaysWhereDropped)
{
    auto welcome = make(AccessState::notDetermined);
    welcome->show();
    settle();
    WelcomeView* panel = welcome->panel();
    const QPoint start = panel->pos();
    ASSERT_EQ(panel->geometry(), panel->centredGeometry());

    // On the background, in the margin above the icon.
    const QPoint grip(14, 14);
    ASSERT_EQ(panel->childAt(grip), nullptr);
    QTest::mousePress(panel, Qt::LeftButton, {}, grip);
    // (Each move is given from where the panel is by then.)
    QTest::mouseMove(panel, grip + QPoint(30, 20));
    EXPECT_EQ(panel->pos(), start + QPoint(30, 20));
    QTest::mouseMove(panel, grip + QPoint(-90, 60));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, grip + QPoint(-90, 60));
    settle();
    EXPECT_EQ(panel->pos(), start + QPoint(-60, 80));

    // On the tagline, a text: the panel moves on from there.
    QLabel* tagline = nullptr;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->text().startsWith("Your calendar"))
            tagline = label;
    }
    ASSERT_NE(tagline, nullptr);
    const QPoint moved = panel->pos();
    const QPoint onText = tagline->rect().center();
    QTest::mousePress(tagline, Qt::LeftButton, {}, onText);
    QTest::mouseMove(tagline, onText + QPoint(25, -15));
    QTest::mouseRelease(tagline, Qt::LeftButton, {}, onText + QPoint(25, -15));
    settle();
    EXPECT_EQ(panel->pos(), moved + QPoint(25, -15));

    // The next layout (the section turns to "Get started") keeps it there.
    const QPoint dropped = panel->pos();
    const int asking = panel->height();
    QTest::keyClick(panel, Qt::Key_Return);
    settle();
    ASSERT_EQ(access_->state(), State::granted);
    EXPECT_NE(panel->height(), asking);
    EXPECT_EQ(panel->pos(), dropped);
    EXPECT_NE(panel->geometry(), panel->centredGeometry());
}

// The first point says how the calendar opens: from the tray where there is
// one; with no tray at all, with what works instead (the shortcut while it is
// held, vantrel://show while URL commands are allowed).
TEST_F(WelcomeControllerTest, TheFirstPointSaysHowTheCalendarOpens)
{
    using Opening = WelcomeView::Opening;
    struct Row {
        Opening opening;
        const char* tagline;
        const char* title;
        const char* detail;
    };
    const Row rows[] = {
        {{},
         "Your calendar, one click from the tray.",
         "Today's date, always in view",
         "The day number sits in the tray. Click it, or press Super+Shift+C anywhere, for the month and your agenda."},
        {{.shortcut = std::nullopt},
         "Your calendar, one click from the tray.",
         "Today's date, always in view",
         "The day number sits in the tray. Click it for the month and your agenda."},
        {{.tray = false, .shortcut = QStringLiteral("Super+Alt+K"), .urlCommand = true},
         "Your calendar, always at hand.",
         "Your calendar from anywhere",
         "Press Super+Alt+K anywhere, or open vantrel://show, for the month and your agenda."},
        {{.tray = false},
         "Your calendar, always at hand.",
         "Your calendar from anywhere",
         "Press Super+Shift+C anywhere for the month and your agenda."},
        {{.tray = false, .shortcut = std::nullopt, .urlCommand = true},
         "Your calendar, always at hand.",
         "Your calendar from anywhere",
         "Open vantrel://show for the month and your agenda."},
        {{.tray = false, .shortcut = std::nullopt},
         "Your calendar, always at hand.",
         "Your calendar from anywhere",
         "Allow URL commands with vantrel --set allowURLCommands=true, then open vantrel://show for the month and "
         "your agenda."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WelcomeView::tagline(row.opening), row.tagline);
        EXPECT_EQ(WelcomeView::firstPointTitle(row.opening), row.title);
        // (Word joiners keep the command on one line.)
        EXPECT_EQ(WelcomeView::firstPointDetail(row.opening).remove(QChar(0x2060)), row.detail);
    }

    // Shown without a tray, then a tray appears: the panel follows, every
    // wrapped line still in room.
    auto welcome = make(AccessState::fullAccess);
    welcome->setOpening(rows[4].opening);
    welcome->show();
    settle();
    WelcomeView* panel = welcome->panel();
    // The visible texts, each with every line it wraps to in room.
    const auto shown = [&] {
        QStringList texts;
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(panel))
                continue;
            texts << label->text();
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
        return texts;
    };
    QStringList texts = shown();
    EXPECT_TRUE(texts.contains(WelcomeView::firstPointDetail(rows[4].opening))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(rows[4].tagline)) << texts.join(" | ").toStdString();
    welcome->setOpening(rows[0].opening);
    settle();
    texts = shown();
    EXPECT_TRUE(texts.contains(rows[0].detail)) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(rows[0].title)) << texts.join(" | ").toStdString();
    EXPECT_EQ(panel->geometry(), panel->centredGeometry());
}

TEST_F(WelcomeControllerTest, WrappedTextsGetEveryLineTheyWrapTo)
{
    auto welcome = make(AccessState::fullAccess);
    welcome->show();
    settle();
    WelcomeView* panel = welcome->panel();
    int wrapped = 0;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->wordWrap() || !label->isVisible())
            continue;
        ++wrapped;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    EXPECT_GE(wrapped, 3);
}

TEST_F(WelcomeControllerTest, DeniedSaysTheCalendarServiceIsNotAvailableAndTriesAgain)
{
    // Denied means the calendar service cannot be reached: the panel says so
    // and what to try, and its button asks again (which connects afresh).
    const test::SessionBusEnvironment bus(true);
    auto welcome = make(AccessState::denied);
    source_.answer = AccessState::denied;
    welcome->show();
    settle();
    WelcomeView* panel = welcome->panel();
    EXPECT_EQ(panel->primaryButton()->text(), "Try Again");
    EXPECT_EQ(panel->note()->text(), "Calendar service not available. Make sure Evolution Data Server is "
                                     "installed and running, then try again.");
    const int before = source_.requests;
    QTest::mouseClick(panel->primaryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(source_.requests, before + 1);
    EXPECT_EQ(panel->primaryButton()->text(), "Try Again");

    // Once the service runs, trying again turns the section to granted.
    source_.answer = AccessState::fullAccess;
    QTest::mouseClick(panel->primaryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(panel->primaryButton()->text(), "Get started");
}

TEST_F(WelcomeControllerTest, TheLoginSwitchWritesAndRemovesTheAutostartEntry)
{
    auto welcome = make(AccessState::fullAccess);
    welcome->show();
    settle();
    QCheckBox* toggle = welcome->panel()->loginSwitch();
    EXPECT_FALSE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(login_.isEnabled());
    std::ifstream in(login_.entryPath());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Exec=\"/opt/Vantrel Apps/bin/vantrel\"\n"), std::string::npos) << text.str();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(fs::exists(login_.entryPath()));
}

// Return after ticking the login switch presses "Get started" and leaves the
// switch on. The switch never sees the key: some desktops' themes make
// Return press the focused button, which switched it off again.
TEST_F(WelcomeControllerTest, ReturnAfterTickingTheLoginSwitchGetsStartedAndKeepsItOn)
{
    auto welcome = make(AccessState::fullAccess);
    welcome->show();
    settle();
    QApplication::setActiveWindow(welcome->panel());
    QCheckBox* toggle = welcome->panel()->loginSwitch();
    test::ReturnKeySpy spy(*toggle);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(toggle->isChecked());
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    QTest::keyClick(toggle, Qt::Key_Return);
    settle();
    EXPECT_EQ(spy.presses, 0);
    EXPECT_FALSE(welcome->isShown());
    EXPECT_TRUE(login_.isEnabled());
    EXPECT_TRUE(fs::exists(login_.entryPath()));
}

TEST(LaunchAtLoginTest, ExecArgumentsAreQuotedByTheDesktopEntryRules)
{
    struct Row {
        const char* argument;
        const char* exec;
    };
    for (const Row& row :
         {Row{"/usr/bin/vantrel", "/usr/bin/vantrel"}, Row{"/opt/my apps/vantrel", "\"/opt/my apps/vantrel\""},
          Row{"/opt/a\"b/vantrel", "\"/opt/a\\\\\"b/vantrel\""},
          Row{"/opt/$HOME/vantrel", "\"/opt/\\\\$HOME/vantrel\""}, Row{"/opt/a\\b/v", "\"/opt/a\\\\\\\\b/v\""},
          Row{"/opt/100%/v", "/opt/100%%/v"}})
        EXPECT_EQ(LaunchAtLogin::execArgument(row.argument), row.exec) << row.argument;
}

TEST(LaunchAtLoginTest, HiddenTrueOrAMissingFileReadsAsOff)
{
    char pattern[] = "/tmp/vantrel-autostart-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    LaunchAtLogin login(root, "/usr/bin/vantrel");
    EXPECT_FALSE(login.isEnabled());
    ASSERT_EQ(login.setEnabled(true), std::nullopt);
    EXPECT_TRUE(login.isEnabled());
    std::ofstream(login.entryPath()) << "[Desktop Entry]\nType=Application\nExec=vantrel\nHidden = true\n";
    EXPECT_FALSE(login.isEnabled());
    // A link planted at the entry is replaced, not written through.
    fs::remove(login.entryPath());
    std::ofstream(root / "target") << "keep";
    fs::create_symlink(root / "target", login.entryPath());
    ASSERT_EQ(login.setEnabled(true), std::nullopt);
    EXPECT_FALSE(fs::is_symlink(login.entryPath()));
    std::ifstream kept(root / "target");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep");
    fs::remove_all(root);
}

// The main button's text on its accent fill reads 4.5:1, and each point's
// symbol 3:1 on its tinted tile, for every accent in both looks, measured
// on the panel as drawn. With VANTREL_RENDER_DIR set, a sheet per look
// shows the button and the symbols for each accent.
TEST_F(WelcomeControllerTest, TheButtonsTextAndTheSymbolsReadOnTheAccentInBothLooks)
{
    ThemeController theme(settings_, &desktop_);
    theme.apply();
    const char* directory = std::getenv("VANTREL_RENDER_DIR");
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        theme.setAppearance(appearance);
        const std::string look(rawValue(appearance));
        std::vector<QImage> pieces;
        for (const AccentTheme accent : allAccentThemes) {
            SCOPED_TRACE(look + ", " + std::string(rawValue(accent)));
            theme.setAccent(accent);
            source_.events = AccessState::notDetermined;
            access_ = std::make_unique<CalendarAccess>(source_);
            main_.runUntilIdle();
            WelcomeController welcome(*access_, settings_, login_, accessibility_, &theme);
            welcome.show();
            settle();
            WelcomeView* panel = welcome.panel();
            ASSERT_NE(panel, nullptr);
            const QImage picture = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);

            QPushButton* button = panel->primaryButton();
            const QRect frame(button->mapTo(panel, QPoint(0, 0)), button->size());
            // The label fills the middle; the fill shows alone left of it.
            const test::DrawnContrast label = test::drawnContrast(picture, frame.adjusted(10, 4, -10, -4),
                                                                  QPoint(frame.left() + 5, frame.center().y()));
            EXPECT_GE(label.ratio, 4.5) << "\"" << button->text().toStdString() << "\": " << label.describe();

            std::string symbols;
            double weakest = 21;
            int tiles = 0;
            QRect around;
            for (QWidget* child : panel->findChildren<QWidget*>()) {
                if (child->size() != QSize(26, 26) || qobject_cast<QLabel*>(child) != nullptr)
                    continue;
                ++tiles;
                const QRect tile(child->mapTo(panel, QPoint(0, 0)), child->size());
                around = around.united(tile);
                // The symbol is drawn in the middle 16 x 16; the tile's left
                // edge shows the tint alone.
                const test::DrawnContrast symbol = test::drawnContrast(picture, tile.adjusted(5, 5, -5, -5),
                                                                       QPoint(tile.left() + 2, tile.center().y()));
                EXPECT_GE(symbol.ratio, 3.0) << "symbol: " << symbol.describe();
                if (symbol.ratio < weakest) {
                    weakest = symbol.ratio;
                    symbols = symbol.describe();
                }
            }
            EXPECT_EQ(tiles, 3);
            std::cout << "welcome " << look << " " << rawValue(accent) << ": button " << label.describe()
                      << "; weakest symbol " << symbols << "\n";
            pieces.push_back(picture.copy(around.united(frame).adjusted(-6, -6, 6, 6)));
        }
        if (directory != nullptr && *directory != '\0') {
            // Three accents to a row.
            int cellWidth = 0;
            int cellHeight = 0;
            for (const QImage& piece : pieces) {
                cellWidth = std::max(cellWidth, piece.width() + 4);
                cellHeight = std::max(cellHeight, piece.height() + 4);
            }
            const int rows = static_cast<int>((pieces.size() + 2) / 3);
            QImage sheet(3 * cellWidth, rows * cellHeight, QImage::Format_RGB32);
            sheet.fill(Qt::gray);
            QPainter painter(&sheet);
            for (std::size_t i = 0; i < pieces.size(); ++i)
                painter.drawImage(static_cast<int>(i % 3) * cellWidth, static_cast<int>(i / 3) * cellHeight, pieces[i]);
            painter.end();
            EXPECT_TRUE(sheet.save(QString::fromUtf8(directory) + "/accent-text-welcome-" +
                                   QString::fromStdString(look) + ".png"));
        }
    }
    theme.setAppearance(AppAppearance::light);
}

// Pictures for review: with VANTREL_RENDER_DIR set, writes the welcome panel
// in each access state and a toast, light and dark, as PNGs there.
TEST_F(WelcomeControllerTest, RendersForReview)
{
    const char* directory = std::getenv("VANTREL_RENDER_DIR");
    if (directory == nullptr || *directory == '\0')
        GTEST_SKIP() << "VANTREL_RENDER_DIR is not set";
    ThemeController theme(settings_, &desktop_);
    theme.apply();
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        theme.setAppearance(appearance);
        const std::string look(rawValue(appearance));
        struct Shot {
            AccessState events;
            const char* name;
            WelcomeView::Opening opening;
        };
        const WelcomeView::Opening noTray{.tray = false, .urlCommand = true};
        for (const auto& [events, name, opening] :
             {Shot{AccessState::notDetermined, "notasked", {}}, Shot{AccessState::denied, "denied", {}},
              Shot{AccessState::fullAccess, "granted", {}}, Shot{AccessState::fullAccess, "granted-notray", noTray}}) {
            source_.events = events;
            access_ = std::make_unique<CalendarAccess>(source_);
            main_.runUntilIdle();
            WelcomeController welcome(*access_, settings_, login_, accessibility_, &theme);
            welcome.setOpening(opening);
            welcome.show();
            settle();
            test::processEventsUntil([] { return true; });
            EXPECT_EQ(DebugSnapshot::savePicture(*welcome.panel(),
                                                 fs::path(directory) /
                                                     ("welcome-" + std::string(name) + "-" + look + ".png")),
                      std::nullopt);
        }
        ToastController toasts(main_, accessibility_, &theme);
        for (const auto& [text, symbol] :
             {std::pair{"Event saved", "checkmark.circle.fill"},
              std::pair{"Could not delete \"Team sync\": the calendar is read-only", "exclamationmark.circle.fill"},
              std::pair{"Vantrel 1.2 is available", "arrow.down.circle.fill"},
              std::pair{"Reminders can be edited in your tasks app", "checklist"}}) {
            toasts.show(text, symbol, std::nullopt);
            settle();
            EXPECT_EQ(DebugSnapshot::savePicture(*toasts.window(),
                                                 fs::path(directory) /
                                                     ("toast-" + std::string(symbol) + "-" + look + ".png")),
                      std::nullopt);
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
