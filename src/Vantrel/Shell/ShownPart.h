#pragma once

// A window and the part of it that shows on the screen. Where the window
// system can show only a part of a window (X11 with the shape extension, see
// WindowSurface), a window may stand taller than what it shows: a column the
// height of the screen's available area, of which one frame shows and takes
// the pointer, so that a new height changes that part and never the window,
// which a window manager would resize in steps of its own. Elsewhere the
// window is what shows. These are the only two ways.
//
// Whoever asks where such a window is on the screen, or what it shows,
// reads the shown part through this type (frame(), local(), or of() for any
// window), never the window's geometry.
//
// Main thread only.

#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel {

class ShownPart {
public:
    // `changing` is called before a new part shows, `changed` after, both
    // with the part before and after (in the window's coordinates): the
    // window lays itself out and draws anew.
    using Hook = std::function<void(const QRect& before, const QRect& after)>;
    ShownPart(QWidget& window, Hook changing, Hook changed);
    ShownPart(const ShownPart&) = delete;
    ShownPart& operator=(const ShownPart&) = delete;

    QWidget& window() const { return window_; }
    // Whether the window shows a part of itself: asked of the window system
    // at the first call (which creates the window's native window there),
    // kept after.
    bool showsPart();
    // As last answered; false before the first question.
    bool showsPartNow() const { return showsPart_; }
    // What shows, on the screen.
    QRect frame() const;
    // What shows, in the window's own coordinates.
    QRect local() const;
    // Whether the window, as it stands, holds the frame (on the screen).
    bool holds(const QRect& frame) const { return window_.geometry().contains(frame); }
    // Shows `frame` (on the screen) at once. Showing a part, the window
    // stays where it is when it holds the frame, else it first becomes the
    // frame; otherwise the window takes the frame.
    void show(const QRect& frame);
    // Showing a part, makes the window `column` (which holds the frame) and
    // shows `frame` in it; otherwise the window takes the frame.
    void showIn(const QRect& column, const QRect& frame);

    // What any window shows of itself, in its own coordinates: the part its
    // shape keeps, else all of it.
    static QRect of(const QWidget& window);

private:
    void setPart(const QRect& part);

    QWidget& window_;
    Hook changing_;
    Hook changed_;
    bool showsPart_ = false;
    bool asked_ = false;
    // The part, in the window's coordinates, while it shows one.
    std::optional<QRect> part_;
};

} // namespace vantrel
