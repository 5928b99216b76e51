#include "Vantrel/Panel/PanelViewWiring.h"
#include "support/QtTestApplication.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/DayTooltip.h"
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/MonthGridView.h"
#include "Vantrel/Panel/Views/PanelChrome.h"
#include "Vantrel/Panel/Views/PanelView.h"
#include "support/DrawnContrast.h"
#include "support/FrameSheet.h"
#include "support/ManualAnimationClock.h"
#include "support/RecordingPanelActions.h"
#include "support/SampleDataSource.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

// The test program's QApplication (support/QtTestApplication.h) is made
// before the first test and destroyed after the last, never at exit.
QApplication& application()
{
    return *qApp;
}

// The sample items of Saturday 14 March 2026 in a panel wired to its views,
// on one 1600x1000 screen, motion reduced (unless a test says otherwise),
// time on a manual executor.
class PanelViewWiringTest : public ::testing::Test {
protected:
    QApplication& app = application();
    const PlatformCalendar calendar{"en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian"};
    const DayDate today = *DayDate::make(2026, 3, 14);
    const std::vector<DayItem> items = SampleDataSource::sampleItems(calendar, today);
    SampleDataSource source{SampleMode::full, calendar, items, SampleDataSource::sampleDetails(items)};
    MemorySettingsStore settings;
    ManualExecutor main;
    UndoManager undo;
    bool reducedMotion = true;
    const std::function<Instant()> clock =
        ServiceClock::fake(main.clock(), today.date(calendar, std::nullopt, 8, 0)).now;
    PanelModel model{{.dataSource = source, .settings = settings, .main = main, .clock = clock, .calendar = calendar}};
    PanelController controller{
        {.model = model,
         .settings = settings,
         .main = main,
         .undo = undo,
         .clock = clock,
         .reduceMotion = [this] { return reducedMotion; },
         .screens =
             [] {
                 return std::vector<PanelPlacement::Screen>{{{0, 0, 1600, 1000}, {0, 28, 1600, 972}}};
             },
         .pointer = [] { return std::optional<Point>(); }}};
    PanelViewWiring wiring{controller, main, [this] { return static_cast<double>(main.clock()->now().count()) / 1e9; }};
};

TEST_F(PanelViewWiringTest, ShowsTheViewsAndOpensTheDetailOfARow)
{
    ASSERT_NE(wiring.view(), nullptr);

    controller.show(QRect(1200, 2, 24, 24));
    main.runUntilIdle();
    QApplication::processEvents();
    EXPECT_TRUE(wiring.view()->isVisible());
    EXPECT_EQ(controller.panel().width(), 340);
    if (const char* dir = std::getenv("VANTREL_PANEL_PICTURES"))
        controller.panel().grab().save(QString::fromUtf8(dir) + "/panel-wired.png");

    const AgendaRow* standup = nullptr;
    for (const auto& row : model.agendaRows()) {
        if (row.item() && row.item()->sourceIdentifier == "sample-standup")
            standup = &row;
    }
    ASSERT_NE(standup, nullptr);
    controller.openDetail(*standup);
    main.advance(0.1);
    QApplication::processEvents();
    EXPECT_TRUE(wiring.detail().isOpen());
    EXPECT_EQ(model.focusedRowID(), standup->id());

    // Escape closes the popover first, then the panel.
    QTest::keyClick(&controller.panel(), Qt::Key_Escape);
    EXPECT_FALSE(wiring.detail().isOpen());
    EXPECT_TRUE(controller.isShown());
    controller.hide();
}

