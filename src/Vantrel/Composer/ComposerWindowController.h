#pragma once

// The composer window and its controller. The controller opens one window at
// a time for a new event or reminder, or for a stored event fetched by id;
// builds the form model and the form; places the window where it was last
// closed when that spot is still on a screen (else centred, 40 above the
// middle of the requested screen), its whole frame inside the screen's
// available area; keeps the window the size of its form, growing and
// shrinking with it (in the window's resize time, at once under reduced
// motion), with no size of its own (no resizing, minimising, maximising or
// full screen); and reports every
// ending and every failure to open through the host.
//
// The remembered place, "composer.windowTopLeft" as "x,y", is the top-left
// corner of the window's frame (title bar included), in the desktop's
// logical pixels, y growing downwards; it is written when the window closes
// and read the same way when one opens.
//
// Keyboard (Command on macOS is Ctrl here, Control is Super): Super+Tab
// switches event and reminder; Ctrl+S and Ctrl+Return save; Ctrl+. and
// Ctrl+W cancel; Ctrl+Delete deletes; Ctrl+Z and Ctrl+Shift+Z undo and redo in
// the focused text field first, then the host's undo manager, else beep;
// Return saves, Escape cancels, the close button cancels. The application's
// menu commands (menuCommands: Quit, Close Window, the Edit commands) are
// added to every composer window; the menu's Undo and Redo reach the
// window's undo() and redo() when the focused widget has none.
//
// Main thread only.

#include "Platform/CurrentCalendar.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Composer/ComposerFormModel.h"
#include "Vantrel/Composer/ComposerHost.h"
#include "Vantrel/Composer/SystemTimeZoneFollower.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QScreen;

namespace vantrel {

class ComposerForm;
class DebugSnapshot;

// The composer's top-level window: turns its keys and its close button into
// requests. Until detach(), closing asks for a cancel instead of closing.
// While its form writes (setWriting()) and once detached, the window holds
// its input: no click, key, wheel step or drop acts in it but the
// application's Quit, so the form stays as it was when saved or deleted and
// nothing typed meanwhile appears in it.
class ComposerWindow final : public QWidget {
    Q_OBJECT
public:
    // `undoManager` gives the undo stack that Ctrl+Z reaches when the focused
    // text field has nothing to undo (null: none).
    explicit ComposerWindow(std::function<UndoManager*()> undoManager);

    // Super+Tab asks for the other kind only where the kind can change.
    void setKindToggleEnabled(bool enabled) { kindToggleEnabled_ = enabled; }
    // A save or delete of its form is under way: the input is held until it
    // ends (a failed write gives the form back to the user).
    void setWriting(bool writing) { writing_ = writing; }
    bool holdsInput() const { return writing_ || detached_; }
    // The window is being torn down: it asks for nothing more, holds its
    // input, and closes. Keys typed into it before the desktop learnt that
    // it closed may still arrive (a Ctrl+Q pressed as a save ends, say): of
    // those it answers only the application's Quit, through the menu command
    // added to it; its other commands leave it.
    void detach();

signals:
    void saveRequested();
    void cancelRequested();
    void deleteRequested();
    void kindToggleRequested();
    // Undo or redo found nothing to do.
    void beepRequested();

public Q_SLOTS:
    // Undo and redo as Ctrl+Z and Ctrl+Shift+Z do them here.
    void undo() { undoInPlace(false); }
    void redo() { undoInPlace(true); }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void undoInPlace(bool redo);
    // Emits the request unless the window was detached; the key is taken either way.
    bool request(void (ComposerWindow::*signal)());
    // While the input is held: whether the event, sent to a widget of the
    // window, is taken from it (every input but the Quit key).
    bool holdInput(QEvent& event);

    std::function<UndoManager*()> undoManager_;
    bool kindToggleEnabled_ = false;
    bool writing_ = false;
    bool detached_ = false;
};

class ComposerWindowController {
public:
    static constexpr const char* placementKey = "composer.windowTopLeft";

    // The host outlives the controller. Each composer opens in `calendar` as
    // it is then (the application's follows the system's time zone), and an
    // open one follows it from the moment it hears of a change (see
    // followTimeZoneChanges()).
    ComposerWindowController(std::shared_ptr<ComposerStore> store, CurrentCalendar calendar,
                             std::function<EventDraft::Defaults()> defaults, ComposerHost& host,
                             SettingsStore& settings, Executor& main);
    ~ComposerWindowController();
    ComposerWindowController(const ComposerWindowController&) = delete;
    ComposerWindowController& operator=(const ComposerWindowController&) = delete;

