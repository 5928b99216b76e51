/*
 * Turns an anchor rectangle, the screens and the model's height plan into the panel's frame and
 * moves the window there. A show (place) and a re-placement (replace) ask targetFrame for a full
 * position, while applyHeight starts from the last frame given and changes its size around the
 * edge by the tray. These paths end in setFrame, which stops a running motion, records the new
 * target and shows it through ShownPart. The anchor, its bar and the side the panel opened on are
 * remembered from one placement for the later updates.
 */
#include "Vantrel/Panel/PanelWindowPlacement.h"

#include "Platform/Log.h"
#include "Vantrel/Panel/PanelHelpers.h"
#include "Vantrel/Shell/ReducedMotion.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QApplication>
#include <QCursor>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vantrel {

PanelWindowPlacement::PanelWindowPlacement(Dependencies dependencies)
    : model_(dependencies.model), settings_(dependencies.settings), main_(dependencies.main),
      shown_(dependencies.shown), window_(dependencies.shown.window()), isShown_(std::move(dependencies.isShown)),
      screens_(std::move(dependencies.screens)), pointer_(std::move(dependencies.pointer)),
      reduceMotion_(std::move(dependencies.reduceMotion)), bars_(std::move(dependencies.bars)),
      barMoves_([this] { replace(); })
{
    // The empty callbacks get their defaults here, so the other methods call them unchecked.
    // isShown has no default and must be supplied, since calling an empty std::function throws.
    if (!bars_)
        bars_ = &WindowPlacer::bars;
    if (!reduceMotion_)
        reduceMotion_ = [] { return ReducedMotion::isOn(); };
    if (!screens_)
        screens_ = &WindowPlacer::monitors;
    if (!pointer_) {
        pointer_ = []() -> std::optional<Point> {
            const QPoint p = QCursor::pos();
            return Point{static_cast<double>(p.x()), static_cast<double>(p.y())};
        };
    }
    watchScreens();
}

PanelWindowPlacement::~PanelWindowPlacement() = default;

// The open panel is placed again when the screens change: one added or
// removed, or one's resolution or usable area (a panel of the desktop
// appearing, moving or resizing).
void PanelWindowPlacement::watchScreens()
{
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { replace(); });
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { replace(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // The lambda copies watch because the local one is gone when a screen arrives. With this
    // object as context, the connections end when it does.
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        replace();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { replace(); });
}

// Not a pure query: it also stores the screen's available height in the model and updates
// opensAbove_, both of which applyHeight reads later.
QRect PanelWindowPlacement::targetFrame(const std::optional<QRect>& anchor)
{
    const auto screens = screens_();
    if (screens.empty())
        return frame();
    std::optional<Rect> anchorRect;
    // An anchor without area (width or height below 1) counts as no anchor, so the pointer chooses
    // the screen.
    if (anchor && anchor->isValid())
        anchorRect = WindowPlacer::toRect(*anchor);
    const auto pointer = pointer_();
    // Falling back to index 0 relies on the check above that the list is not empty.
    const auto index = PanelPlacement::screenIndex(anchorRect, pointer, screens).value_or(0);
    const auto& screen = screens[static_cast<std::size_t>(index)];
    model_.setAvailableHeight(screen.available.height);
    const auto plan = model_.heightPlan(screen.available.height);
    const Size size{model_.metrics().panelWidth(), plan.totalHeight};
    const auto placement =
        PanelPlacement::place(positioner_, anchorRect, size, screens, pointer, PanelSettings::panelPosition(settings_));
    // opensAbove_ keeps its earlier value on this path, since no side was chosen.
    if (!placement) {
        QRect current = frame();
        current.setSize(QSize(static_cast<int>(size.width), static_cast<int>(std::lround(size.height))));
        return current;
    }
    opensAbove_ = placement->above;
    if (placement->usedFallback)
        Log::debug([] { return std::string("panel: status item not on screen, using the top-right fallback"); });
    Log::debug([&] {
        return "panel anchor " + (anchorRect ? rectText(*anchorRect) : std::string("none")) + ", visible " +
               rectText(screen.available) + ", plan " + planText(plan);
    });
    return WindowPlacer::toQRect(placement->frame);
}

