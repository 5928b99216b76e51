#include "Vantrel/Composer/ComposerWindowController.h"

#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/ComposerUndoRegistrar.h"
#include "Vantrel/Shell/DebugSnapshot.h"
#include "Vantrel/Shell/ReducedMotion.h"
#include "Vantrel/Shell/SegmentedControl.h"
#include "support/AccessibleAncestry.h"
#include "support/ComposerTestSupport.h"
#include "support/DefaultLocale.h"
#include "support/OtherCalendarLocales.h"
#include "support/RecordingComposerHost.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include "Platform/MemorySettingsStore.h"
#include "support/QtTestApplication.h"
#include "support/ReducedMotionOverride.h"
#include "support/SessionBusEnvironment.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using composertest::at;
using Model = ComposerFormModel;

class ComposerWindowControllerTest : public ::testing::Test {
protected:
    composertest::World world;
    MemorySettingsStore settings;
    testsupport::RecordingComposerHost host;
    // The system's events, for a controller that follows them: it outlives the controller.
    SystemEventSource systemEvents;
    std::unique_ptr<ComposerWindowController> controller;

    void SetUp() override
    {
        host.undo = &world.undo;
        host.zones = {"Asia/Tokyo"};
        controller = makeController();
    }

    // A controller of its own for each case of a table, after the last one went.
    std::unique_ptr<ComposerWindowController> makeController()
    {
        return std::make_unique<ComposerWindowController>(
            world.store, composertest::calendar(), [this] { return world.defaults(); }, host, settings, world.main);
    }

    EventDraft draft() const
    {
        return EventDraft::newDraft(*DayDate::make(2024, 3, 21), world.now(), composertest::calendar(),
                                    world.defaults());
    }

    void openNew()
    {
        controller->open(Model::Mode::newItem(), draft(), std::nullopt, nullptr);
        QApplication::setActiveWindow(controller->window());
        controller->form()->titleField()->setFocus();
        QApplication::processEvents();
    }

    void settle()
    {
        world.main.runUntilIdle();
        QApplication::processEvents();
    }
};

// A screen reader finds the composer as a window, and its section boxes as
// groupings inside it: walking up from any field, the first window it meets
// is the composer, active and named by its title.
TEST_F(ComposerWindowControllerTest, AssistiveTechnologyFindsTheWindowAboveEachField)
{
    openNew();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(controller->window());
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "New event");
    EXPECT_TRUE(window->state().active);
    int fields = 0;
    for (QWidget* field : controller->window()->findChildren<QWidget*>()) {
        if (field->focusPolicy() == Qt::NoFocus || !field->isVisibleTo(controller->window()))
            continue;
        ++fields;
        const auto roles = testsupport::ancestorRoles(field);
        ASSERT_FALSE(roles.empty());
        EXPECT_EQ(roles.back(), QAccessible::Window) << field->metaObject()->className();
        EXPECT_EQ(std::count_if(roles.begin(), roles.end(), testsupport::isWindowRole), 1)
            << field->metaObject()->className() << " " << field->accessibleName().toStdString();
    }
    EXPECT_GE(fields, 5);
    const auto sections = controller->window()->findChildren<QFrame*>(QStringLiteral("composerSection"));
    ASSERT_FALSE(sections.empty());
    for (QFrame* section : sections)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(section)->role(), QAccessible::Grouping);
}

TEST_F(ComposerWindowControllerTest, TypingATitleAndReturnSaves)
{
    openNew();
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_EQ(controller->window()->windowTitle(), "New event");
    EXPECT_TRUE(controller->form()->kindPicker()->isVisibleTo(controller->window()));
    EXPECT_FALSE(controller->form()->deleteButton()->isVisibleTo(controller->window()));
    QTest::keyClicks(controller->form()->titleField(), "Dentist");
    QTest::keyClick(controller->form()->titleField(), Qt::Key_Return);
    settle();
    ASSERT_EQ(world.store->events.size(), 1u);
    EXPECT_EQ(world.store->events.begin()->second.title, "Dentist");
    EXPECT_EQ(host.saved, std::vector<std::string>{"event-1"});
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_TRUE(settings.stringValue(ComposerWindowController::placementKey).has_value());
    EXPECT_EQ(world.undo.undoActionName(), "Add Event");
}

// While the calendar service cannot be reached the form says so where the
// calendar would be, offers to try again, and saves nothing; when the service
// is back (with its calendars), the form takes the default calendar and saves.
TEST_F(ComposerWindowControllerTest, WhileTheCalendarServiceIsAwayTheFormSaysSoAndSavesNothing)
{
    const test::SessionBusEnvironment bus(true);
    const auto calendars = world.store->groups;
    world.store->groups.clear();
    world.store->defaultCalendarID.reset();
    world.store->access = ComposerReminderAccess::denied;
    controller->setServiceAvailable(false);
    openNew();
    ComposerForm& form = *controller->form();
    QWidget* window = controller->window();
    ASSERT_TRUE(form.serviceNotice()->isVisibleTo(window));
    EXPECT_FALSE(form.calendarPopUp()->isVisibleTo(window));
    QStringList texts;
    for (const QLabel* label : form.serviceNotice()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{"Calendar service not available",
                                  "Make sure Evolution Data Server is installed and running, then try again."}));
    EXPECT_EQ(form.serviceButton()->text(), "Try Again");

    QTest::keyClicks(form.titleField(), "Dentist");
    EXPECT_FALSE(form.saveButton()->isEnabled());
    QTest::keyClick(form.titleField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(world.store->events.empty());
    EXPECT_EQ(host.beeps, 1);
    EXPECT_FALSE(form.messageLabel()->isVisibleTo(window)) << form.messageLabel()->text().toStdString();
    ASSERT_EQ(controller->window(), window);
    QTest::mouseClick(form.serviceButton(), Qt::LeftButton);
    EXPECT_EQ(host.serviceTries, 1);

    // The reminder face says the same.
    controller->model()->setKind(Model::Kind::reminder);
    EXPECT_TRUE(form.accessSection()->isVisibleTo(window));
    EXPECT_EQ(form.accessHeading()->text(), "Calendar service not available");
    EXPECT_EQ(form.accessButton()->text(), "Try Again");
    QTest::mouseClick(form.accessButton(), Qt::LeftButton);
    EXPECT_EQ(host.serviceTries, 2);
    EXPECT_EQ(host.accessSettingsOpened, 0);
    controller->model()->setKind(Model::Kind::event);

    world.store->groups = calendars;
    world.store->defaultCalendarID = "home";
    world.store->access = ComposerReminderAccess::granted;
    controller->setServiceAvailable(true);
    EXPECT_FALSE(form.serviceNotice()->isVisibleTo(window));
    EXPECT_TRUE(form.calendarPopUp()->isVisibleTo(window));
    EXPECT_EQ(controller->model()->calendarIdentifier(), "home");
    EXPECT_TRUE(form.saveButton()->isEnabled());
    QTest::keyClick(form.titleField(), Qt::Key_Return);
    settle();
    ASSERT_EQ(world.store->events.size(), 1u);
    EXPECT_EQ(world.store->events.begin()->second.calendarIdentifier, std::optional<std::string>("home"));
}

