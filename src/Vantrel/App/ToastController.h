#pragma once

// The application's passing message: a small capsule with a symbol and one
// line of text, shown for 0.9 s under the menu-bar item (or at the top
// centre of the primary screen), then faded out. The window is frameless,
// never takes focus and lets clicks through. Fades use the window's opacity
// (where no compositor runs the toast simply appears and disappears); under
// reduced motion there are no fades.
//
// Timings: fade-in 0.12 s; the hide starts 0.9 s after show (on the main
// queue, so tests drive it with a manual executor); fade-out 0.2 s. A later
// show replaces the toast at once and starts its own 0.9 s; one that comes
// during a fade-out stops the fade-out and shows the new toast.
//
// Main thread only.

#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QPropertyAnimation;

namespace vantrel {

class SystemAccessibility;
class ThemeController;

// The capsule: symbol, text, padding and a margin for the shadow.
class ToastView final : public QWidget {
public:
    ToastView(const SystemAccessibility& accessibility, const ThemeController* theme);
    void setContent(std::string text, std::string symbol);
    const std::string& text() const { return text_; }
    const std::string& symbol() const { return symbol_; }
    QSize sizeHint() const override;
    // A capsule with a shadow only under a compositing manager (read when
    // the toast is made); a plain opaque rectangle otherwise.
    void setCompositing(bool compositing);
    bool compositing() const { return compositing_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SystemAccessibility& accessibility_;
    const ThemeController* theme_;
    bool compositing_ = true;
    std::string text_;
    std::string symbol_;
};

class ToastController {
public:
    static constexpr double fadeInSeconds = 0.12;
    static constexpr double visibleSeconds = 0.9;
    static constexpr double fadeOutSeconds = 0.2;

    // `main`, `accessibility` and `theme` (may be null) must outlive it.
    ToastController(Executor& main, const SystemAccessibility& accessibility, const ThemeController* theme);
    ~ToastController();
    ToastController(const ToastController&) = delete;
    ToastController& operator=(const ToastController&) = delete;

    // Shows the text with the symbol under the anchor (a rectangle in
    // global coordinates, usually the menu-bar item's), or at the top
    // centre of the primary screen without one. Returns at once.
    void show(std::string text, std::string symbol, std::optional<QRect> anchor);

    // The toast window (none before the first toast).
    ToastView* window() const { return view_.get(); }
    bool isVisible() const;

    // Where a toast of this size goes: centred under the anchor, 8 px
    // below it (above it, 8 px up, when the anchor lies in the lower half of
    // the screen, as for a panel at the bottom), or centred 12 px below the
    // top of the screen's usable area; then kept 8 px inside its sides, and
    // whole inside the area.
    static QPoint placement(QSize size, std::optional<QRect> anchor, std::optional<QRect> screenArea);

private:
    void hide();

    Executor& main_;
    const SystemAccessibility& accessibility_;
    const ThemeController* theme_;
    std::unique_ptr<ToastView> view_;
    std::unique_ptr<QPropertyAnimation> fade_;
    QMetaObject::Connection fadeOutDone_;
    Executor::TaskId hideWork_ = 0;
    LifetimeGuard guard_;
};

} // namespace vantrel