QRect PanelWindowPlacement::place(std::optional<QRect> anchor, bool animated)
{
    anchor_ = anchor;
    // The bar of the desktop that holds the anchor's centre, if any.
    anchorBar_.reset();
    // The centre decides, so an anchor that overlaps two bars belongs to one of them; the first
    // match ends the search.
    if (anchor_) {
        const Point centre = WindowPlacer::toRect(*anchor_).center();
        for (const auto& bar : bars_()) {
            if (bar.frame.contains(centre)) {
                anchorBar_ = bar;
                break;
            }
        }
    }
    barMoves_.watch(anchorBar_ ? anchorBar_->window : 0);
    // Asked of the window system at the first show.
    shown_.showsPart();
    const QRect frame = targetFrame(anchor);
    // Runs before the opening motion too: it stops an older motion and records the full frame as
    // the target, so a height update during the growth measures from the full size and not from a
    // step.
    setFrame(frame);
    if (animated) {
        // Grows from its top edge: 98 % of the size, the top edge and the
        // horizontal centre kept, to the whole frame.
        const QSize start(static_cast<int>(std::lround(frame.width() * openingScale)),
                          static_cast<int>(std::lround(frame.height() * openingScale)));
        // For a frame 400 wide and 600 high at x 100, the start is 392 by 588 at x 104, with the
        // same y.
        const QRect from(frame.x() + (frame.width() - start.width()) / 2, frame.y(), start.width(), start.height());
        showFrame(from);
        // The property's setter is showFrame. Going through setFrame would stop this very
        // animation at its first step.
        opening_ = new QPropertyAnimation(this, "frame", this);
        opening_->setDuration(openingMilliseconds);
        opening_->setStartValue(from);
        opening_->setEndValue(frame);
        opening_->setEasingCurve(QEasingCurve::OutCubic);
        opening_->start(QAbstractAnimation::DeleteWhenStopped);
    }
    return frame;
}

void PanelWindowPlacement::replace()
{
    if (!isShown_())
        return;
    // The bar is recognised by its window, not its position. If it is no longer listed, the anchor
    // stays where it was.
    if (anchor_ && anchorBar_) {
        for (const auto& bar : bars_()) {
            if (bar.window != anchorBar_->window)
                continue;
            anchor_ = WindowPlacer::toQRect(
                PanelPositioner::followingBar(WindowPlacer::toRect(*anchor_), anchorBar_->frame, bar.frame));
            anchorBar_ = bar;
            break;
        }
    }
    setFrame(targetFrame(anchor_));
}

void PanelWindowPlacement::holdHeight(bool held)
{
    // Holds do not nest: a second hold changes nothing, and a single release ends both.
    if (held == heightHeld_)
        return;
    heightHeld_ = held;
    if (!held)
        scheduleHeightUpdate();
}

void PanelWindowPlacement::scheduleHeightUpdate()
{
    // While an update is pending, further changes need no post of their own, because the plan is
    // read when the update runs.
    if (!isShown_() || heightHeld_ || heightUpdateScheduled_)
        return;
    heightUpdateScheduled_ = true;
    main_.post(guard_.wrap([this] {
        // Cleared first, so that a change arriving while the height is applied can schedule the
        // next update.
        heightUpdateScheduled_ = false;
        // A hold may have begun after the post. Its release schedules again, so the skipped update
        // is not lost.
        if (!heightHeld_)
            applyHeight();
    }));
}

