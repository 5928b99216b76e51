// What a screen reader hears of the panel's keyboard: the grid's days, the
// agenda's rows and the strip's slider are drawn by the panel itself, so it
// tells assistive technology which of them has the focus as the keys move
// it; only that element claims the focus, nothing claims a place on screen
// while the panel is hidden, and the detail popover takes the keyboard with
// its title and lets Tab reach each of its controls.

#include "Vantrel/Panel/PanelViewWiring.h"
#include "support/QtTestApplication.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/MonthGridView.h"
#include "Vantrel/Panel/Views/PanelPalette.h"
#include "Vantrel/Panel/Views/PanelView.h"
#include "Vantrel/Panel/Views/TimeZoneStripView.h"
#include "support/AccessibilityEventLog.h"
#include "support/RecordingPanelActions.h"
#include "support/SampleDataSource.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using testsupport::AccessibilityEventLog;

// The sample items of Saturday 14 March 2026 at 09:25, the stand-up with a
// meeting link, one extra time zone, in a panel wired to its views.
class PanelAccessibleFocusTest : public ::testing::Test {
protected:
    static std::vector<DayItem> itemsWithAMeeting(const PlatformCalendar& calendar, DayDate today)
    {
        std::vector<DayItem> items = SampleDataSource::sampleItems(calendar, today);
        for (DayItem& item : items) {
            if (item.sourceIdentifier == "sample-standup")
                item.meetingLink = MeetingLink{"https://meet.example.com/abc", "example", "Example", std::nullopt};
        }
        return items;
    }

    PanelAccessibleFocusTest()
    {
        settings.set("appearance.timeZones", SettingsStore::Value::array({{{"identifier", "Asia/Tokyo"}}}));
        controller.show(QRect(1200, 2, 24, 24));
        settle();
    }
    ~PanelAccessibleFocusTest() override { controller.hide(); }

    void settle()
    {
        main.advance(0.2);
        QApplication::processEvents();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle();
    }
    PanelView& view() const { return *wiring.view(); }
    QAccessibleInterface* gridDay(DayDate day) const
    {
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view().gridView());
        for (int i = 0; grid && i < grid->childCount(); ++i) {
            const QString name = grid->child(i)->text(QAccessible::Name);
            if (grid->child(i)->role() == QAccessible::Button &&
                name == view().gridView()->content().cellLabels.at(day).c_str())
                return grid->child(i);
        }
        return nullptr;
    }
    std::string cellLabel(DayDate day) const { return view().gridView()->content().cellLabels.at(day); }

    QApplication& app = *qApp;
    const PlatformCalendar calendar{"en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian"};
    const DayDate today = *DayDate::make(2026, 3, 14);
    const std::vector<DayItem> items = itemsWithAMeeting(calendar, today);
    SampleDataSource sample{SampleMode::full, calendar, items, SampleDataSource::sampleDetails(items)};
    MemorySettingsStore settings;
    ManualExecutor main;
    UndoManager undo;
    const std::function<Instant()> clock =
        ServiceClock::fake(main.clock(), today.date(calendar, std::nullopt, 9, 25)).now;
    PanelModel model{{.dataSource = sample, .settings = settings, .main = main, .clock = clock, .calendar = calendar}};
    PanelController controller{
        {.model = model,
         .settings = settings,
         .main = main,
         .undo = undo,
         .clock = clock,
         .reduceMotion = [] { return true; },
         .screens =
             [] {
                 return std::vector<PanelPlacement::Screen>{{{0, 0, 1600, 1000}, {0, 28, 1600, 972}}};
             },
         .pointer = [] { return std::optional<Point>(); }}};
    testsupport::RecordingPanelActions actions;
    PanelController& answered(PanelController& panel)
    {
        panel.setActions(actions);
        panel.setCommands(actions);
        return panel;
    }
    PanelViewWiring wiring{answered(controller), main,
                           [this] { return static_cast<double>(main.clock()->now().count()) / 1e9; }};
};

