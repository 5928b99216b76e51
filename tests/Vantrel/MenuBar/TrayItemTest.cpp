/*
 * Runs the tray item against a private D-Bus session and checks what a desktop would see of it. A
 * test watcher stands for the desktop's registry, a TrayClient reads and calls the item over the
 * bus, and a recording host collects the clicks and menu choices that come back. A test makes the
 * item, then runs the event loop until it has settled on StatusNotifier, the fallback or no host.
 * The bus is shared by the whole suite, while connections are made afresh and closed after each
 * test.
 */
#include "Vantrel/MenuBar/TrayItem.h"

#include "support/PrivateEdsSession.h"
#include "support/QtTestApplication.h"
#include "support/RecordingTrayPresenterHost.h"
#include "support/StderrCapture.h"
#include "support/TestStatusNotifierWatcher.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

class TrayItemTest : public ::testing::Test {
protected:
    // The bus has to run before connect() reads its address from the environment. The tray's own
    // D-Bus types are registered before messages use them, because Qt can't marshal a type it
    // doesn't know.
    static void SetUpTestSuite()
    {
        session_ = std::make_unique<PrivateEdsSession>("vantrel-tray");
        ASSERT_TRUE(session_->startBus());
        registerDBusTrayTypes();
    }
    static void TearDownTestSuite() { session_.reset(); }

    // A connection of its own for each role, as separate processes would have.
    static QDBusConnection connect(const QString& name)
    {
        return QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), name);
    }

    // This runs after the test body has ended, so the items, watchers and clients declared there
    // are gone before their connections close.
    void TearDown() override
    {
        for (const auto& name : names_)
            QDBusConnection::disconnectFromBus(name);
    }

    // Qt keeps connections by name, so a new name is what makes a connection separate. The counter
    // is static and isn't reset between tests: the first test gets "watcher1", "item2" and
    // "client3", and later ones go on from there.
    QDBusConnection fresh(const QString& role)
    {
        const QString name = role + QString::number(++counter_);
        names_.append(name);
        return connect(name);
    }

    static QImage square(int size, QColor color)
    {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }

    // Static, so that one bus serves the suite; starting one for each test would be slow and isn't
    // needed, as the connections differ.
    static inline std::unique_ptr<PrivateEdsSession> session_;
    static inline int counter_ = 0;
    // Each test has its own fixture object, so this list holds just the names that test opened.
    QStringList names_;
};

TEST_F(TrayItemTest, RegistersWithTheWatcherAndServesItsProperties)
{
    TestStatusNotifierWatcher watcher(fresh("watcher"));
    ASSERT_TRUE(watcher.start());
    // The callback tells whether a plain system tray could serve instead. It says no here, so
    // reaching the StatusNotifier host can't be owed to the fallback.
    TrayItem item(fresh("item"), [] { return false; });
    // Registration needs messages to go back and forth, so the event loop must run before the host
    // is known.
    ASSERT_TRUE(test::processEventsUntil([&] { return item.host() == TrayItem::Host::statusNotifier; }));
    ASSERT_EQ(watcher.items, QStringList{item.statusNotifier().serviceName()});

    QList<QImage> icons;
    // The sizes are deliberately not in ascending order: the item must serve the pictures in the
    // order it was given them, and the loop below compares them by index.
    for (const int size : {16, 22, 24, 32, 48, 44})
        icons.append(square(size, QColor(255, 0, 0, 128)));
    item.setIcons(icons);
    item.setLabel(QStringLiteral("10:41"), QStringLiteral("00:00"));
    item.setToolTip(QStringLiteral("10:41"), QStringLiteral("Monday, December 14, 2026"));

    // The client has a connection of its own, so what it reads has really crossed the bus.
    TrayClient client(fresh("client"), item.statusNotifier().serviceName());
    const auto pixmaps = client.pixmaps();
    ASSERT_EQ(pixmaps.size(), 6);
    for (qsizetype i = 0; i < pixmaps.size(); ++i) {
        EXPECT_EQ(pixmaps[i].width, icons[i].width());
        EXPECT_EQ(pixmaps[i].height, icons[i].height());
        // Four bytes a pixel, so 1024 for the 16 by 16 picture. The assertion also makes sure that
        // the bytes read next exist.
        ASSERT_EQ(pixmaps[i].data.size(), icons[i].width() * icons[i].height() * 4);
        // ARGB32 in network byte order: alpha first.
        EXPECT_EQ(static_cast<unsigned char>(pixmaps[i].data[0]), 128);
        // Red stays 255 beside an alpha of 128, so the colour is sent unmultiplied; a
        // premultiplied one would be 128 here.
        EXPECT_EQ(static_cast<unsigned char>(pixmaps[i].data[1]), 255);
        EXPECT_EQ(static_cast<unsigned char>(pixmaps[i].data[2]), 0);
    }
    EXPECT_EQ(client.label(), QStringLiteral("10:41"));
    EXPECT_EQ(client.guide(), QStringLiteral("00:00"));
    const auto tip = client.toolTip();
    EXPECT_EQ(tip.title, QStringLiteral("10:41"));
    EXPECT_EQ(tip.description, QStringLiteral("Monday, December 14, 2026"));
    EXPECT_EQ(client.item(QStringLiteral("Menu")).value<QDBusObjectPath>().path(), QStringLiteral("/MenuBar"));
    EXPECT_EQ(client.item(QStringLiteral("Id")).toString(), QStringLiteral("vantrel"));

    // The same pictures again: nothing is sent.
    const int signalsBefore = item.statusNotifier().iconSignals();
    item.setIcons(icons);
    EXPECT_EQ(item.statusNotifier().iconSignals(), signalsBefore);
}

