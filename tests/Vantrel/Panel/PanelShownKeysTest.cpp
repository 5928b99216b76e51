// The keys the panel shows (the gear menu's shortcuts, its controls'
// tooltips, the month title's menu) are the keyboard map's, as a hand finds
// them; and Refresh does the same from its key and from the gear menu.

#include "Vantrel/Panel/PanelViewWiring.h"
#include "support/QtTestApplication.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"
#include "Vantrel/Panel/PanelKeyInput.h"
#include "Vantrel/Panel/Views/AgendaItemDelegate.h"
#include "Vantrel/Panel/Views/AgendaListModel.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/ChromeIconButton.h"
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/PanelChrome.h"
#include "Vantrel/Panel/Views/PanelView.h"
#include "Vantrel/Panel/Views/TimeZoneStripView.h"
#include "support/RecordingPanelActions.h"
#include "support/SampleDataSource.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using Command = PanelKeyMap::Command;
using Kind = PanelKeyMap::Command::Kind;
using Key = PanelKeyMap::Key;
using Modifiers = PanelKeyMap::Modifiers;
using KeyCode = PanelKeyMap::KeyCode;

// Each key as the desktop writes it (Command is Ctrl, Option Alt, Control
// Super), arrows as arrows.
TEST(PanelKeyText, ReadsAsTheDesktopWritesKeys)
{
    const Modifiers command = Modifiers::command;
    const struct {
        Key key;
        const char* text;
    } cases[] = {
        {Key::typed(command, 'n'), "Ctrl+N"},
        {Key::typed(command | Modifiers::shift, 't'), "Ctrl+Shift+T"},
        {Key::typed(command | Modifiers::option, 'r'), "Ctrl+Alt+R"},
        {Key::typed(command, ','), "Ctrl+,"},
        {Key::typed(command | Modifiers::shift, 'c'), "Ctrl+Shift+C"},
        {Key::typed(Modifiers::none, 'p'), "P"},
        {Key::code(Modifiers::none, KeyCode::space), "Space"},
        {Key::code(Modifiers::none, KeyCode::deleteKey), "Backspace"},
        {Key::code(Modifiers::option, KeyCode::left), "Alt+←"},
        {Key::code(Modifiers::option, KeyCode::right), "Alt+→"},
        {Key::code(Modifiers::shift | Modifiers::option, KeyCode::up), "Alt+Shift+↑"},
        {Key::typed(Modifiers::control, 'j'), "Super+J"},
        {Key::code(Modifiers::none, 999), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panelKeyText(c.key), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(withPanelKey(QStringLiteral("Delete"), Kind::agendaDelete), QStringLiteral("Delete (Backspace)"));
    // A move is shown with the key of its direction.
    EXPECT_EQ(withPanelKey(QStringLiteral("Next month"), Command::of(Kind::moveMonths, 1)),
              QStringLiteral("Next month (Alt+→)"));
}

// A panel source whose access can change without telling the panel, as the
// calendar service's can before its first answer.
class QuietlyChangingSource final : public PanelDataSource {
public:
    explicit QuietlyChangingSource(SampleDataSource& sample) : sample_(sample) {}
    PanelAccessState access = PanelAccessState::granted;

    std::vector<PanelCalendar> calendars() const override { return sample_.calendars(); }
    PanelAccessState accessState() const override { return access; }
    std::vector<DayItem> items(const DayRange& range) override { return sample_.items(range); }
    std::vector<DayItem> overdueReminders(DayDate day) const override { return sample_.overdueReminders(day); }
    PanelEventDetail detail(const DayItem& item) override { return sample_.detail(item); }
    void setCompleted(const DayItem& item, bool completed) override { sample_.setCompleted(item, completed); }
    Signal<>& changes() override { return sample_.changes(); }

private:
    SampleDataSource& sample_;
};

// The sample items of Saturday 14 March 2026 at 09:25, the stand-up at 09:30
// a meeting with a link, three time zones, in a panel wired to its views.
class PanelShownKeysTest : public ::testing::Test {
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

    PanelShownKeysTest()
    {
        settings.set("appearance.timeZones", SettingsStore::Value::array({{{"identifier", "Asia/Tokyo"}},
                                                                          {{"identifier", "America/New_York"}},
                                                                          {{"identifier", "Europe/Berlin"}}}));
        controller.show(QRect(1200, 2, 24, 24));
        settle();
    }
    ~PanelShownKeysTest() override { controller.hide(); }

    void settle()
    {
        main.advance(0.2);
        QApplication::processEvents();
    }

    // The text of the tooltip shown when the pointer rests at the point.
    static QString restOn(QWidget* widget, QPoint at)
    {
        QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &help);
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return text;
    }
    static QString restOn(QWidget* widget) { return restOn(widget, widget->rect().center()); }

    const AgendaRow* row(const std::string& sourceID) const
    {
        for (const AgendaRow& each : model.agendaRows()) {
            if (each.item() && each.item()->sourceIdentifier == sourceID)
                return &each;
        }
        return nullptr;
    }

    QApplication& app = *qApp;
    const PlatformCalendar calendar{"en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian"};
    const DayDate today = *DayDate::make(2026, 3, 14);
    const std::vector<DayItem> items = itemsWithAMeeting(calendar, today);
    SampleDataSource sample{SampleMode::full, calendar, items, SampleDataSource::sampleDetails(items)};
    QuietlyChangingSource source{sample};
    MemorySettingsStore settings;
    ManualExecutor main;
    UndoManager undo;
    const std::function<Instant()> clock =
        ServiceClock::fake(main.clock(), today.date(calendar, std::nullopt, 9, 25)).now;
    PanelModel model{{.dataSource = source, .settings = settings, .main = main, .clock = clock, .calendar = calendar}};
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
    // As the application does, the controller has its actions and commands
    // before the panel's views are built.
    PanelController& answered(PanelController& panel)
    {
        panel.setActions(actions);
        panel.setCommands(actions);
        return panel;
    }
    PanelViewWiring wiring{answered(controller), main,
                           [this] { return static_cast<double>(main.clock()->now().count()) / 1e9; }};
};

// What a menu that `open` opens says to assistive technology: its items'
// names (separators left out), read as it shows; it is then closed.
struct OpenedMenu {
    QMenu* menu = nullptr;
    QPoint at;
    QStringList items;
};
OpenedMenu readOpenedMenu(const std::function<void()>& open)
{
    OpenedMenu seen;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        look.stop();
        seen.menu = menu;
        seen.at = menu->pos();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(menu);
        for (int i = 0; i < element->childCount(); ++i) {
            const QString name = element->child(i)->text(QAccessible::Name);
            if (!name.isEmpty())
                seen.items << name;
        }
        menu->close();
    });
    look.start();
    open();
    EXPECT_TRUE(test::processEventsUntil([&] { return seen.menu != nullptr; }, "a menu opened"));
    return seen;
}