// Each arrow in the grid, and Tab and Down in the agenda, tell of the
// element the keyboard is now on, by the name a reader speaks; Tab into the
// strip tells of its slider, whose offset reads in words.
TEST_F(PanelAccessibleFocusTest, EachKeyTellsOfTheElementItMovesTo)
{
    ASSERT_TRUE(controller.panel().isActiveWindow());
    AccessibilityEventLog log;
    const struct {
        Qt::Key key;
        DayDate day;
    } arrows[] = {
        {Qt::Key_Right, today.addingDays(1)},
        {Qt::Key_Down, today.addingDays(8)},
        {Qt::Key_Left, today.addingDays(7)},
        {Qt::Key_Up, today},
    };
    for (const auto& arrow : arrows) {
        log.entries.clear();
        press(arrow.key);
        ASSERT_EQ(model.selectedDate(), arrow.day);
        const auto focus = log.of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1u) << arrow.day.description();
        EXPECT_EQ(focus[0].name, cellLabel(arrow.day));
        EXPECT_EQ(focus[0].role, QAccessible::Button);
        EXPECT_TRUE(gridDay(arrow.day)->state().focused) << arrow.day.description();
    }

    // Tab: the agenda's first row; Down: the next one.
    const auto rowName = [this](const std::optional<std::string>& id) {
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(view().agendaView())->focusChild();
        EXPECT_NE(row, nullptr);
        EXPECT_TRUE(id.has_value());
        return row ? row->text(QAccessible::Name).toStdString() : std::string();
    };
    log.entries.clear();
    press(Qt::Key_Tab);
    ASSERT_EQ(model.focus(), PanelKeyMap::Focus::agenda);
    const std::string first = rowName(model.focusedRowID());
    EXPECT_EQ(log.focused(), std::vector<std::string>{first});
    EXPECT_FALSE(gridDay(today)->state().focused); // the grid's day no longer claims it
    log.entries.clear();
    press(Qt::Key_Down);
    const std::string second = rowName(model.focusedRowID());
    EXPECT_NE(second, first);
    EXPECT_EQ(log.focused(), std::vector<std::string>{second});

    // Tab: the strip's slider, its offset in words, and in words as it moves.
    log.entries.clear();
    press(Qt::Key_Tab);
    ASSERT_EQ(model.focus(), PanelKeyMap::Focus::strip);
    const auto slider = log.of(QAccessible::Focus);
    ASSERT_EQ(slider.size(), 1u);
    EXPECT_EQ(slider[0].name, "Time offset");
    EXPECT_EQ(slider[0].role, QAccessible::Slider);
    EXPECT_EQ(slider[0].description, "now");
    QAccessibleInterface* offset = QAccessible::queryAccessibleInterface(view().strip()->slider());
    EXPECT_TRUE(offset->state().focusable);
    EXPECT_TRUE(offset->state().focused);
    // No number to read as a bare count of minutes.
    EXPECT_EQ(offset->valueInterface(), nullptr);
    log.entries.clear();
    press(Qt::Key_Right);
    EXPECT_EQ(model.travelOffsetMinutes(), 15);
    std::vector<std::string> described; // the clocks' cells are described anew as well
    for (const auto& entry : log.of(QAccessible::DescriptionChanged))
        if (entry.name == "Time offset")
            described.push_back(entry.description);
    EXPECT_EQ(described, std::vector<std::string>{"plus 15 minutes"});
    EXPECT_EQ(offset->text(QAccessible::Value).toStdString(), "plus 15 minutes");
}

// Opening the panel tells of the selected day once the window has the
// keyboard; with the panel hidden, no day or row claims the focus or a place
// on screen.
TEST_F(PanelAccessibleFocusTest, OpeningTellsOfTheDayAndAHiddenPanelShowsNothing)
{
    controller.hide();
    settle();
    for (QAccessibleInterface* element :
         {gridDay(today), QAccessible::queryAccessibleInterface(view().agendaView())->child(1)}) {
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(element->state().invisible) << element->text(QAccessible::Name).toStdString();
        EXPECT_FALSE(element->state().focused) << element->text(QAccessible::Name).toStdString();
        EXPECT_TRUE(element->rect().isEmpty()) << element->text(QAccessible::Name).toStdString();
    }

    AccessibilityEventLog log;
    controller.show(QRect(1200, 2, 24, 24));
    settle();
    QApplication::setActiveWindow(&controller.panel()); // as the window manager grants it
    settle();
    ASSERT_TRUE(controller.panel().isActiveWindow());
    const auto focus = log.focused();
    // Qt tells of the window; the day the keyboard is on comes last.
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back(), cellLabel(today));
    EXPECT_FALSE(gridDay(today)->state().invisible);
    EXPECT_FALSE(gridDay(today)->rect().isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view().gridView())->focusChild(), gridDay(today));
}