// The agenda as a hand uses it: presses on rows open their details, a right
// click opens the row menu. Opening a detail changes the agenda's focus, and
// with it the rows the press was read from; the press must not read them again
// (under AddressSanitizer a reference kept across that change is a fault).
TEST_F(PanelViewWiringTest, MousePressesOnAgendaRowsOpenTheirDetails)
{
    controller.show(QRect(1200, 2, 24, 24));
    main.runUntilIdle();
    QApplication::processEvents();
    AgendaView* agenda = wiring.view()->agendaView();
    ASSERT_NE(agenda, nullptr);
    QWidget* viewport = agenda->viewport();

    // The centres of the item rows the agenda shows, with their identifiers.
    const auto itemRows = [&] {
        std::vector<std::pair<std::string, QPoint>> rows;
        for (int i = 0; i < agenda->listModel()->rowCount(); ++i) {
            const AgendaRow* row = agenda->listModel()->row(i);
            const QRect rect = agenda->visualRect(agenda->listModel()->index(i));
            if (row && row->item() && !rect.isEmpty() && viewport->rect().contains(rect.center()))
                rows.emplace_back(row->id(), rect.center());
        }
        return rows;
    };
    const auto settle = [&] {
        main.advance(0.2);
        QApplication::processEvents();
    };
    // Presses away from the last one, so that no two count as a double click.
    const auto press = [&](QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(viewport, button, Qt::NoModifier, point);
    };

    const auto rows = itemRows();
    ASSERT_GE(rows.size(), 3u);
    for (const auto& [id, centre] : rows) {
        press(centre);
        settle();
        EXPECT_TRUE(wiring.detail().isOpen()) << id;
        EXPECT_EQ(model.focusedRowID(), id);
        wiring.detail().close();
        settle();
    }

    // Right click, Escape out of the menu, then a press on another row.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
    });
    press(rows[0].second, Qt::RightButton);
    settle();
    press(rows[1].second);
    settle();
    EXPECT_TRUE(wiring.detail().isOpen());
    EXPECT_EQ(model.focusedRowID(), rows[1].first);
    wiring.detail().close();

    // Presses in turn on different rows with the detail left open.
    for (int round = 0; round < 6; ++round) {
        const auto& [id, centre] = rows[static_cast<std::size_t>(round) % rows.size()];
        press(centre);
        settle();
        EXPECT_EQ(model.focusedRowID(), id);
    }
    controller.hide();
}

// A double click on a row, pressed on the panel's window as the desktop
// delivers it: the first click opens the row's detail (a popup, which then
// takes the mouse), the second press closes the detail and reaches the row,
// which opens the editor on its item. A single press elsewhere in the panel
// while the detail is open only closes it and goes on to what it lands on.
TEST_F(PanelViewWiringTest, ADoubleClickOnARowOpensTheEditorOnItsItem)
{
    testsupport::RecordingPanelActions actions;
    controller.setActions(actions);
    controller.setCommands(actions);
    controller.show(QRect(1200, 2, 24, 24));
    main.runUntilIdle();
    QApplication::processEvents();
    QWidget& panel = controller.panel();
    QWindow* window = panel.windowHandle();
    ASSERT_NE(window, nullptr);
    AgendaView* agenda = wiring.view()->agendaView();
    ASSERT_NE(agenda, nullptr);
    const auto rowCentre = [&](const std::string& sourceID) -> std::pair<std::string, QPoint> {
        for (int i = 0; i < agenda->listModel()->rowCount(); ++i) {
            const AgendaRow* row = agenda->listModel()->row(i);
            if (row && row->item() && row->item()->sourceIdentifier == sourceID) {
                const QRect rect = agenda->visualRect(agenda->listModel()->index(i));
                return {row->item()->id(), agenda->viewport()->mapTo(&panel, rect.center())};
            }
        }
        ADD_FAILURE() << "no row " << sourceID;
        return {};
    };
    const auto settle = [&] {
        main.advance(0.1);
        QApplication::processEvents();
    };

    // Press, release, press, release: the first press opens the detail at once.
    const auto [standup, point] = rowCentre("sample-standup");
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, point);
    settle();
    EXPECT_EQ(actions.calls, std::vector<std::string>{"edit " + standup}) << "the second press opens the editor";
    EXPECT_FALSE(wiring.detail().isOpen());

    // Later, a press on another row with a detail open opens that row's.
    actions.calls.clear();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point, 1000);
    settle();
    ASSERT_TRUE(wiring.detail().isOpen());
    const auto [lunch, other] = rowCentre("sample-lunch");
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, other, 1000);
    settle();
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_TRUE(wiring.detail().isOpen());
    ASSERT_TRUE(wiring.detail().detail().has_value());
    EXPECT_EQ(wiring.detail().detail()->item.id(), lunch);
    controller.hide();
}