// The gear menu ("More actions") opens from the keyboard: F10 (the key of a
// window's primary menu on this desktop), and Space on the gear when it has
// the focus; its actions open it too, and its items are spoken by name.
TEST_F(PanelShownKeysTest, TheGearMenuOpensFromTheKeyboardAndFromItsActions)
{
    TopBarView& bar = *wiring.view()->topBar();
    QToolButton* gear = bar.gearButton();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(gear);
    ASSERT_TRUE(element && element->actionInterface());
    EXPECT_EQ(element->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(element->text(QAccessible::Name), "More actions");
    EXPECT_TRUE(element->state().focusable);
    const QStringList expected{"New event\u2026", "Go to date\u2026",        "Open in Calendar", "Refresh",
                               "Settings\u2026",  "Check for Updates\u2026", "Quit Vantrel"};
    const struct {
        const char* way;
        std::function<void()> open;
    } ways[] = {
        {"F10", [this] { QTest::keyClick(&controller.panel(), Qt::Key_F10); }},
        {"Space on the focused gear",
         [gear] {
             gear->setFocus(Qt::OtherFocusReason);
             QTest::keyClick(gear, Qt::Key_Space);
         }},
        {"its ShowMenu action",
         [element] { element->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction()); }},
        {"its Press action",
         [element] { element->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); }},
    };
    // Pinned: on the offscreen platform a menu's window becomes the active
    // one, and the panel would hide as it does for another application.
    model.togglePin();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        const OpenedMenu seen = readOpenedMenu(way.open);
        EXPECT_EQ(seen.menu, bar.gearMenu());
        EXPECT_EQ(seen.items, expected);
        settle();
    }
    model.togglePin();
}