    void open(ComposerFormModel::Mode mode, const EventDraft& draft, std::optional<ReminderDraft> reminder,
              QScreen* screen);
    void openEdit(const std::string& id, QScreen* screen);
    // The user quits. True when nothing would be lost (no composer on
    // screen, or its form has no changes): the caller quits, and the window
    // ends with the process. With changes the window comes to the user
    // (restored, on the current workspace, raised and active), its form
    // asks "Discard changes?", and the answer is false: `discarded` runs
    // once Discard has closed the composer; when the question closes and
    // the composer stays ("Keep editing"), it is dropped. While a save or
    // delete is under way nothing is asked: `discarded` runs once the write
    // has closed the composer, and is dropped when the write fails (the
    // composer then comes to the user with the failure).
    bool closeForQuit(std::function<void()> discarded);

    // The calendar the next composer opens in.
    PlatformCalendar calendar() const { return calendar_.calendar(); }
    // From now on, after each change of the system's time zone that `events`
    // reports, the open form moves to the calendar as it is then, keeping the
    // days it shows (ComposerFormModel::followCurrentCalendar()). The source
    // must outlive the controller.
    void followTimeZoneChanges(SystemEventSource& events);

    ComposerWindow* window() const { return window_; }
    ComposerFormModel* model() const { return model_.get(); }
    ComposerForm* form() const { return form_; }

    // The motion of the window to its form's new size while it runs, else null.
    QVariantAnimation* fitMotion() const
    {
        return fitMotion_ && fitMotion_->state() == QAbstractAnimation::Running ? fitMotion_.data() : nullptr;
    }
    // How long the window takes to grow or shrink by `distance` pixels.
    static constexpr int fitMillisecondsAtMost = 150;
    static int fitMilliseconds(int distance);

    // "x,y": exactly two decimal numbers.
    static std::optional<QPointF> point(const std::string& text);

    // The application menu's commands, added to each window as it opens.
    QList<QAction*> menuCommands;
    // Whether the calendar service can be reached; the open form and every
    // later one follow it (ComposerFormModel::setServiceAvailable).
    void setServiceAvailable(bool available);
    // Debug runs with a snapshot directory: a picture and the accessibility
    // text of each window 1.0 s after it opened ("composer-<n>"). None: no snapshots.
    DebugSnapshot* snapshots = nullptr;

private:
    // What each form model tells the controller; lives as long as it does.
    class FormReports;
    // The three steps of open(): the model and its form in a new window; the
    // window's requests to the model; the window placed and shown.
    void build(ComposerFormModel::Mode mode, const EventDraft& draft, std::optional<ReminderDraft> reminder);
    void wire();
    void placeAndShow(QScreen* screen);
    // The outcome of the form of `from`; only the open one's closes the window.
    void finish(const ComposerFormModel::Outcome& outcome, const ComposerFormModel* from);
    // `lingering`: the closed window leaves the screen only after
    // keysInFlightGrace, keeping the keyboard for the keys on their way.
    void tearDown(bool lingering = false);
    // Deletes the window closed last (see closing_).
    void dropClosingWindow();
    void rememberPlacement();
    // The size the open form asks for, measured as it is now.
    QSize contentSize() const;
    // Gives the window that size, keeping its frame's top-left corner;
    // `animated`: in the window's resize time (fitMilliseconds()), unless
    // the window is not shown or motion is reduced.
    void fitToContent(bool animated);
    void applySize(QSize size);

    std::shared_ptr<ComposerStore> store_;
    CurrentCalendar calendar_;
    std::function<EventDraft::Defaults()> defaults_;
    ComposerHost& host_;
    SettingsStore& settings_;
    Executor& main_;
    QPointer<ComposerWindow> window_;
    // The window closed last, hidden, for a moment (closingGrace) while keys
    // typed into it are still on their way (ComposerWindow::detach()).
    std::unique_ptr<ComposerWindow> closing_;
    Executor::TaskId closingTask_ = 0;
    static constexpr std::chrono::milliseconds closingGrace{1000};
    static constexpr std::chrono::milliseconds keysInFlightGrace{250};
    std::shared_ptr<ComposerFormModel> model_;
    ComposerForm* form_ = nullptr;
    bool serviceAvailable_ = true;
    // Keeps the window's title in step with the kind of item being
    // composed, and its input held while the form writes.
    Connection windowObserver_;
    // The quit that waits for the open composer to close: after the answer
    // to "Discard changes?", or after the save or delete under way.
    std::function<void()> quitAfterClose_;
    Connection quitObserver_;
    WindowPlacer placer_;
    QPointer<QVariantAnimation> fitMotion_;
    std::unique_ptr<SystemTimeZoneFollower> zoneFollower_;
    std::shared_ptr<FormReports> reports_;
    LifetimeGuard guard_;
};

} // namespace vantrel
