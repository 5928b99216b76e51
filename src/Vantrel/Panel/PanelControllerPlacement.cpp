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
// - replace: the visible panel takes targetFrame again; the screens are
//   watched from construction (one added or removed, one's geometry or
//   available area changed). Hidden, nothing happens.
// - Height: every change of the model schedules at most one update per turn
//   of the main queue; applyHeight keeps the top edge and the horizontal
//   centre, stays 8 points inside the available area's sides and is lifted
//   so as not to reach below it. A change of 0.5 point or less in both
//   width and height leaves the window alone. frameTarget_ keeps the last
//   frame given, so changes in a row measure from it. holdHeight defers
//   the updates and its release applies the latest plan once.

#include "Vantrel/Panel/PanelController.h"

#include "Platform/Log.h"
#include "Vantrel/Panel/PanelHelpers.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantrel {

// The open panel is placed again when the screens change: one added or
// removed, or one's resolution or usable area (a panel of the desktop
// appearing, moving or resizing).
void PanelController::watchScreens()
{
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { replace(); });
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { replace(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        replace();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { replace(); });
}

QRect PanelController::targetFrame(const std::optional<QRect>& anchor)
{
    const auto screens = screens_();
    if (screens.empty())
        return panel_->geometry();
    std::optional<Rect> anchorRect;
    if (anchor && anchor->isValid())
        anchorRect = toRect(*anchor);
    const auto pointer = pointer_();
    const auto index = PanelPlacement::screenIndex(anchorRect, pointer, screens).value_or(0);
    const auto& screen = screens[static_cast<std::size_t>(index)];
    model_.setAvailableHeight(screen.available.height);
    const auto plan = model_.heightPlan(screen.available.height);
    const Size size{model_.metrics().panelWidth(), plan.totalHeight};
    const auto placement =
        PanelPlacement::place(positioner_, anchorRect, size, screens, pointer, PanelSettings::panelPosition(settings_));
    if (!placement) {
        QRect current = panel_->geometry();
        current.setSize(QSize(static_cast<int>(size.width), static_cast<int>(std::lround(size.height))));
        return current;
    }
    if (placement->usedFallback)
        Log::debug([] { return std::string("panel: status item not on screen, using the top-right fallback"); });
    Log::debug([&] {
        return "panel anchor " + (anchorRect ? rectText(*anchorRect) : std::string("none")) + ", visible " +
               rectText(screen.available) + ", plan " + std::to_string(plan.totalHeight);
    });
    return toQRect(placement->frame);
}

void PanelController::replace()
{
    if (!isShown_)
        return;
    const QRect frame = targetFrame(anchor_);
    frameTarget_ = frame;
    panel_->setGeometry(frame);
}

void PanelController::holdHeight(bool held)
{
    if (held == heightHeld_)
        return;
    heightHeld_ = held;
    if (!held)
        scheduleHeightUpdate();
}

void PanelController::scheduleHeightUpdate()
{
    if (!isShown_ || heightHeld_ || heightUpdateScheduled_)
        return;
    heightUpdateScheduled_ = true;
    main_.post(guard_.wrap([this] {
        heightUpdateScheduled_ = false;
        if (!heightHeld_)
            applyHeight();
    }));
}

void PanelController::applyHeight()
{
    if (!isShown_)
        return;
    const auto plan = model_.heightPlan(model_.availableHeight());
    const double height = plan.totalHeight;
    const double width = model_.metrics().panelWidth();
    const QRect current = frameTarget_.value_or(panel_->geometry());
    if (std::abs(current.height() - height) <= 0.5 && std::abs(current.width() - width) <= 0.5)
        return;
    const double midX = current.x() + current.width() / 2.0;
    double x = midX - width / 2;
    double y = current.y(); // the top edge stays (y-down)
    const auto screens = screens_();
    const auto index = PanelPlacement::screenIndex(toRect(current), std::nullopt, screens);
    if (index) {
        const Rect& visible = screens[static_cast<std::size_t>(*index)].available;
        x = std::max(x, visible.minX() + 8);
        x = std::min(x, visible.maxX() - width - 8);
        if (y + height > visible.maxY())
            y = std::max(visible.minY(), visible.maxY() - height);
    }
    Log::debug([&] { return "panel height " + std::to_string(current.height()) + " to " + std::to_string(height); });
    setFrame(toQRect(Rect{x, y, width, height}));
}

void PanelController::setFrame(const QRect& frame)
{
    frameTarget_ = frame;
    panel_->setGeometry(frame);
}

} // namespace vantrel