// The popover has the keyboard while it is open; the keys it declines reach
// the panel's keys, so Down Down moves two rows down the agenda.
TEST_F(PanelViewWiringTest, KeysThePopoverDeclinesReachThePanel)
{
    controller.show(QRect(1200, 2, 24, 24));
    main.runUntilIdle();
    QApplication::processEvents();
    const std::vector<std::string> itemRows = model.focusableRowIDs();
    ASSERT_GE(itemRows.size(), 3u);
    const AgendaRow* first = nullptr;
    for (const auto& row : model.agendaRows()) {
        if (row.id() == itemRows[0])
            first = &row;
    }
    ASSERT_NE(first, nullptr);
    controller.openDetail(*first);
    main.advance(0.1);
    QApplication::processEvents();
    ASSERT_TRUE(wiring.detail().isOpen());
    ASSERT_EQ(model.focusedRowID(), itemRows[0]);

    QTest::keyClick(&wiring.detail(), Qt::Key_Down);
    QTest::keyClick(&wiring.detail(), Qt::Key_Down);
    EXPECT_EQ(model.focusedRowID(), itemRows[2]);
    controller.hide();
}

// The detail's buttons act on its item through the panel: the reply and Edit
// reach the application's actions (Edit closes the popover), a delete asks
// which occurrences of a repeating item, then closes the popover and
// deletes, and Complete ticks the reminder and closes the popover.
TEST_F(PanelViewWiringTest, TheDetailsButtonsActOnItsItemThroughThePanel)
{
    testsupport::RecordingPanelActions actions;
    controller.setActions(actions);
    controller.setCommands(actions);
    controller.show(QRect(1200, 2, 24, 24));
    main.runUntilIdle();
    QApplication::processEvents();
    // Opens the detail of the item's row; the item's identifier.
    const auto open = [&](const std::string& sourceID) {
        for (const auto& row : model.agendaRows()) {
            if (row.item() && row.item()->sourceIdentifier == sourceID) {
                const AgendaRow copy = row;
                controller.openDetail(copy);
                main.advance(0.1);
                QApplication::processEvents();
                EXPECT_TRUE(wiring.detail().isOpen()) << sourceID;
                return copy.item()->id();
            }
        }
        ADD_FAILURE() << "no row " << sourceID;
        return std::string();
    };
    const auto click = [&](const char* title) {
        QPushButton* button = wiring.detail().button(QString::fromUtf8(title));
        ASSERT_NE(button, nullptr) << title;
        QTest::mouseClick(button, Qt::LeftButton);
    };

    const std::string standup = open("sample-standup");
    click("Open in Calendar");
    EXPECT_TRUE(wiring.detail().isOpen());
    click("Edit");
    EXPECT_FALSE(wiring.detail().isOpen());
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"respond " + standup, "edit " + standup}));

    actions.calls.clear();
    actions.recurring = true;
    const std::string lunch = open("sample-lunch");
    click("Delete");
    EXPECT_TRUE(wiring.detail().confirmingDelete());
    EXPECT_TRUE(actions.calls.empty());
    click("All future events");
    EXPECT_FALSE(wiring.detail().isOpen());
    EXPECT_EQ(actions.calls, std::vector<std::string>{"delete " + lunch + " future"});

    actions.calls.clear();
    open("sample-reminder-open");
    click("Complete");
    EXPECT_FALSE(wiring.detail().isOpen());
    EXPECT_TRUE(actions.calls.empty());
    model.reload();
    main.runUntilIdle();
    const auto& rows = model.agendaRows();
    const auto reminder = std::find_if(rows.begin(), rows.end(), [](const AgendaRow& row) {
        return row.item() && row.item()->sourceIdentifier == "sample-reminder-open";
    });
    ASSERT_NE(reminder, rows.end());
    EXPECT_TRUE(reminder->item()->isCompleted);
    EXPECT_TRUE(controller.isShown());
    controller.hide();
}