void PanelWindowPlacement::applyHeight()
{
    if (!isShown_())
        return;
    const auto plan = model_.heightPlan(model_.availableHeight());
    const double height = plan.totalHeight;
    const double width = model_.metrics().panelWidth();
    const QRect current = frameTarget_.value_or(frame());
    // Frames are whole pixels but plans are not: a frame of 412 and a plan of 412.4 differ by 0.4
    // and count as equal, which keeps rounding from starting a motion.
    if (std::abs(current.height() - height) <= 0.5 && std::abs(current.width() - width) <= 0.5)
        return;
    const double midX = current.x() + current.width() / 2.0;
    double x = midX - width / 2;
    // The edge by the tray stays (y-down): the top one, or the bottom one of
    // a panel above its tray.
    double y = opensAbove_ ? current.y() + current.height() - height : current.y();
    const auto screens = screens_();
    // The panel's own frame picks the screen, with no pointer given, so moving the mouse to
    // another screen does not affect the limits.
    const auto index = PanelPlacement::screenIndex(WindowPlacer::toRect(current), std::nullopt, screens);
    if (index) {
        const Rect& visible = screens[static_cast<std::size_t>(*index)].available;
        x = std::max(x, visible.minX() + 8);
        // Applied last, so the right margin wins when the panel is too wide for both.
        x = std::min(x, visible.maxX() - width - 8);
        // Here the edge by the tray gives way. In an area from 0 to 1000, a panel at y 700 growing
        // to 400 would end at 1100, so it moves up to 600. One taller than the area keeps its edge
        // by the tray inside and overruns the opposite side.
        if (opensAbove_ && y < visible.minY())
            y = std::min(visible.minY(), visible.maxY() - height);
        else if (!opensAbove_ && y + height > visible.maxY())
            y = std::max(visible.minY(), visible.maxY() - height);
    }
    Log::debug([&] { return "panel height " + Log::text(double(current.height())) + " to " + Log::text(height); });
    setFrame(WindowPlacer::toQRect(Rect{x, y, width, height}), true);
}

QRect PanelWindowPlacement::frame() const
{
    return shown_.frame();
}

void PanelWindowPlacement::showFrame(const QRect& frame)
{
    // A frame that fits changes just the shown part; one that does not needs a new column first.
    if (shown_.showsPartNow() && !shown_.holds(frame))
        shown_.showIn(windowFor(frame), frame);
    else
        shown_.show(frame);
}

QRect PanelWindowPlacement::windowFor(const QRect& frames)
{
    int top = frames.top();
    int bottom = frames.bottom();
    const auto screens = screens_();
    if (const auto index = PanelPlacement::screenIndex(WindowPlacer::toRect(frames), std::nullopt, screens)) {
        const QRect available = WindowPlacer::toQRect(screens[static_cast<std::size_t>(*index)].available);
        top = std::min(top, available.top());
        bottom = std::max(bottom, available.bottom());
    }
    // Built from corners because QRect's bottom and right are inclusive: y 40 with height 300 has
    // bottom 339, and the corner form needs no correction by one.
    return QRect(QPoint(frames.left(), top), QPoint(frames.right(), bottom));
}

void PanelWindowPlacement::setFrame(const QRect& frame, bool animated)
{
    // A new frame wins over a motion under way, which stops where it is
    // (and is deleted).
    for (QPointer<QVariantAnimation>* motion : {&opening_, &heightChange_}) {
        // Cleared by hand because Qt deletes a stopped animation later, from the event loop; until
        // then the pointer would still report a motion.
        if (*motion) {
            (*motion)->stop();
            *motion = nullptr;
        }
    }
    frameTarget_ = frame;
    // Read after the stop, so a new motion continues from the step on screen.
    const QRect current = this->frame();
    const bool moving = animated && !reduceMotion_() && window_.isVisible() && current != frame;
    if (shown_.showsPartNow()) {
        // The window that holds every frame of the motion, taken before it
        // starts (a frame that stays where it is: the window for it).
        const QRect column = windowFor(moving ? current.united(frame) : frame);
        // A moving panel is first shown at its current frame in the new column, so it does not
        // jump to the end before the first step.
        if (column != window_.geometry())
            shown_.showIn(column, moving ? current : frame);
    }
    if (!moving) {
        showFrame(frame);
        return;
    }
    // Each step shows the step's frame: the part that changes, or the
    // window itself where it shows all of itself.
    heightChange_ = new QVariantAnimation(&window_);
    heightChange_->setDuration(heightChangeMilliseconds);
    heightChange_->setStartValue(current);
    heightChange_->setEndValue(frame);
    heightChange_->setEasingCurve(QEasingCurve::InOutQuad);
    // Steps use showFrame and leave frameTarget_ at the final frame.
    connect(heightChange_, &QVariantAnimation::valueChanged, &window_,
            [this](const QVariant& value) { showFrame(value.toRect()); });
    heightChange_->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace vantrel