TEST_F(TrayItemTest, ClicksAndMenuEntriesReachTheHost)
{
    TestStatusNotifierWatcher watcher(fresh("watcher"));
    ASSERT_TRUE(watcher.start());
    testsupport::RecordingTrayPresenterHost host; // outlives the item
    TrayItem item(fresh("item"), [] { return false; });
    item.setHost(&host);
    // References, so they show what the host records later on.
    const std::vector<TrayPresenter::Click>& clicks = host.clicks;
    const std::vector<std::optional<QRect>>& anchors = host.anchors;
    const std::vector<int>& chosen = host.chosen;
    ASSERT_TRUE(test::processEventsUntil([&] { return item.host() == TrayItem::Host::statusNotifier; }));

    TrayClient client(fresh("client"), item.statusNotifier().serviceName());
    EXPECT_EQ(client.itemCall(QStringLiteral("Activate")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(client.itemCall(QStringLiteral("SecondaryActivate")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(client.itemCall(QStringLiteral("Activate"), {640, 24}).type(), QDBusMessage::ReplyMessage);
    // Activate counts as a primary click and SecondaryActivate as a secondary one, in the order of
    // the calls.
    EXPECT_EQ(clicks, (std::vector{TrayPresenter::Click::primary, TrayPresenter::Click::secondary,
                                   TrayPresenter::Click::primary}));
    // A call without a useful place gives no anchor. One at (640, 24) gives a rectangle of one by
    // one at that point, since the caller tells a point and not the item's size.
    EXPECT_EQ(anchors, (std::vector<std::optional<QRect>>{std::nullopt, std::nullopt, QRect(640, 24, 1, 1)}));

    const auto root = client.layout();
    std::vector<std::pair<int, QString>> shown;
    for (const auto& child : root.children) {
        // Separators have no label to compare, so a dash takes its place in the list.
        const bool separator = child.properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
        shown.emplace_back(child.id, separator ? QStringLiteral("-") : child.properties.value("label").toString());
    }
    const std::vector<std::pair<int, QString>> expected{
        {TrayMenu::title, QString()},
        {TrayMenu::showCalendar, QStringLiteral("Show Calendar")},
        {TrayMenu::separatorTop, QStringLiteral("-")},
        {TrayMenu::settings, QStringLiteral("Settings\u2026")},
        {TrayMenu::separatorBottom, QStringLiteral("-")},
        {TrayMenu::checkForUpdates, QStringLiteral("Check for Updates\u2026")},
        {TrayMenu::quit, QStringLiteral("Quit Vantrel")},
    };
    EXPECT_EQ(shown, expected);
    // The title entry is hidden but still takes the first position. That is why Show Calendar is
    // found at index 1 and Check for Updates at index 5.
    EXPECT_FALSE(root.children.front().properties.value(QStringLiteral("visible")).toBool());

    // A separator's id is sent as well, to show that it is dropped and not passed to the host as a
    // choice.
    for (const int id : {TrayMenu::showCalendar, TrayMenu::settings, TrayMenu::checkForUpdates, TrayMenu::quit,
                         TrayMenu::separatorTop})
        client.menuEvent(id);
    EXPECT_EQ(chosen, (std::vector<int>{TrayMenu::showCalendar, TrayMenu::settings, TrayMenu::checkForUpdates,
                                        TrayMenu::quit}));

    // A retitled entry shows in the next layout.
    auto menu = TrayMenu::standard();
    // Menus are replaced whole: a copy of the standard one is changed and handed to setMenu(), and
    // entries not touched keep their labels.
    menu.entry(TrayMenu::checkForUpdates)->label = QStringLiteral("Update to 1.2\u2026");
    item.setMenu(menu);
    EXPECT_EQ(client.layout().children.at(5).properties.value("label").toString(),
              QStringLiteral("Update to 1.2\u2026"));
}

// Hosts that ask for the menu with ContextMenu(x, y) get it there; every
// place a host passes is remembered as where the item was last seen.
TEST_F(TrayItemTest, ContextMenuShowsTheMenuThereAndThePlaceIsRemembered)
{
    TestStatusNotifierWatcher watcher(fresh("watcher"));
    ASSERT_TRUE(watcher.start());
    testsupport::RecordingTrayPresenterHost host; // outlives the item
    TrayItem item(fresh("item"), [] { return false; });
    item.setHost(&host);
    const std::vector<int>& chosen = host.chosen;
    ASSERT_TRUE(test::processEventsUntil([&] { return item.host() == TrayItem::Host::statusNotifier; }));
    // Nothing is known about the place until a host passes one.
    EXPECT_EQ(item.place(), std::nullopt);

    TrayClient client(fresh("client"), item.statusNotifier().serviceName());
    EXPECT_EQ(client.itemCall(QStringLiteral("Activate"), {300, 12}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(item.place(), QRect(300, 12, 1, 1));
    EXPECT_EQ(client.itemCall(QStringLiteral("Activate"), {0, 0}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(item.place(), QRect(300, 12, 1, 1)) << "(0, 0) says nothing about the place";

    EXPECT_EQ(client.itemCall(QStringLiteral("ContextMenu"), {100, 24}).type(), QDBusMessage::ReplyMessage);
    // The latest place replaces the earlier one, whichever call it came with.
    EXPECT_EQ(item.place(), QRect(100, 24, 1, 1));
    QMenu& menu = item.contextMenu();
    // The call's reply doesn't promise that the menu is on screen yet, so the test waits for it.
    ASSERT_TRUE(test::processEventsUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(menu.pos(), QPoint(100, 24));
    const auto actions = menu.actions();
    // Seven actions: the hidden title, four entries and two separators, the same positions as in
    // the menu on the bus.
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("Show Calendar"));
    // A choice in the widget menu must reach the host with the same id as one made over the bus.
    actions.at(1)->trigger();
    EXPECT_EQ(chosen, std::vector<int>{TrayMenu::showCalendar});
    // Closed by hand, so no popup stays open when the test ends.
    menu.hide();
}

TEST_F(TrayItemTest, MenuChangesReachTheBusWithoutRelayWarnings)
{
    TestStatusNotifierWatcher watcher(fresh("watcher"));
    ASSERT_TRUE(watcher.start());
    TrayItem item(fresh("item"), [] { return false; });
    ASSERT_TRUE(test::processEventsUntil([&] { return item.host() == TrayItem::Host::statusNotifier; }));

    // A listener on another connection counts the signals that arrive.
    QDBusConnection listener = fresh("listener");
    // An action is a ready-made object with a trigger() slot, so the test can receive D-Bus
    // signals without a class of its own that needs moc. Qt lets a slot take fewer arguments than
    // the signal carries, so what the signals contain is left out.
    QAction updates;
    QAction newLabels;
    int updateCount = 0;
    int labelCount = 0;
    QObject::connect(&updates, &QAction::triggered, [&] { ++updateCount; });
    QObject::connect(&newLabels, &QAction::triggered, [&] { ++labelCount; });
    const QString service = item.statusNotifier().serviceName();
    ASSERT_TRUE(listener.connect(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                 QStringLiteral("ItemsPropertiesUpdated"), &updates, SLOT(trigger())));
    ASSERT_TRUE(listener.connect(service, QStringLiteral("/StatusNotifierItem"),
                                 QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("XAyatanaNewLabel"),
                                 &newLabels, SLOT(trigger())));
    TrayClient(listener, service).label(); // the match rules are in place once this answers

    // The capture starts after the setup, so only what the two changes below print is looked at.
    test::StderrCapture capture;
    auto menu = TrayMenu::standard();
    menu.entry(TrayMenu::checkForUpdates)->label = QStringLiteral("Update to 1.2\u2026");
    item.setMenu(menu);
    item.setLabel(QStringLiteral("10:41"), QStringLiteral("00:00"));
    // Each change is expected to send one signal. Waiting for equal counts fails if a second one
    // arrives before the other kind has come.
    EXPECT_TRUE(test::processEventsUntil([&] { return updateCount == 1 && labelCount == 1; }))
        << updateCount << " " << labelCount;
    const std::string printed = capture.text();
    // Qt prints such texts when an exported object's signal has an argument of a type it can't
    // marshal, and the signal then doesn't go out.
    EXPECT_EQ(printed.find("Cannot relay signal"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Unregistered"), std::string::npos) << printed;
}

TEST_F(TrayItemTest, WithoutWatcherTheFallbackServesUntilAWatcherAppears)
{
    testsupport::RecordingTrayPresenterHost host; // outlives the item
    // No watcher is running, and the callback says that a plain tray is there, so the item has to
    // choose the fallback.
    TrayItem item(fresh("item"), [] { return true; });
    // Until it is known whether a watcher exists, the host isn't settled; checking it earlier
    // would test a passing state.
    ASSERT_TRUE(test::processEventsUntil([&] { return item.hasAnswer(); }));
    EXPECT_EQ(item.host(), TrayItem::Host::fallback);
    ASSERT_NE(item.fallback(), nullptr);
    EXPECT_TRUE(item.fallback()->isVisible());
    // The tooltip is set while the fallback serves. It is read again at the end from the
    // StatusNotifier side, to show that the item keeps its content when the host changes.
    item.setToolTip(QStringLiteral("10:41"), QStringLiteral("Monday"));
    // The host is set after the fallback has appeared, so its menu must not depend on a host known
    // from the start.
    item.setHost(&host);
    const std::vector<int>& chosen = host.chosen;
    const auto actions = item.fallback()->menu().actions();
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("Show Calendar"));
    // Index 3 is Settings, after the hidden title, Show Calendar and the first separator.
    actions.at(3)->trigger();
    EXPECT_EQ(chosen, std::vector<int>{TrayMenu::settings});

    // The item has to notice a watcher that starts later and register without being told to.
    TestStatusNotifierWatcher watcher(fresh("watcher"));
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(test::processEventsUntil([&] { return item.host() == TrayItem::Host::statusNotifier; }));
    EXPECT_EQ(watcher.items, QStringList{item.statusNotifier().serviceName()});
    // The fallback object still exists but is hidden, or the user would see two icons.
    EXPECT_FALSE(item.fallback()->isVisible());
    TrayClient client(fresh("client"), item.statusNotifier().serviceName());
    EXPECT_EQ(client.toolTip().title, QStringLiteral("10:41"));
}

TEST_F(TrayItemTest, WithoutWatcherOrTrayTheItemWaitsQuietly)
{
    TrayItem item(fresh("item"), [] { return false; });
    std::vector<TrayItem::Host> announced;
    // The item answers from the event loop, so connecting before the loop runs is what catches the
    // first announcement.
    QObject::connect(&item, &TrayItem::hostChanged, [&](TrayItem::Host host) { announced.push_back(host); });
    ASSERT_TRUE(test::processEventsUntil([&] { return item.hasAnswer(); }));
    // Those who tell the user how the calendar opens hear that there is no tray.
    EXPECT_TRUE(test::processEventsUntil([&] { return !announced.empty(); }));
    EXPECT_EQ(announced, std::vector<TrayItem::Host>{TrayItem::Host::none});
    EXPECT_EQ(item.host(), TrayItem::Host::none);
    // With no tray to sit in, no fallback is created at all.
    EXPECT_EQ(item.fallback(), nullptr);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