// An agenda row's context menu opens from the keyboard (the Menu key and
// Shift+F10) under the focused row, and its items are spoken by name.
TEST_F(PanelShownKeysTest, ARowsContextMenuOpensFromTheKeyboard)
{
    model.togglePin();
    const struct {
        const char* way;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } ways[] = {{"the Menu key", Qt::Key_Menu, Qt::NoModifier}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        ASSERT_TRUE(row("sample-standup"));
        model.setFocus(PanelKeyMap::Focus::agenda);
        model.setFocusedRowID(row("sample-standup")->id());
        settle();
        const OpenedMenu seen = readOpenedMenu([&] { QTest::keyClick(&controller.panel(), way.key, way.modifiers); });
        EXPECT_TRUE(seen.items.contains("Edit\u2026")) << seen.items.join(", ").toStdString();
        EXPECT_TRUE(seen.items.contains("Join meeting"));
        EXPECT_TRUE(seen.items.contains("Delete\u2026"));
        // At the row, not where the pointer happens to be.
        const auto rowRect = wiring.view()->agendaView()->anchor(row("sample-standup")->id());
        ASSERT_TRUE(rowRect);
        EXPECT_LE(std::abs(seen.at.y() - rowRect->bottom()), 2) << seen.at.y() << " " << rowRect->bottom();
        settle();
    }
    model.togglePin();
}

// Every key shown in the panel is the one the keyboard map gives its command
// by: resting the pointer on each control shows its words and that key, the
// month title's menu names it, and the gear menu's items carry it.
TEST_F(PanelShownKeysTest, EveryShownKeyIsTheKeyboardMapsKeyOfItsCommand)
{
    PanelView* view = wiring.view();
    ASSERT_NE(view, nullptr);
    MonthHeaderView* header = view->monthHeader();
    // Texts compared as UTF-8, so that a failure prints them.
    const auto shown = [](const char* words, Command command) {
        const auto key = PanelKeyMap::shownKey(command);
        EXPECT_TRUE(key.has_value()) << words;
        return std::string(words) + " (" + (key ? panelKeyText(*key).toStdString() : std::string()) + ")";
    };

    // The gear menu.
    const struct {
        const char* title;
        Kind kind;
    } gear[] = {{"New event…", Kind::newEvent},
                {"Go to date…", Kind::goToDate},
                {"Open in Calendar", Kind::openInCalendar},
                {"Refresh", Kind::refresh},
                {"Settings…", Kind::settings}};
    for (const auto& item : gear) {
        QAction* found = nullptr;
        for (QAction* action : view->topBar()->gearMenu()->actions()) {
            if (action->text() == QString::fromUtf8(item.title))
                found = action;
        }
        ASSERT_NE(found, nullptr) << item.title;
        EXPECT_EQ(found->shortcut(), panelKeySequence(*PanelKeyMap::shownKey(Command::of(item.kind)))) << item.title;
        EXPECT_FALSE(found->shortcut().isEmpty()) << item.title;
    }

    // The month title's context menu, from a right click on the title.
    std::vector<std::string> titleMenu;
    QTimer::singleShot(0, [&titleMenu] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            for (QAction* action : popup->actions())
                titleMenu.push_back(action->text().toStdString());
            QTest::keyClick(popup, Qt::Key_Escape);
        }
    });
    QWidget* title = header->titleButton();
    QTest::mouseClick(title->window()->windowHandle(), Qt::RightButton, {},
                      title->mapTo(title->window(), title->rect().center()));
    EXPECT_EQ(titleMenu, std::vector<std::string>{shown("Go to date…", Command::of(Kind::goToDate))});

    // The tooltips of the month header, the agenda's Join button and the
    // strip's Now button.
    model.select(today.addingDays(3));
    model.setTravelOffsetMinutes(60);
    settle();
    ASSERT_TRUE(header->todayButton()->isVisible());
    TimeZoneStripView* strip = view->strip();
    ASSERT_TRUE(strip->nowButton()->isVisible());
    const struct {
        const char* place;
        QWidget* widget;
        const char* words;
        Command command;
    } tips[] = {
        {"previous month", header->previousButton(), "Previous month", Command::of(Kind::moveMonths, -1)},
        {"next month", header->nextButton(), "Next month", Command::of(Kind::moveMonths, 1)},
        {"month title", header->titleButton(), "Go to today", Command::of(Kind::today)},
        {"today", header->todayButton(), "Go to today", Command::of(Kind::today)},
        {"pin", header->pinButton(), "Keep the panel open", Command::of(Kind::togglePin)},
        {"new event", header->newEventButton(), "New event", Command::of(Kind::newEvent)},
        {"now", strip->nowButton(), "Back to now", Command::of(Kind::stripNow)},
    };
    for (const auto& tip : tips)
        EXPECT_EQ(restOn(tip.widget).toStdString(), shown(tip.words, tip.command)) << tip.place;

    model.select(today);
    settle();
    AgendaView* agenda = view->agendaView();
    int meeting = -1;
    for (int i = 0; i < agenda->listModel()->rowCount(); ++i) {
        const AgendaRow* each = agenda->listModel()->row(i);
        if (each && each->item() && each->item()->sourceIdentifier == "sample-standup")
            meeting = i;
    }
    ASSERT_GE(meeting, 0);
    const QRect rowRect = agenda->visualRect(agenda->listModel()->index(meeting));
    const auto layout =
        agenda->delegate()->itemLayout(agenda->content(), *agenda->listModel()->row(meeting)->item(), QRectF(rowRect));
    EXPECT_EQ(restOn(agenda->viewport(), layout.join.center().toPoint()).toStdString(),
              shown("Join Example meeting", Command::of(Kind::joinNextMeeting)));

    // The detail popover's buttons.
    const AgendaRow* standup = row("sample-standup");
    ASSERT_NE(standup, nullptr);
    controller.openDetail(*standup);
    settle();
    ASSERT_TRUE(wiring.detail().isOpen());
    const struct {
        const char* button;
        const char* words;
        Kind kind;
    } buttons[] = {
        {"Join", "Join", Kind::joinNextMeeting},
        {"Copy link", "Copy the meeting link", Kind::agendaCopyLink},
        {"Delete", "Delete", Kind::agendaDelete},
        {"Edit", "Edit", Kind::agendaEdit},
    };
    for (const auto& b : buttons) {
        QPushButton* button = wiring.detail().button(QString::fromUtf8(b.button));
        ASSERT_NE(button, nullptr) << b.button;
        EXPECT_EQ(restOn(button).toStdString(), shown(b.words, Command::of(b.kind))) << b.button;
    }
    wiring.detail().close();
}