TEST_F(ComposerWindowControllerTest, SavingWithoutATitleBeepsAndExplains)
{
    openNew();
    QTest::keyClick(controller->form()->titleField(), Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(host.beeps, 1);
    EXPECT_TRUE(controller->form()->messageLabel()->isVisibleTo(controller->window()));
    EXPECT_EQ(controller->form()->messageLabel()->text(), "Give it a title");
    EXPECT_TRUE(world.store->events.empty());
}

TEST_F(ComposerWindowControllerTest, EscapeClosesACleanFormAndAsksForADirtyOne)
{
    openNew();
    QTest::keyClick(controller->form()->titleField(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_EQ(host.closes, 1);

    openNew();
    QTest::keyClicks(controller->form()->titleField(), "Lunch");
    QTest::keyClick(controller->form()->titleField(), Qt::Key_W, Qt::ControlModifier);
    settle();
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_TRUE(controller->model()->confirmingDiscard());
    // Another request while the dirty form is open is refused.
    controller->open(Model::Mode::newItem(), draft(), std::nullopt, nullptr);
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(controller->model()->draft().title, "Lunch");
}

// Switching an untouched new event to a reminder (and back) with the mouse
// changes nothing the user would lose: Cancel closes without asking.
TEST_F(ComposerWindowControllerTest, AKindSwitchAloneLeavesTheFormUntouched)
{
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "reminder, then event" : "reminder");
        openNew();
        auto* picker = static_cast<SegmentedControl*>(controller->form()->kindPicker());
        QTest::mouseClick(picker->button(1), Qt::LeftButton);
        settle();
        ASSERT_EQ(controller->model()->kind(), Model::Kind::reminder);
        if (back) {
            QTest::mouseClick(picker->button(0), Qt::LeftButton);
            settle();
            ASSERT_EQ(controller->model()->kind(), Model::Kind::event);
        }
        EXPECT_FALSE(controller->form()->saveButton()->isEnabled());
        QTest::mouseClick(controller->form()->cancelButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(controller->window(), nullptr) << "asked: Discard changes?";
        controller.reset();
        controller = makeController();
    }
}

// The window is always as tall as its form, growing and shrinking with the
// rows the user brings in and takes out, and has no size of its own: it
// cannot be resized, maximised or made full-screen.
TEST_F(ComposerWindowControllerTest, TheWindowFitsItsFormEachTime)
{
    const testsupport::ReducedMotionOverride reducedMotion(true);
    openNew();
    QWidget* window = controller->window();
    ComposerForm& form = *controller->form();
    const QSize opened = window->size();
    const auto fits = [&] {
        EXPECT_EQ(window->minimumSize(), window->size());
        EXPECT_EQ(window->maximumSize(), window->size());
        return window->height();
    };
    const auto chooseRepeat = [&](int index) {
        QComboBox* repeat = form.repeatPicker();
        QTest::mouseClick(repeat, Qt::LeftButton);
        QApplication::processEvents();
        QWidget* list = repeat->view();
        ASSERT_TRUE(list->isVisible()) << "the menu did not open";
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        settle();
    };
    EXPECT_EQ(fits(), opened.height());
    // A check box takes clicks on its box and title, not on the rest of its row.
    const QPoint onTheBox(8, form.allDayBox()->height() / 2);

    chooseRepeat(6); // Custom…
    ASSERT_TRUE(controller->model()->repeat().showsCustomRows());
    const int custom = fits();
    EXPECT_GT(custom, opened.height() + 40) << "the custom rows";

    chooseRepeat(0); // Never
    ASSERT_EQ(form.repeatPicker()->currentText(), "Never");
    EXPECT_EQ(fits(), opened.height()) << "blank space under the buttons";

    QTest::mouseClick(form.allDayBox(), Qt::LeftButton, {}, onTheBox);
    settle();
    ASSERT_TRUE(controller->model()->draft().isAllDay);
    const int allDay = fits();
    EXPECT_LT(allDay, opened.height()) << "no time zone row";
    QTest::mouseClick(form.allDayBox(), Qt::LeftButton, {}, onTheBox);
    settle();
    EXPECT_EQ(fits(), opened.height());

    // Titled and closable only.
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    window->resize(opened.width() + 100, opened.height() + 100);
    EXPECT_EQ(window->size(), opened);
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        window->setWindowState(state);
        QApplication::processEvents();
        EXPECT_EQ(window->windowState(), Qt::WindowNoState);
        EXPECT_EQ(window->size(), opened);
    }
}

// The window moves to its form's new size in its resize time (0.2 s per 150
// pixels, at most 0.15 s), keeping its top edge; under reduced motion at once.
TEST_F(ComposerWindowControllerTest, TheWindowMovesToItsNewSize)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        const testsupport::ReducedMotionOverride reducedMotion(reduced);
        openNew();
        QWidget* window = controller->window();
        const QSize opened = window->size();
        const int top = window->geometry().top();
        controller->form()->repeatPicker()->setFocus();
        QTest::keyClick(controller->form()->repeatPicker(), Qt::Key_End); // Custom…
        settle();
        ASSERT_TRUE(controller->model()->repeat().showsCustomRows());
        QVariantAnimation* motion = controller->fitMotion();
        if (reduced) {
            EXPECT_EQ(motion, nullptr);
            EXPECT_GT(window->height(), opened.height() + 40);
        } else {
            ASSERT_NE(motion, nullptr);
            const QSize grown = motion->endValue().toSize();
            EXPECT_GT(grown.height(), opened.height() + 40);
            EXPECT_EQ(motion->duration(), ComposerWindowController::fitMilliseconds(grown.height() - opened.height()));
            EXPECT_LE(motion->duration(), 150);
            EXPECT_EQ(ComposerWindowController::fitMilliseconds(75), 100);
            EXPECT_LT(window->height(), grown.height()) << "not there yet";
            motion->setCurrentTime(motion->duration());
            EXPECT_EQ(window->size(), grown);
        }
        EXPECT_EQ(window->geometry().top(), top);
        controller.reset();
        controller = makeController();
    }
}