// The window follows its content in one step each way: it never keeps a
// height the content has left (a shrink once stayed at the old minimum, with
// a blank band under the agenda), and a held height waits for the release.
TEST_F(PanelViewWiringTest, TheWindowTakesItsContentsHeightInOneStep)
{
    QWidget& window = controller.panel();
    std::vector<int> heights;
    struct Recorder final : QObject {
        std::vector<int>& heights;
        explicit Recorder(std::vector<int>& h) : heights(h) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Resize)
                heights.push_back(static_cast<QResizeEvent*>(event)->size().height());
            return false;
        }
    } recorder(heights);
    controller.show(QRect(1200, 2, 24, 24));
    main.runUntilIdle();
    QApplication::processEvents();
    window.installEventFilter(&recorder);
    // The controller's turn comes before Qt's own layout pass, as in the
    // application, where both are posted events and the controller posts first.
    const auto settle = [&] {
        main.runUntilIdle();
        QApplication::processEvents();
    };
    const int six = window.height();
    EXPECT_EQ(six, window.sizeHint().height());

    model.setRowCount(10);
    settle();
    const int ten = window.height();
    EXPECT_GT(ten, six);
    EXPECT_EQ(ten, window.sizeHint().height());
    EXPECT_EQ(heights, std::vector<int>{ten});

    model.setRowCount(6);
    settle();
    EXPECT_EQ(window.height(), six);
    EXPECT_EQ(window.height(), window.sizeHint().height());
    EXPECT_EQ(heights, (std::vector<int>{ten, six}));

    // Held: two changes, then one step to where they ended.
    heights.clear();
    controller.placement().holdHeight(true);
    model.setRowCount(10);
    settle();
    model.setRowCount(8);
    settle();
    EXPECT_TRUE(heights.empty());
    EXPECT_EQ(window.height(), six);
    controller.placement().holdHeight(false);
    settle();
    EXPECT_EQ(window.height(), window.sizeHint().height());
    EXPECT_EQ(heights.size(), 1u);
    controller.hide();
}

// The day tooltip takes the panel's look: with the panel dark, the card the
// pointer brings up over a day of the grid is drawn on the dark ground, its
// text reading on it.
TEST_F(PanelViewWiringTest, TheDayTooltipIsDrawnInThePanelsLook)
{
    for (const PanelPalette& palette : {PanelPalette::dark(), PanelPalette::light()}) {
        SCOPED_TRACE(palette.isDark ? "dark" : "light");
        wiring.view()->setPanelPalette(palette);
        controller.show(QRect(1200, 2, 24, 24));
        main.runUntilIdle();
        QApplication::processEvents();
        MonthGridView* grid = wiring.view()->gridView();
        ASSERT_NE(grid, nullptr);
        QPointF over;
        for (const DayCell& cell : model.layout().cells())
            if (cell.isToday)
                over = grid->geometry().cellRect(cell.row, cell.column).center();
        ASSERT_FALSE(over.isNull());
        // The pointer comes in from the side and rests on today.
        QMouseEvent enter(QEvent::MouseMove, over - QPointF(1, 0), grid->mapToGlobal(over - QPointF(1, 0)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &enter);
        QMouseEvent rest(QEvent::MouseMove, over, grid->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &rest);
        main.advance(1);
        QApplication::processEvents();
        ASSERT_TRUE(wiring.tooltip().isVisible());
        QWidget* card = wiring.tooltip().window();
        const QImage picture = card->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The card's right margin is its fill alone.
        const QColor fill = picture.pixelColor(picture.width() - 4, picture.height() / 2);
        EXPECT_EQ(fill.name(), palette.windowBackground.name());
        const test::DrawnContrast text = test::drawnContrast(picture, picture.rect().adjusted(4, 4, -4, -4),
                                                             QPoint(picture.width() - 4, picture.height() / 2));
        EXPECT_GE(text.ratio, 4.5) << text.describe();
        if (const char* dir = std::getenv("VANTREL_PICTURES_DIR"))
            picture.save(QString::fromUtf8(dir) + "/day-tooltip-" + (palette.isDark ? "dark" : "light") + ".png");
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(grid, &leave);
        wiring.tooltip().hide();
        controller.hide();
        main.advance(1);
        QApplication::processEvents();
    }
}

// The window moves to its content's height (six month rows to ten) over
// 0.12 s, its top edge kept; the frames at the start, a quarter, the middle
// and the end, light and dark, go to VANTREL_PICTURES_DIR when it names a
// folder (on the desktop's colour, as on a screen).
TEST_F(PanelViewWiringTest, TheWindowMovesToItsContentsHeight)
{
    test::ManualAnimationClock animations;
    reducedMotion = false;
    const QString pictures = qEnvironmentVariable("VANTREL_PICTURES_DIR");
    QWidget& window = controller.panel();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        wiring.view()->setPanelPalette(dark ? PanelPalette::dark() : PanelPalette::light());
        model.setRowCount(6);
        controller.show(QRect(1200, 2, 24, 24));
        main.runUntilIdle();
        animations.advance(1000); // the opening is over
        QApplication::processEvents();
        const QRect six = window.geometry();

        model.setRowCount(10);
        main.runUntilIdle();
        std::vector<QRect> frames;
        for (const auto& [step, name] :
             {std::pair{0, "start"}, std::pair{30, "quarter"}, std::pair{30, "middle"}, std::pair{60, "end"}}) {
            animations.advance(step);
            QApplication::processEvents();
            frames.push_back(window.geometry());
            if (pictures.isEmpty())
                continue;
            // A piece of the screen around the window, the same for every frame.
            QImage shot(QSize(400, 860), QImage::Format_ARGB32);
            shot.fill(dark ? QColor(40, 60, 90) : QColor(170, 190, 220));
            QPainter p(&shot);
            p.drawImage(window.x() - six.x() + 30, window.y() - six.y() + 20, window.grab().toImage());
            p.end();
            QDir().mkpath(pictures);
            EXPECT_TRUE(shot.save(
                pictures +
                QStringLiteral("/panel-height-%1-%2.png").arg(dark ? "dark" : "light", QString::fromLatin1(name))));
        }
        EXPECT_EQ(frames.front(), six) << "starts where it was";
        EXPECT_GT(frames[2].height(), six.height());
        EXPECT_LT(frames[2].height(), frames.back().height()) << "half way at half time";
        EXPECT_EQ(frames.back().top(), six.top());
        EXPECT_EQ(frames.back().height(), window.sizeHint().height());
        controller.hide();
        animations.advance(1000);
    }
}