// The detail popover reads the keys its tooltips name: the keyboard map's
// keys of the agenda's commands on an item, and the key that joins a meeting.
TEST_F(PanelShownKeysTest, TheDetailTakesTheKeysItsTooltipsName)
{
    const auto press = [this](Command command) {
        const QKeyCombination key = panelKeySequence(*PanelKeyMap::shownKey(command))[0];
        QTest::keyClick(&wiring.detail(), key.key(), key.keyboardModifiers());
        settle();
    };
    const auto open = [this] {
        controller.openDetail(*row("sample-standup"));
        settle();
        EXPECT_TRUE(wiring.detail().isOpen());
        return row("sample-standup")->item()->id();
    };

    // Pinned, so that joining leaves the panel open.
    model.togglePin();
    std::string id = open();
    press(Command::of(Kind::agendaCopyLink));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://meet.example.com/abc"));
    EXPECT_TRUE(wiring.detail().showsCopied());
    press(Command::of(Kind::joinNextMeeting));
    EXPECT_EQ(actions.joined, std::vector<std::string>{"https://meet.example.com/abc"});
    press(Command::of(Kind::agendaEdit));
    EXPECT_EQ(actions.calls, std::vector<std::string>{"edit " + id});

    actions.calls.clear();
    id = open();
    press(Command::of(Kind::agendaDelete));
    EXPECT_EQ(actions.calls, std::vector<std::string>{"delete " + id});
    model.togglePin();
}

// Refresh is one command: from its key and from the gear menu the
// application refetches once and the panel reads access and calendars again
// at once (here the access, which changed without telling the panel).
TEST_F(PanelShownKeysTest, RefreshDoesTheSameFromItsKeyAndFromTheGearMenu)
{
    const auto gearRefresh = [this] {
        QToolButton* gear = wiring.view()->topBar()->gearButton();
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("Refresh")) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            }
        });
        QTest::mouseClick(gear, Qt::LeftButton);
    };
    const auto keyRefresh = [this] {
        const QKeyCombination key = panelKeySequence(*PanelKeyMap::shownKey(Command::of(Kind::refresh)))[0];
        QTest::keyClick(&controller.panel(), key.key(), key.keyboardModifiers());
    };
    const struct {
        const char* way;
        std::function<void()> refresh;
    } ways[] = {{"its key", keyRefresh}, {"the gear menu", gearRefresh}};
    // Pinned: on the offscreen platform a menu's window becomes the active
    // one, and the panel would hide as it does for another application.
    model.togglePin();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        source.access = PanelAccessState::granted;
        model.reload();
        settle();
        actions.calls.clear();
        ASSERT_EQ(model.accessState(), PanelAccessState::granted);

        source.access = PanelAccessState::denied;
        way.refresh();
        settle();
        EXPECT_EQ(actions.calls, std::vector<std::string>{"refresh"});
        EXPECT_EQ(model.accessState(), PanelAccessState::denied);
    }
    model.togglePin();
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