// Return on a row opens its detail with the keyboard in it: the popover, a
// dialog named by the item's title, is told to have the focus; Tab then
// goes through Join, Copy link, the reply's button, Delete and Edit, each
// told in turn and drawn with the keyboard's ring, and no other stop.
TEST_F(PanelAccessibleFocusTest, TheDetailTakesTheKeyboardAndTabReachesEachControl)
{
    press(Qt::Key_Tab);
    ASSERT_EQ(model.focus(), PanelKeyMap::Focus::agenda);
    while (model.focusedRow() && model.focusedRow()->item() &&
           model.focusedRow()->item()->sourceIdentifier != "sample-standup")
        press(Qt::Key_Down);
    ASSERT_TRUE(model.focusedRow() && model.focusedRow()->item());
    AccessibilityEventLog log;
    press(Qt::Key_Return);
    EventDetailPopover& detail = wiring.detail();
    ASSERT_TRUE(detail.isOpen());
    EXPECT_EQ(QApplication::focusWidget(), &detail);
    QAccessibleInterface* popover = QAccessible::queryAccessibleInterface(&detail);
    EXPECT_EQ(popover->role(), QAccessible::Dialog);
    EXPECT_EQ(popover->text(QAccessible::Name).toStdString(), "Team stand-up");
    EXPECT_EQ(log.focused(), std::vector<std::string>{"Team stand-up"});

    std::vector<std::string> stops;
    for (int i = 0; i < 6; ++i) {
        log.entries.clear();
        press(Qt::Key_Tab);
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(button, nullptr) << "stop " << i;
        stops.push_back(button->text().toStdString());
        EXPECT_EQ(log.focused(), std::vector<std::string>{stops.back()});
        EXPECT_TRUE(detail.testAttribute(Qt::WA_KeyboardFocusChange)); // the style draws the ring
    }
    // The stand-up has attendees: the reply's button is a stop too.
    EXPECT_EQ(stops, (std::vector<std::string>{"Join", "Copy link", "Open in Calendar", "Delete", "Edit", "Join"}));
    detail.close();
}

// Each new stop of the keyboard is drawn: the ring round the grid's day, the
// strip's slider and each control of the detail popover shows only while the
// keyboard is on it, light and dark. The pictures go to VANTREL_PICTURES_DIR
// when it names a folder.
TEST_F(PanelAccessibleFocusTest, EachStopShowsTheKeyboardsRingLightAndDark)
{
    const QString pictures = qEnvironmentVariable("VANTREL_PICTURES_DIR");
    const auto save = [&pictures](QWidget& window, const QString& name) {
        if (!pictures.isEmpty()) {
            EXPECT_TRUE(window.grab().save(pictures + QStringLiteral("/focus-") + name + QStringLiteral(".png")));
        }
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        view().setPanelPalette(dark ? PanelPalette::dark() : PanelPalette::light());
        settle();
        MonthGridView& grid = *view().gridView();
        const QImage gridWith = grid.grab().toImage();
        save(controller.panel(), QStringLiteral("grid") + look);
        press(Qt::Key_Tab);
        ASSERT_EQ(model.focus(), PanelKeyMap::Focus::agenda);
        EXPECT_NE(grid.grab().toImage(), gridWith); // the grid's ring went
        save(controller.panel(), QStringLiteral("agenda") + look);
        press(Qt::Key_Tab);
        ASSERT_EQ(model.focus(), PanelKeyMap::Focus::strip);
        save(controller.panel(), QStringLiteral("strip") + look);
        press(Qt::Key_Tab);
        ASSERT_EQ(model.focus(), PanelKeyMap::Focus::grid);
        EXPECT_EQ(grid.grab().toImage(), gridWith);

        press(Qt::Key_Tab);
        while (model.focusedRow() && model.focusedRow()->item() &&
               model.focusedRow()->item()->sourceIdentifier != "sample-standup")
            press(Qt::Key_Down);
        press(Qt::Key_Return);
        EventDetailPopover& detail = wiring.detail();
        ASSERT_TRUE(detail.isOpen());
        for (const char* name : {"Join", "Copy link", "Open in Calendar", "Delete", "Edit"}) {
            QPushButton* button = detail.button(QString::fromUtf8(name));
            ASSERT_NE(button, nullptr) << name;
            const QImage before = button->grab().toImage();
            press(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), button) << name;
            EXPECT_NE(button->grab().toImage(), before) << name; // its ring
            save(detail, QStringLiteral("popover-") + QString::fromUtf8(name).replace(' ', '-').toLower() + look);
        }
        detail.close();
        settle();
        model.setFocus(PanelKeyMap::Focus::grid);
        model.setFocusedRowID(std::nullopt);
        settle();
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