// While the window moves to a new height, the content hangs from its top
// edge on every frame: the content changes at once, and the bottom edge
// uncovers it (growing) or closes over it (shrinking). The quick-entry field
// and the month grid under it stay as far from the top edge as at rest:
// under a tray at the top they keep their place, over a tray at the bottom
// (the top edge is then the far one) they move with that edge, which never
// leaves them behind nor runs over them. The edge by the tray stays. Each
// motion's frames go to VANTREL_PICTURES_DIR as a sheet, light and dark.
TEST_F(PanelViewWiringTest, TheContentHangsFromTheTopEdgeWhileTheWindowMoves)
{
    test::ManualAnimationClock animations;
    reducedMotion = false;
    const QString pictures = qEnvironmentVariable("VANTREL_PICTURES_DIR");
    QWidget& window = controller.panel();
    struct Case {
        const char* name;
        QRect tray;
        int rowsFrom;
        int rowsTo;
    };
    for (const bool dark : {false, true}) {
        wiring.view()->setPanelPalette(dark ? PanelPalette::dark() : PanelPalette::light());
        for (const Case& c : {Case{"shrink-tray-top", QRect(1200, 2, 24, 24), 10, 6},
                              Case{"grow-tray-top", QRect(1200, 2, 24, 24), 6, 10},
                              Case{"shrink-tray-bottom", QRect(1200, 974, 24, 24), 10, 6},
                              Case{"grow-tray-bottom", QRect(1200, 974, 24, 24), 6, 10}}) {
            const std::string name = std::string(c.name) + (dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            const bool trayAtTop = c.tray.top() < 500;
            model.setRowCount(c.rowsFrom);
            controller.show(c.tray);
            main.runUntilIdle();
            animations.advance(1000); // the opening is over
            QApplication::processEvents();
            const QRect before = window.geometry();
            ASSERT_EQ(trayAtTop ? before.top() > c.tray.bottom() : before.bottom() < c.tray.top(), true);

            PanelView* view = wiring.view();
            QWidget* field = view->topBar()->quickEntry();
            // Where the field's top stands against the window's top edge.
            struct Frame {
                QRect window;
                int fieldFromTop;
            };
            const auto frame = [&] {
                QApplication::processEvents();
                return Frame{window.geometry(), field->mapTo(&window, QPoint(0, 0)).y()};
            };
            const Frame rest = frame();

            model.setRowCount(c.rowsTo);
            main.runUntilIdle();
            std::vector<Frame> frames;
            std::vector<QImage> shots;
            for (int step = 0; step <= PanelWindowPlacement::heightChangeMilliseconds + 20; step += 20) {
                animations.advance(step == 0 ? 0 : 20);
                frames.push_back(frame());
                shots.push_back(window.grab().toImage());
            }
            ASSERT_NE(frames.back().window.height(), before.height()) << "the content changed its height";
            EXPECT_EQ(frames.front().window, before) << "starts where it was";
            EXPECT_EQ(frames.back().window.height(), window.sizeHint().height());
            int moving = 0;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const Frame& f = frames[i];
                SCOPED_TRACE("frame " + std::to_string(i) + ", window " + std::to_string(f.window.y()) + " " +
                             std::to_string(f.window.height()) + " high");
                if (f.window.height() != before.height() && f.window.height() != frames.back().window.height())
                    ++moving;
                if (trayAtTop)
                    EXPECT_EQ(f.window.top(), before.top());
                else
                    EXPECT_EQ(f.window.bottom(), before.bottom());
                EXPECT_EQ(f.fieldFromTop, rest.fieldFromTop);
            }
            EXPECT_GE(moving, 3) << "frames in between";

            if (!pictures.isEmpty()) {
                int top = before.top();
                int bottom = before.bottom();
                for (const Frame& f : frames) {
                    top = std::min(top, f.window.top());
                    bottom = std::max(bottom, f.window.bottom());
                }
                test::FrameSheet sheet(QRect(before.left() - 16, top - 24, before.width() + 32, bottom - top + 49),
                                       trayAtTop ? before.top() - 1 : before.bottom() + 1,
                                       dark ? QColor(40, 60, 90) : QColor(170, 190, 220));
                for (std::size_t i = 0; i < frames.size(); ++i)
                    sheet.add(shots[i], frames[i].window.topLeft());
                QDir().mkpath(pictures);
                EXPECT_TRUE(sheet.sheet().save(pictures + "/panel-" + QString::fromStdString(name) + ".png"));
            }
            controller.hide();
            animations.advance(1000);
        }
    }
    model.setRowCount(6);
}