// The footer's question rows unfold and fold in 0.12 s, easing out; under
// reduced motion they come and go at once.
TEST_F(ComposerWindowControllerTest, QuestionRowsUnfoldAndFold)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        const testsupport::ReducedMotionOverride reducedMotion(reduced);
        openNew();
        ComposerForm& form = *controller->form();
        QWidget* row = form.discardRow();
        QTest::keyClicks(form.titleField(), "Lunch");
        QTest::mouseClick(form.cancelButton(), Qt::LeftButton);
        settle();
        ASSERT_TRUE(controller->model()->confirmingDiscard());
        EXPECT_TRUE(row->isVisibleTo(controller->window()));
        QPropertyAnimation* unfold = form.questionMotion(row);
        if (reduced) {
            EXPECT_EQ(unfold, nullptr);
        } else {
            ASSERT_NE(unfold, nullptr);
            EXPECT_EQ(unfold->duration(), 120);
            EXPECT_EQ(unfold->easingCurve().type(), QEasingCurve::OutQuad);
            EXPECT_EQ(unfold->startValue().toInt(), 0);
            EXPECT_EQ(unfold->endValue().toInt(), row->sizeHint().height());
            unfold->setCurrentTime(120);
            settle();
            EXPECT_EQ(form.questionMotion(row), nullptr);
        }
        EXPECT_EQ(row->height(), row->sizeHint().height());
        EXPECT_EQ(controller->window()->height(), controller->window()->layout()->sizeHint().height());

        QTest::mouseClick(form.keepEditingButton(), Qt::LeftButton);
        settle();
        QPropertyAnimation* fold = form.questionMotion(row);
        if (reduced) {
            EXPECT_EQ(fold, nullptr);
        } else {
            ASSERT_NE(fold, nullptr);
            EXPECT_EQ(fold->endValue().toInt(), 0);
            EXPECT_TRUE(row->isVisibleTo(controller->window())) << "folding";
            fold->setCurrentTime(120);
            settle();
        }
        EXPECT_FALSE(row->isVisibleTo(controller->window()));
        controller.reset();
        controller = makeController();
    }
}

// "Keep editing" and "Discard" keep a margin around their titles.
TEST_F(ComposerWindowControllerTest, TheDiscardQuestionsButtonsKeepTheirPadding)
{
    const testsupport::ReducedMotionOverride reducedMotion(true);
    openNew();
    ComposerForm& form = *controller->form();
    QTest::keyClicks(form.titleField(), "Lunch");
    QTest::keyClick(form.titleField(), Qt::Key_Escape);
    settle();
    for (QPushButton* button : form.discardRow()->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->text().toStdString());
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        EXPECT_GE(button->width() - text, 2 * 12);
    }
}

// The location field is followed by a pin, which is no element of its own.
TEST_F(ComposerWindowControllerTest, TheLocationRowEndsWithAPin)
{
    openNew();
    QLineEdit* location = nullptr;
    for (auto* field : controller->form()->findChildren<QLineEdit*>())
        if (field->accessibleName() == "Location")
            location = field;
    ASSERT_NE(location, nullptr);
    QWidget* row = location->parentWidget();
    EXPECT_EQ(row->width() - location->geometry().right() - 1, 6 + 12);
    const QImage shot = row->grab().toImage();
    const QColor background = shot.pixelColor(shot.width() - 1, 0);
    int inked = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = shot.width() - static_cast<int>(12 * shot.devicePixelRatio()); x < shot.width(); ++x)
            inked += shot.pixelColor(x, y) != background;
    EXPECT_GT(inked, 10) << "no pin drawn";
    EXPECT_TRUE(row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly) == QList<QWidget*>{location});
}

