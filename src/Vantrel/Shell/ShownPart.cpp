/*
 * Makes a frame show on the screen, either as a part of a larger window or by giving the window
 * that geometry. show() picks the column and hands on to showIn(), which places the window first
 * and then lets setPart() switch the part between the two hooks.
 */
#include "Vantrel/Shell/ShownPart.h"

#include "Vantrel/Shell/WindowSurface.h"

#include <QRegion>
#include <QWindow>

namespace vantrel {

ShownPart::ShownPart(QWidget& window, Hook changing, Hook changed)
    : window_(window), changing_(std::move(changing)), changed_(std::move(changed))
{}

bool ShownPart::showsPart()
{
    if (!asked_) {
        asked_ = true;
        showsPart_ = WindowSurface::canShowPart(window_);
    }
    return showsPart_;
}

QRect ShownPart::frame() const
{
    return local().translated(window_.geometry().topLeft());
}

QRect ShownPart::local() const
{
    return showsPart_ && part_ ? *part_ : window_.rect();
}

void ShownPart::show(const QRect& frame)
{
    showIn(holds(frame) ? window_.geometry() : frame, frame);
}

void ShownPart::showIn(const QRect& column, const QRect& frame)
{
    if (!showsPart()) {
        window_.setGeometry(frame);
        return;
    }
    if (column != window_.geometry())
        window_.setGeometry(column);
    // Taken from the window's place after any move: a frame at y 300 in a window at y 100 becomes
    // a part at y 200.
    setPart(frame.translated(-window_.geometry().topLeft()));
}

void ShownPart::setPart(const QRect& part)
{
    if (part_ == part)
        return;
    const QRect before = local();
    if (changing_)
        changing_(before, part);
    part_ = part;
    WindowSurface::showPart(window_, part_);
    if (changed_)
        changed_(before, part);
}

QRect ShownPart::of(const QWidget& window)
{
    const QWindow* handle = window.isWindow() ? window.windowHandle() : nullptr;
    // An empty mask means the window has no shape, so all of it counts as shown.
    const QRegion part = handle ? handle->mask() : QRegion();
    return part.isEmpty() ? window.rect() : part.boundingRect() & window.rect();
}

} // namespace vantrel