// Where the window is the panel's frame (as here, offscreen), while it
// shrinks, the part of it the content no longer covers shows the panel's own
// background and nothing else: not the window's default
// colour, nor an outline of the content in the middle of the window (the
// window draws the background and its outline edge to edge). Tray at the top
// and at the bottom, light and dark, every frame.
TEST_F(PanelViewWiringTest, AShrinkingWindowShowsOnlyThePanelsBackgroundBeyondTheContent)
{
    test::ManualAnimationClock animations;
    reducedMotion = false;
    QWidget& window = controller.panel();
    for (const bool dark : {false, true}) {
        const PanelPalette palette = dark ? PanelPalette::dark() : PanelPalette::light();
        wiring.view()->setPanelPalette(palette);
        for (const QRect tray : {QRect(1200, 2, 24, 24), QRect(1200, 974, 24, 24)}) {
            const bool trayAtTop = tray.top() < 500;
            SCOPED_TRACE(std::string(dark ? "dark" : "light") +
                         (trayAtTop ? ", tray at the top" : ", tray at the bottom"));
            model.setRowCount(10);
            controller.show(tray);
            main.runUntilIdle();
            animations.advance(1000); // the opening is over
            QApplication::processEvents();

            model.setRowCount(6);
            main.runUntilIdle();
            int checkedFrames = 0;
            for (int step = 0; step <= PanelWindowPlacement::heightChangeMilliseconds; step += 20) {
                animations.advance(step == 0 ? 0 : 20);
                QApplication::processEvents();
                PanelView* view = wiring.view();
                const int viewBottom = view->mapTo(&window, QPoint(0, 0)).y() + view->height();
                // The band the content, hanging from the top edge, leaves
                // uncovered; the window's outline (3 pixels inside its edge,
                // and its corners) apart.
                const int from = viewBottom;
                const int to = window.height() - 3;
                if (to - from < 4)
                    continue;
                ++checkedFrames;
                const QImage shot = window.grab().toImage();
                int foreign = 0;
                QColor first;
                // The window's rounded corners, where its outline runs.
                const auto corner = [&](int x, int y) {
                    return (x < 17 || x >= shot.width() - 17) && (y < 17 || y >= shot.height() - 17);
                };
                for (int y = from; y < to; ++y)
                    for (int x = 3; x < shot.width() - 3; ++x)
                        if (!corner(x, y) && QColor(shot.pixel(x, y)) != palette.windowBackground) {
                            if (foreign++ == 0)
                                first = QColor(shot.pixel(x, y));
                        }
                EXPECT_EQ(foreign, 0) << "window " << window.height() << " high, band " << from << ".." << to
                                      << ", first foreign pixel " << first.name().toStdString();
            }
            EXPECT_GE(checkedFrames, 2) << "frames with a band";
            controller.hide();
            animations.advance(1000);
        }
    }
    model.setRowCount(6);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