// A save still running when its composer is replaced reports to the
// application when it ends, and leaves the composer opened since alone. (The
// user cannot discard a form while it saves: the window takes no key then;
// an unchanged event saved is replaced by the next composer asked for.)
TEST_F(ComposerWindowControllerTest, ASaveEndingAfterItsFormWasReplacedLeavesTheNextComposerOpen)
{
    EventDraft stored = draft();
    stored.title = "Lunch";
    world.store->events["lunch"] = stored;
    controller->open(Model::Mode::edit("lunch", false), stored, std::nullopt, nullptr);
    QApplication::setActiveWindow(controller->window());
    QApplication::processEvents();
    ASSERT_FALSE(controller->model()->isDirty());
    QTest::mouseClick(controller->form()->saveButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(controller->model()->isBusy()) << "the store has not answered yet";
    QTest::keyClick(controller->form()->titleField(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(controller->model()->confirmingDiscard());
    ASSERT_NE(controller->window(), nullptr) << "Escape while it saves";

    openNew();
    QTest::keyClicks(controller->form()->titleField(), "Gym");
    settle(); // the first save ends now
    EXPECT_EQ(host.saved, std::vector<std::string>{"lunch"});
    ASSERT_NE(controller->window(), nullptr) << "the new composer stays open";
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->form()->titleField()->text(), "Gym");
    EXPECT_EQ(controller->model()->draft().title, "Gym");
    EXPECT_EQ(host.closes, 0);
}

// A Quit given while a save is under way (Return, then Ctrl+Q at once)
// asks nothing and waits for the save: when it is stored the quit goes on;
// when it fails the composer stays with the failure, and a later Quit asks
// about the changes as usual.
TEST_F(ComposerWindowControllerTest, AQuitDuringASaveWaitsForItWithoutAsking)
{
    struct Case {
        const char* name;
        bool fails;
        bool clickSave;
    };
    for (const Case c : {Case{"Return, stored", false, false}, Case{"Save button, stored", false, true},
                         Case{"Return, the store fails", true, false}}) {
        SCOPED_TRACE(c.name);
        world.store->events.clear();
        int quits = 0;
        // The application's Quit (Ctrl+Q), as its menu gives it to every window.
        QAction quit("Quit Vantrel");
        quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit.setShortcutContext(Qt::WindowShortcut);
        QObject::connect(&quit, &QAction::triggered, [&] {
            const std::function<void()> quitNow = [&] { ++quits; };
            if (controller->closeForQuit(quitNow))
                quitNow();
        });
        controller->menuCommands = {&quit};
        openNew();
        ComposerForm& form = *controller->form();
        QTest::keyClicks(form.titleField(), "Lunch");
        if (c.fails)
            world.store->failNextWrite = ComposerStoreError::failed("The calendar is read-only.");
        if (c.clickSave)
            QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        else
            QTest::keyClick(form.titleField(), Qt::Key_Return);
        QTest::keyClick(form.titleField(), Qt::Key_Q, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_TRUE(controller->model()->isBusy()) << "the store has not answered yet";
        EXPECT_FALSE(controller->model()->confirmingDiscard()) << "nothing would be discarded";
        EXPECT_EQ(quits, 0);

        settle(); // the store answers
        if (!c.fails) {
            ASSERT_EQ(world.store->events.size(), 1u);
            EXPECT_EQ(world.store->events.begin()->second.title, "Lunch");
            EXPECT_EQ(quits, 1);
            EXPECT_EQ(controller->window(), nullptr);
            controller->menuCommands.clear();
            continue;
        }
        EXPECT_TRUE(world.store->events.empty());
        EXPECT_EQ(quits, 0);
        ASSERT_NE(controller->window(), nullptr);
        EXPECT_TRUE(form.messageLabel()->isVisibleTo(controller->window()));
        EXPECT_FALSE(controller->model()->confirmingDiscard());
        QTest::keyClick(form.titleField(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(controller->model()->confirmingDiscard()) << "a later Quit asks";
        EXPECT_EQ(quits, 0);
        if (QPropertyAnimation* unfold = form.questionMotion(form.discardRow()))
            unfold->setCurrentTime(unfold->duration());
        QPushButton* discard = nullptr;
        for (auto* button : form.findChildren<QPushButton*>())
            if (button->text() == "Discard")
                discard = button;
        ASSERT_NE(discard, nullptr);
        QTest::mouseClick(discard, Qt::LeftButton);
        settle();
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(controller->window(), nullptr);
        controller->menuCommands.clear();
    }
}

// A click on Save with Ctrl+Q right behind it can reach the composer key
// first: a window manager that takes a click to focus or raise a window
// before passing it on lets the key through meanwhile. The Quit then asks
// about the changes, and the question must leave Save where the click is
// going: the click saves, and the quit follows once the event is stored.
TEST_F(ComposerWindowControllerTest, AClickOnSaveOvertakenByAQuitStillSavesAndQuits)
{
    const testsupport::ReducedMotionOverride reducedMotion(true);
    int quits = 0;
    openNew();
    ComposerForm& form = *controller->form();
    QWidget* window = controller->window();
    QTest::keyClicks(form.titleField(), "Lunch");
    settle();
    const QPoint save = form.saveButton()->mapTo(window, form.saveButton()->rect().center());

    EXPECT_FALSE(controller->closeForQuit([&] { ++quits; }));
    settle();
    ASSERT_TRUE(form.discardRow()->isVisibleTo(window)) << "the Quit asks";
    EXPECT_EQ(form.saveButton()->mapTo(window, form.saveButton()->rect().center()), save) << "Save moved";
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, save);
    settle();
    ASSERT_EQ(world.store->events.size(), 1u) << "the click meant for Save";
    EXPECT_EQ(world.store->events.begin()->second.title, "Lunch");
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(controller->window(), nullptr);
}

// A Ctrl+Q pressed as a save ends reaches the window once it has closed (the
// desktop sent the key before it learnt of the close, or the key comes right
// behind a click on Save): it still quits. The closed window keeps the
// keyboard a moment (the keys on their way reach it), answers nothing else,
// then leaves the screen, and goes a moment later.
TEST_F(ComposerWindowControllerTest, AQuitTypedAsTheComposerClosesStillQuits)
{
    int quits = 0;
    int closes = 0;
    QAction quit("Quit Vantrel");
    quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit.setShortcutContext(Qt::WindowShortcut);
    QObject::connect(&quit, &QAction::triggered, [&] {
        if (controller->closeForQuit([&] { ++quits; }))
            ++quits;
    });
    QAction close("Close Window");
    close.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    close.setShortcutContext(Qt::WindowShortcut);
    QObject::connect(&close, &QAction::triggered, [&] { ++closes; });
    controller->menuCommands = {&quit, &close};
    openNew();
    const QPointer<ComposerWindow> window = controller->window();
    const QPointer<QLineEdit> title = controller->form()->titleField();
    QTest::keyClicks(title, "Lunch");
    QTest::keyClick(title, Qt::Key_Return);
    settle(); // the store answers, and the composer closes
    ASSERT_EQ(world.store->events.size(), 1u);
    ASSERT_EQ(controller->window(), nullptr);
    ASSERT_FALSE(window.isNull()) << "the closed window went at once";
    ASSERT_FALSE(title.isNull());
    EXPECT_TRUE(window->isVisible()) << "the closed window let go of the keys on their way";

    for (const auto key : {Qt::Key_W, Qt::Key_S, Qt::Key_Return})
        QTest::keyClick(title, key, Qt::ControlModifier);
    QTest::keyClicks(title, "x");
    settle();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(world.store->events.size(), 1u) << "a closed window saves nothing";
    EXPECT_EQ(quits, 0);
    QTest::keyClick(title, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);

    world.main.advance(0.25);
    settle();
    EXPECT_FALSE(window->isVisible());
    QTest::keyClick(title, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 2) << "a Ctrl+Q that reaches the hidden window still quits";

    world.main.advance(0.75);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "the closed window stays";
    controller->menuCommands.clear();
}

// The button that writes, clicked twice 120 ms apart (a double click), with
// keys typed right behind it, while the store has not answered yet (the
// composer saves) and once it has (the composer closes, on screen a moment
// longer): the second click writes nothing, the keys change nothing, the
// form stays as it was when written, and only the Quit key acts.
class ComposerClosingTest : public ComposerWindowControllerTest {
protected:
    struct Case {
        const char* name;
        bool remove;        // Delete on a stored event; else Save on a new one
        bool storeAnswered; // the second click comes once the write ended
    };
    static constexpr Case cases[] = {{"Save while saving", false, false},
                                     {"Save while closing", false, true},
                                     {"Delete while deleting", true, false},
                                     {"Delete while closing", true, true}};

    // The composer of the case with "Lunch" in its title; its button.
    QPushButton& openFor(const Case& c)
    {
        world.store->events.clear();
        if (c.remove) {
            EventDraft d = draft();
            d.title = "Lunch";
            world.store->events["lunch"] = d;
            controller->open(Model::Mode::edit("lunch", false), d, std::nullopt, nullptr);
            QApplication::setActiveWindow(controller->window());
            controller->form()->titleField()->setFocus();
            QApplication::processEvents();
        } else {
            openNew();
            QTest::keyClicks(controller->form()->titleField(), "Lunch");
        }
        ComposerForm& form = *controller->form();
        return c.remove ? *form.deleteButton() : *form.saveButton();
    }

    // What the case wrote: a stored "Lunch" after a save, nothing after a delete.
    void expectWrittenOnce(const Case& c, std::size_t feedbackBefore, std::size_t undoBefore)
    {
        EXPECT_EQ(host.feedback.size() - feedbackBefore, 1u) << "one confirmation";
        EXPECT_EQ(world.undo.undoCount() - undoBefore, 1u) << "one undo step";
        EXPECT_TRUE(host.failures.empty());
        if (c.remove) {
            EXPECT_TRUE(world.store->events.empty());
        } else {
            ASSERT_EQ(world.store->events.size(), 1u);
            EXPECT_EQ(world.store->events.begin()->second.title, "Lunch");
        }
    }

    // The window closed last leaves the screen and goes.
    void letTheWindowGo()
    {
        world.main.advance(1.0);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(ComposerClosingTest, ADoubleClickOnSaveOrDeleteWritesOnce)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t feedbackBefore = host.feedback.size();
        const std::size_t undoBefore = world.undo.undoCount();
        QPushButton& button = openFor(c);
        const QPointer<QPushButton> guarded = &button;
        const QPointer<QLabel> message = controller->form()->messageLabel();
        const QPointer<ComposerWindow> window = controller->window();

        QTest::mouseClick(&button, Qt::LeftButton);
        if (c.storeAnswered)
            world.main.advance(0.12);
        QApplication::processEvents();
        ASSERT_FALSE(guarded.isNull());
        EXPECT_EQ(controller->window() == nullptr, c.storeAnswered);
        QTest::mouseClick(&button, Qt::LeftButton);
        world.main.advance(0.12);
        settle();

        expectWrittenOnce(c, feedbackBefore, undoBefore);
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible()) << "the composer closes 250 ms after the first write ended";
        EXPECT_FALSE(guarded->isEnabled()) << "the closing composer offers its button again";
        EXPECT_FALSE(message->isVisibleTo(window)) << message->text().toStdString();
        letTheWindowGo();
    }
}

TEST_F(ComposerClosingTest, KeysTypedRightAfterSaveOrDeleteChangeNothingButQuitStillQuits)
{
    int quits = 0;
    QAction quit("Quit Vantrel");
    quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit.setShortcutContext(Qt::WindowShortcut);
    QObject::connect(&quit, &QAction::triggered, [&] {
        if (controller->closeForQuit([&] { ++quits; }))
            ++quits;
    });
    controller->menuCommands = {&quit};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quits = 0;
        const std::size_t feedbackBefore = host.feedback.size();
        const std::size_t undoBefore = world.undo.undoCount();
        QPushButton& button = openFor(c);
        const QPointer<QLineEdit> title = controller->form()->titleField();

        QTest::mouseClick(&button, Qt::LeftButton);
        if (c.storeAnswered)
            world.main.advance(0.06);
        QApplication::processEvents();
        QTest::keyClicks(title, "abcdefghij");
        for (const auto key : {Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_Return})
            QTest::keyClick(title, key);
        QTest::keyClick(title, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(title, Qt::Key_Delete);
        EXPECT_EQ(title->text(), "Lunch") << "typed while written";
        EXPECT_EQ(quits, 0);
        QTest::keyClick(title, Qt::Key_Q, Qt::ControlModifier);
        world.main.advance(0.1);
        settle();

        EXPECT_EQ(quits, 1) << "the Quit key acts at any moment of the write or the close";
        expectWrittenOnce(c, feedbackBefore, undoBefore);
        EXPECT_EQ(title->text(), "Lunch") << "typed while closing";
        EXPECT_FALSE(controller->model()) << "the composer closed";
        letTheWindowGo();
    }
    controller->menuCommands.clear();
}

// A composer minimised all the same comes back to the user, restored and
// active: for the question a Quit asks, and when it is asked for again.
TEST_F(ComposerWindowControllerTest, AMinimisedComposerComesBackForAQuitAndForAnotherOpen)
{
    const Qt::WindowFlags flags = [&] {
        openNew();
        return controller->window()->windowFlags();
    }();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    QTest::keyClicks(controller->form()->titleField(), "Lunch");
    ComposerWindow* window = controller->window();

    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    int quits = 0;
    EXPECT_FALSE(controller->closeForQuit([&] { ++quits; }));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(test::processEventsUntil([&] { return QApplication::activeWindow() == window; }));
    EXPECT_TRUE(controller->model()->confirmingDiscard());
    // The answer, with the mouse, once the question has unfolded.
    if (QPropertyAnimation* unfold = controller->form()->questionMotion(controller->form()->discardRow()))
        unfold->setCurrentTime(unfold->duration());
    QPushButton* keep = nullptr;
    for (auto* button : controller->form()->findChildren<QPushButton*>())
        if (button->text() == "Keep editing")
            keep = button;
    ASSERT_NE(keep, nullptr);
    QTest::mouseClick(keep, Qt::LeftButton);
    settle();
    EXPECT_EQ(quits, 0);

    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    controller->open(Model::Mode::newItem(), draft(), std::nullopt, nullptr);
    EXPECT_EQ(host.beeps, 1) << "the changes stay";
    EXPECT_EQ(controller->window(), window);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(test::processEventsUntil([&] { return QApplication::activeWindow() == window; }));
    EXPECT_EQ(controller->model()->draft().title, "Lunch");
}

// The time-zone search, once dismissed, stays dismissed: editing a field does
// not bring it back, and one Escape then closes a clean form.
TEST_F(ComposerWindowControllerTest, ADismissedTimeZoneSearchStaysClosed)
{
    const auto openSearch = [this] {
        openNew();
        controller->form()->timeZonePopUp()->onSelect("__other__");
        QApplication::processEvents();
        TimeZoneSearchView* search = controller->form()->timeZoneSearchView();
        EXPECT_TRUE(search->isVisible());
        EXPECT_TRUE(controller->model()->zoneSearch().isShowing());
        return search;
    };
    const std::function<void(TimeZoneSearchView*)> dismissals[] = {
        [](TimeZoneSearchView* search) { QTest::keyClick(search->field(), Qt::Key_Escape); },
        [this](TimeZoneSearchView*) {
            // Through the window, as the platform delivers a click: the open
            // popup sees it first.
            QWidget* title = controller->form()->titleField();
            QTest::mouseClick(controller->window()->windowHandle(), Qt::LeftButton, {},
                              title->mapTo(controller->window(), title->rect().center()));
        },
    };
    for (const auto& dismiss : dismissals) {
        TimeZoneSearchView* search = openSearch();
        dismiss(search);
        QApplication::processEvents();
        EXPECT_FALSE(search->isVisible());
        EXPECT_FALSE(controller->model()->zoneSearch().isShowing());
        controller->form()->titleField()->setFocus();
        QTest::keyClicks(controller->form()->titleField(), "Call");
        QApplication::processEvents();
        EXPECT_FALSE(search->isVisible());
        EXPECT_EQ(controller->model()->draft().title, "Call");
        QTest::keyClick(controller->form()->titleField(), Qt::Key_Escape);
        settle();
        ASSERT_NE(controller->window(), nullptr);
        EXPECT_TRUE(controller->model()->confirmingDiscard());
        controller->model()->setConfirmingDiscard(false);
        controller->model()->discard();
        settle();
        ASSERT_EQ(controller->window(), nullptr);

        // A clean form closes at the first Escape after the search was dismissed.
        const int closed = host.closes;
        search = openSearch();
        dismiss(search);
        QApplication::processEvents();
        QTest::keyClick(controller->form()->titleField(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(controller->window(), nullptr);
        EXPECT_EQ(host.closes, closed + 1);
    }
}

// An event at 11:00 in New York opened in London: the pickers beside "New York
// (UTC-5)" read 11:00 and 11:30.
TEST_F(ComposerWindowControllerTest, TimedPickersShowTheTimesOfTheEventsZone)
{
    EventDraft d = draft();
    d.title = "Call";
    d.start = at("2024-01-10 16:00");
    d.end = at("2024-01-10 16:30");
    d.timeZoneIdentifier = "America/New_York";
    world.store->events["ny"] = d;
    controller->open(Model::Mode::edit("ny", false), d, std::nullopt, nullptr);
    QApplication::processEvents();
    ComposerForm& form = *controller->form();
    EXPECT_EQ(form.timeZonePopUp()->currentText(), "New York (UTC-5)");
    EXPECT_EQ(form.startsPicker()->dateTime().time(), QTime(11, 0));
    EXPECT_EQ(form.endsPicker()->dateTime().time(), QTime(11, 30));
    EXPECT_TRUE(form.startsPicker()->text().contains("11:00")) << form.startsPicker()->text().toStdString();
    // 12:00 set in the picker is noon in New York.
    QDateTime noon = form.startsPicker()->dateTime();
    noon.setTime(QTime(12, 0));
    form.startsPicker()->setDateTime(noon);
    EXPECT_EQ(controller->model()->draft().start, at("2024-01-10 17:00"));
    EXPECT_EQ(form.endsPicker()->dateTime().time(), QTime(12, 30));
}

// Composers opened after the system zone changed work in the new zone.
TEST_F(ComposerWindowControllerTest, FollowsTheSystemsTimeZoneChanges)
{
    SystemEventSource system;
    PlatformTimeZone zone = *PlatformTimeZone::named("Asia/Tokyo");
    CurrentCalendar current(composertest::calendar());
    const auto calendarFollows = current.follow(system, [&] { return zone; });
    controller = std::make_unique<ComposerWindowController>(
        world.store, current, [this] { return world.defaults(); }, host, settings, world.main);
    EXPECT_EQ(controller->calendar().timeZoneId(), "Europe/London");
    system.notify(SystemEvent::timeZone);
    EXPECT_EQ(controller->calendar().timeZoneId(), "Asia/Tokyo");
    openNew();
    ASSERT_NE(controller->model(), nullptr);
    EXPECT_EQ(controller->model()->calendar().timeZoneId(), "Asia/Tokyo");
}

// A composer open on an all-day event when the system's zone changes: its
// date editors go on showing the event's day, and a save with a new title
// (typed, then Return) keeps the event on that day in the new zone.
TEST_F(ComposerWindowControllerTest, AnOpenAllDayEventKeepsItsDayWhenTheZoneChanges)
{
    PlatformTimeZone zone = *PlatformTimeZone::named("America/New_York");
    CurrentCalendar current(composertest::calendar().withTimeZone(zone));
    const auto calendarFollows = current.follow(systemEvents, [&] { return zone; });
    controller = std::make_unique<ComposerWindowController>(
        world.store, current, [this] { return world.defaults(); }, host, settings, world.main);
    controller->followTimeZoneChanges(systemEvents);
    const DayDate fifth = *DayDate::make(2024, 3, 5);
    EventDraft holiday;
    holiday.title = "Holiday";
    holiday.calendarIdentifier = "work";
    holiday.isAllDay = true;
    holiday.start = fifth.startOfDay(current.calendar());
    holiday.end = fifth.endOfDay(current.calendar());
    world.store->events["holiday"] = holiday;

    for (const char* next : {"Europe/Berlin", "America/New_York", "Asia/Tokyo"}) {
        SCOPED_TRACE(next);
        controller->openEdit("holiday", nullptr);
        settle();
        ASSERT_NE(controller->window(), nullptr);
        ComposerForm& form = *controller->form();
        ASSERT_EQ(form.startsPicker()->date(), QDate(2024, 3, 5));

        zone = *PlatformTimeZone::named(next);
        systemEvents.notify(SystemEvent::timeZone);
        settle();
        EXPECT_EQ(controller->model()->calendar().timeZoneId(), next);
        EXPECT_EQ(form.startsPicker()->date(), QDate(2024, 3, 5));
        EXPECT_EQ(form.endsPicker()->date(), QDate(2024, 3, 5));

        QApplication::setActiveWindow(controller->window());
        form.titleField()->setFocus();
        QTest::keyClick(form.titleField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form.titleField(), std::string("Holiday, saved in ").append(next).c_str());
        QTest::keyClick(form.titleField(), Qt::Key_Return);
        settle();
        ASSERT_EQ(controller->window(), nullptr);
        const EventDraft& saved = world.store->events["holiday"];
        EXPECT_EQ(saved.title, std::string("Holiday, saved in ") + next);
        EXPECT_EQ(saved.start, fifth.startOfDay(current.calendar()));
        EXPECT_EQ(saved.end, fifth.endOfDay(current.calendar()));
    }
}

// In Bangkok with Thai as the system's language (or another language whose
// region counts years in another calendar): a new event on the day chosen
// in the panel opens on that day and is saved on it, and an all-day event
// keeps its day through an edit.
TEST_F(ComposerWindowControllerTest, KeepsGregorianDaysInALocaleWithAnotherCalendar)
{
    const PlatformTimeZone bangkok = *PlatformTimeZone::named("Asia/Bangkok");
    const PlatformCalendar gregorian = PlatformCalendar::gregorian(bangkok);
    EventDraft::Defaults defaults = world.defaults();
    defaults.timeZoneIdentifier = bangkok.identifier();
    const DayDate thursday = *DayDate::make(2024, 3, 21);
    const DayDate fifth = *DayDate::make(2024, 3, 5);
    for (const std::string& locale : testsupport::localesWithAnotherCalendar()) {
        SCOPED_TRACE(locale);
        testsupport::ScopedDefaultLocale guard(locale.c_str());
        world.store->events.clear();
        // As the application makes its calendar.
        const CurrentCalendar current(PlatformCalendar::current().withTimeZone(bangkok));
        controller = std::make_unique<ComposerWindowController>(
            world.store, current, [&] { return defaults; }, host, settings, world.main);

        // The panel's new event, for its selected day.
        controller->open(Model::Mode::newItem(),
                         EventDraft::newDraft(thursday, world.now(), current.calendar(), defaults), std::nullopt,
                         nullptr);
        QApplication::processEvents();
        ASSERT_NE(controller->window(), nullptr);
        EXPECT_EQ(controller->form()->startsPicker()->date().toString(Qt::ISODate), "2024-03-21");
        QApplication::setActiveWindow(controller->window());
        controller->form()->titleField()->setFocus();
        QTest::keyClicks(controller->form()->titleField(), "Dentist");
        QTest::keyClick(controller->form()->titleField(), Qt::Key_Return);
        settle();
        ASSERT_EQ(controller->window(), nullptr);
        ASSERT_EQ(world.store->events.size(), 1u);
        const EventDraft made = EventDraft::newDraft(thursday, world.now(), gregorian, defaults);
        EXPECT_EQ(world.store->events.begin()->second.start, made.start);
        EXPECT_EQ(world.store->events.begin()->second.end, made.end);

        EventDraft holiday;
        holiday.title = "Holiday";
        holiday.calendarIdentifier = "work";
        holiday.isAllDay = true;
        holiday.start = fifth.startOfDay(gregorian);
        holiday.end = fifth.endOfDay(gregorian);
        world.store->events["holiday"] = holiday;
        controller->openEdit("holiday", nullptr);
        settle();
        ASSERT_NE(controller->window(), nullptr);
        ComposerForm& form = *controller->form();
        EXPECT_EQ(form.startsPicker()->date().toString(Qt::ISODate), "2024-03-05");
        EXPECT_EQ(form.endsPicker()->date().toString(Qt::ISODate), "2024-03-05");
        QApplication::setActiveWindow(controller->window());
        form.titleField()->setFocus();
        QTest::keyClick(form.titleField(), Qt::Key_End);
        QTest::keyClicks(form.titleField(), " off");
        QTest::keyClick(form.titleField(), Qt::Key_Return);
        settle();
        ASSERT_EQ(controller->window(), nullptr);
        const EventDraft& saved = world.store->events["holiday"];
        EXPECT_EQ(saved.title, "Holiday off");
        EXPECT_EQ(saved.start, holiday.start);
        EXPECT_EQ(saved.end, holiday.end);
    }
}

TEST_F(ComposerWindowControllerTest, CtrlZUndoesTypingFirstThenTheLastStoreChange)
{
    world.store->events["old"] = draft();
    ComposerUndoRegistrar::registerChange(ComposerUndoHandle{[this](ComposerUndoHandle::Completion done) {
                                              world.store->events.erase("old");
                                              world.main.post([done] { done(ComposerUndoHandle{}); });
                                          }},
                                          ComposerFeedback{ComposerFeedback::Kind::added, "Old", std::nullopt},
                                          world.undo, {});
    openNew();
    QTest::keyClicks(controller->form()->titleField(), "X");
    QTest::keyClick(controller->form()->titleField(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller->form()->titleField()->text(), "");
    EXPECT_EQ(world.store->events.count("old"), 1u);
    QTest::keyClick(controller->form()->titleField(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(world.store->events.count("old"), 0u);
}

TEST_F(ComposerWindowControllerTest, SuperTabSwitchesEventAndReminder)
{
    openNew();
    QTest::keyClick(controller->form()->titleField(), Qt::Key_Tab, Qt::MetaModifier);
    EXPECT_EQ(controller->model()->kind(), Model::Kind::reminder);
    QApplication::processEvents();
    EXPECT_EQ(controller->window()->windowTitle(), "New reminder");
    EXPECT_TRUE(controller->form()->reminderFace()->isVisibleTo(controller->window()));
    EXPECT_FALSE(controller->form()->eventFace()->isVisibleTo(controller->window()));
}

// Control-Tab is Super+Tab here (Control is Super); with Shift it toggles
// too, and no other modifier does. The picker's tooltip names the key.
TEST_F(ComposerWindowControllerTest, OnlySuperTabWithOrWithoutShiftTogglesTheKind)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toggles;
    } rows[] = {
        {Qt::Key_Tab, Qt::MetaModifier, true},
        {Qt::Key_Backtab, Qt::MetaModifier | Qt::ShiftModifier, true},
        {Qt::Key_Tab, Qt::ControlModifier, false},
        {Qt::Key_Tab, Qt::AltModifier, false},
        {Qt::Key_Tab, Qt::MetaModifier | Qt::ControlModifier, false},
        {Qt::Key_Tab, Qt::NoModifier, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(QKeySequence(row.key | row.modifiers).toString().toStdString());
        openNew();
        EXPECT_EQ(controller->form()->kindPicker()->toolTip(), "Event or reminder (Super+Tab)");
        QTest::keyClick(controller->form()->titleField(), row.key, row.modifiers);
        EXPECT_EQ(controller->model()->kind(), row.toggles ? Model::Kind::reminder : Model::Kind::event);
        controller.reset();
        controller = makeController();
    }
}

TEST_F(ComposerWindowControllerTest, EditingAMissingEventFailsToOpen)
{
    controller->openEdit("gone", nullptr);
    settle();
    EXPECT_EQ(host.failures, std::vector<std::string>{"That event is no longer in the calendar."});
    EXPECT_EQ(controller->window(), nullptr);

    world.store->events["x"] = draft();
    controller->openEdit("x", nullptr);
    settle();
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_EQ(controller->window()->windowTitle(), "Edit event");
    EXPECT_FALSE(controller->form()->kindPicker()->isVisibleTo(controller->window()));
    QTest::keyClick(controller->form()->titleField(), Qt::Key_Delete, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(world.store->events.empty());
}

TEST_F(ComposerWindowControllerTest, AnOpenWindowLeavesASnapshotOneSecondAfterOpening)
{
    char pattern[] = "/tmp/vantrel-composer-shots-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    DebugSnapshot snapshots(directory, world.main);
    controller->snapshots = &snapshots;

    openNew();
    world.main.advance(0.9);
    EXPECT_FALSE(std::filesystem::exists(directory / "composer-1.png"));
    world.main.advance(0.1);
    EXPECT_TRUE(std::filesystem::exists(directory / "composer-1.png"));
    std::stringstream tree;
    tree << std::ifstream(directory / "composer-1-ax.txt").rdbuf();
    EXPECT_NE(tree.str().find("label \"New event\""), std::string::npos) << tree.str();

    // A window closed before its second is up leaves nothing.
    QTest::keyClick(controller->form()->titleField(), Qt::Key_Escape);
    settle();
    openNew();
    QTest::keyClick(controller->form()->titleField(), Qt::Key_Escape);
    settle();
    world.main.advance(1.0);
    EXPECT_FALSE(std::filesystem::exists(directory / "composer-2.png"));
    controller.reset();
    std::filesystem::remove_all(directory);
}

TEST_F(ComposerWindowControllerTest, PlacementPoints)
{
    EXPECT_EQ(ComposerWindowController::point("12,34"), QPointF(12, 34));
    EXPECT_EQ(ComposerWindowController::point("x,12,34"), QPointF(12, 34));
    EXPECT_FALSE(ComposerWindowController::point("12").has_value());
    EXPECT_FALSE(ComposerWindowController::point("1,2,3").has_value());
    EXPECT_FALSE(ComposerWindowController::point(" 1,2").has_value());
}

TEST_F(ComposerWindowControllerTest, PopUpRebuildsOnlyForNewEntries)
{
    PopUpButton popUp;
    std::vector<PopUpEntry> entries{PopUpEntry::header("Home"), PopUpEntry::item("a", "A", RGBAColor{1, 0, 0, 1}),
                                    PopUpEntry::header("Club")};
    popUp.set(entries, "a");
    popUp.set(entries, "a");
    EXPECT_EQ(popUp.rebuildCount(), 1);
    EXPECT_EQ(popUp.currentText(), "A");
    popUp.set(entries, "missing");
    EXPECT_EQ(popUp.currentIndex(), -1);
    entries[1].title = "B";
    popUp.set(entries, "a");
    EXPECT_EQ(popUp.rebuildCount(), 2);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
