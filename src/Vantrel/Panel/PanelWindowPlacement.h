#pragma once

// Where the panel window goes and how tall it is. The width follows the size
// class and the height the model's height plan, limited by the available
// area of the panel's screen.
//
// - targetFrame: the frame for showing or placing again: the screen of the
//   anchor (else of the pointer, else the first), the model's available
//   height set from it, and PanelPlacement's frame for the planned size
//   under the anchor (above a tray at the bottom), else at the fallback.
//   Without screens the frame stays; without a placement the window keeps
//   its origin and takes the planned size.
// - The frame is the panel as it shows on the screen: the window's shown
//   part (ShownPart), in one of two ways. Where the window system can show
//   a part of a window (X11), the window itself is a column as wide as the
//   frame and as tall as the screen's available area (or the frame, should
//   it reach further), and only the frame's part of it is shown and takes
//   the pointer: moving to a new height changes that part, never the
//   window, which the window manager would otherwise resize in steps of its
//   own (cutting off, moving or leaving blank what the panel shows). The
//   window moves or changes its size only when a frame does not fit in it
//   (a new width, another screen or available area), or while hidden.
//   Elsewhere the window is the frame.
// - place: a show puts the window at targetFrame for its anchor, which is
//   kept for replace; animated, the panel grows there from 98 % of its
//   size at its top edge over 0.12 s (a Qt animation of the frame, which
//   any later frame stops).
// - replace: the visible panel takes targetFrame again, at once, for where
//   the tray is now: an anchor that lay on a bar of the desktop (a dock
//   window: the panel that holds the tray) moves with that bar
//   (PanelPositioner::followingBar), since the tray tells no new place when
//   its bar moves or grows. It runs when the screens change (one added or
//   removed, one's geometry or available area changed: watched from
//   construction) and when the bar that held the anchor at the last show
//   moves or changes its size. Hidden, nothing happens.
// - Height: every change of the model schedules at most one update per turn
//   of the main queue; applyHeight keeps the edge that faces the tray (the
//   top edge, or the bottom edge of a panel opened above a tray at the
//   bottom of the screen) and the horizontal centre, stays 8 points inside
//   the available area's sides and does not reach beyond its bottom (or, for
//   a panel above its tray, its top). A change of 0.5 point or less in both
//   width and height leaves the window alone. The window moves to the new
//   frame over 0.12 s, easing in and out (at once with reduced motion); the
//   last frame given is kept, so changes in a row measure from it, not from
//   a frame in flight. holdHeight defers the updates and its release applies
//   the latest plan once.
//
// Main thread only. Deferred work goes through the main executor and holds
// this object weakly.

#include "CalendarCore/Planning/PanelPositioner.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/Model/PanelPlacement.h"
#include "Vantrel/Shell/ShownPart.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <QVariantAnimation>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vantrel {

class PanelWindowPlacement final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QRect frame READ frame WRITE showFrame)
public:
    struct Dependencies {
        PanelModel& model;
        SettingsStore& settings;
        Executor& main;
        // The panel's window and the part of it that shows; the window lays
        // its content out and draws its outline in that part.
        ShownPart& shown;
        // Whether the panel is shown (hidden, nothing is placed or resized).
        std::function<bool()> isShown;
        // The screens in desktop order; empty: Qt's screen list.
        std::function<std::vector<PanelPlacement::Screen>()> screens;
        // The pointer; empty: QCursor::pos().
        std::function<std::optional<Point>()> pointer;
        // True when animations are to be skipped; empty: ReducedMotion::isOn.
        std::function<bool()> reduceMotion;
        // The desktop's bars; empty: WindowPlacer::bars().
        std::function<std::vector<WindowPlacer::Bar>()> bars;
    };

    explicit PanelWindowPlacement(Dependencies dependencies);
    ~PanelWindowPlacement() override;

    // The frame a show under the anchor would give the window now.
    QRect targetFrame(const std::optional<QRect>& anchor);
    static constexpr double openingScale = 0.98;
    static constexpr int openingMilliseconds = 120;
    // Puts the window where a show under the anchor goes; the frame.
    QRect place(std::optional<QRect> anchor, bool animated = false);
    // The panel's frame on the screen.
    QRect frame() const;
    // Shows the panel at the frame at once (a step of a motion).
    void showFrame(const QRect& frame);
    // Whether the window shows only the frame's part of itself.
    bool showsPart() const { return shown_.showsPartNow(); }
    // The running growth of an animated place, none when still.
    QPropertyAnimation* opening() const { return qobject_cast<QPropertyAnimation*>(opening_.data()); }
    // Whether the last placement opened the panel above its tray: the edge
    // by the tray, which stays as the height changes, is then the bottom one.
    bool opensAbove() const { return opensAbove_; }
    // How long the window takes to move to a new height.
    static constexpr int heightChangeMilliseconds = 120;
    // Re-places the visible panel (screens changed, tray moved).
    void replace();
    // The anchor the panel was last placed for, moved with its bar since.
    std::optional<QRect> anchor() const { return anchor_; }
    // Called for every change of the model.
    void scheduleHeightUpdate();
    // Applies the planned height to the visible panel.
    void applyHeight();
    // While held, the window keeps its height as the content changes; the
    // release applies the height the content has then, in one step. A save
    // changes the panel in steps (its row arrives, then the selection moves
    // to its day), and the window should move once, to where they end.
    void holdHeight(bool held);
    bool isHeightHeld() const { return heightHeld_; }

private:
    // Places the open panel again when a screen is added or removed or
    // changes its geometry or available area.
    void watchScreens();
    // Stops a running motion and puts the panel at the frame, moving there
    // when `animated` and motion is not reduced.
    void setFrame(const QRect& frame, bool animated = false);
    // The window that shows the frames of a motion covering `frames`: as
    // wide, and as tall as the available area of their screen.
    QRect windowFor(const QRect& frames);

    PanelModel& model_;
    SettingsStore& settings_;
    Executor& main_;
    ShownPart& shown_;
    QWidget& window_;
    std::function<bool()> isShown_;
    std::function<std::vector<PanelPlacement::Screen>()> screens_;
    std::function<std::optional<Point>()> pointer_;
    std::function<bool()> reduceMotion_;
    std::function<std::vector<WindowPlacer::Bar>()> bars_;
    PanelPositioner positioner_{8, 6};
    std::optional<QRect> anchor_;
    // The bar that held the anchor, where it was then.
    std::optional<WindowPlacer::Bar> anchorBar_;
    // Places the open panel again when that bar moves.
    WindowMoves barMoves_;
    std::optional<QRect> frameTarget_;
    QPointer<QVariantAnimation> opening_;
    QPointer<QVariantAnimation> heightChange_;
    // The last placement opened the panel above its tray.
    bool opensAbove_ = false;
    bool heightUpdateScheduled_ = false;
    bool heightHeld_ = false;
    LifetimeGuard guard_;
};

} // namespace vantrel
