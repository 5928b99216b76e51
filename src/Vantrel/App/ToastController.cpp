/*
 * Shows a short message in a borderless window that takes no input or focus, then fades it out.
 * ToastController creates one ToastView on first use and reuses it: show() sets the content, which
 * also sizes the window, then places it, fades it in and schedules hide() on the main executor.
 * One animation serves both fades, so each show() first has to undo what the previous one left
 * pending: the hide task, the running fade and the connection that hides the view.
 */
#include "Vantrel/App/ToastController.h"

#include "Vantrel/Panel/Views/WindowCorners.h"

#include "Vantrel/App/SystemAccessibility.h"
#include "Vantrel/Shell/SymbolGlyph.h"
#include "Vantrel/Shell/ThemeController.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr qreal shadowMargin = 6;
constexpr qreal horizontalPadding = 12;
constexpr qreal verticalPadding = 7;
constexpr qreal symbolSize = 15;
constexpr qreal spacing = 6;

QFont textFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QString displayText(const std::string& text)
{
    // One line: line breaks in a message become blanks.
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return shown;
}

int toMilliseconds(double seconds)
{
    return static_cast<int>(std::lround(seconds * 1000));
}

} // namespace

ToastView::ToastView(const SystemAccessibility& accessibility, const ThemeController* theme)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput | Qt::BypassWindowManagerHint),
      accessibility_(accessibility), theme_(theme)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Toast"));
    // Read once here; a later change arrives only through setCompositing().
    compositing_ = WindowCorners::compositing();
}

void ToastView::setCompositing(bool compositing)
{
    compositing_ = compositing;
    update();
}

void ToastView::setContent(std::string text, std::string symbol)
{
    // Stored before resize(), since sizeHint() measures text_.
    text_ = std::move(text);
    symbol_ = std::move(symbol);
    setAccessibleDescription(displayText(text_));
    resize(sizeHint());
    update();
}

// Mirrors the layout in paintEvent(), so the two must change together. Text 100 wide and at most
// 15 high gives 12 + 24 + 15 + 6 + 100 = 157 by 12 + 14 + 15 = 41. Rounding up keeps the text from
// being cut.
QSize ToastView::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    const qreal textWidth = metrics.horizontalAdvance(displayText(text_));
    const qreal contentHeight = std::max(symbolSize, metrics.height());
    const qreal width = 2 * shadowMargin + 2 * horizontalPadding + symbolSize + spacing + textWidth;
    const qreal height = 2 * shadowMargin + 2 * verticalPadding + contentHeight;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void ToastView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QRectF capsule = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    const WindowCorners::Shape outline = WindowCorners::shape(capsule.height() / 2, compositing_);
    const qreal radius = outline.radius;

    // A soft shadow in the margin.
    for (int step = 1; step <= 4 && outline.translucent; ++step) {
        // The rings overlap and their alpha falls 11, 8, 5, 2, so the shadow is darkest next to
        // the capsule.
        QPainterPath ring;
        const qreal grow = step * 1.2;
        ring.addRoundedRect(capsule.adjusted(-grow, -grow + 1, grow, grow + 1), radius + grow, radius + grow);
        painter.fillPath(ring, QColor(0, 0, 0, 14 - 3 * step));
    }

    QColor background = colors.color(QPalette::Window);
    if (outline.translucent && !accessibility_.reduceTransparency())
        background.setAlphaF(0.94f);
    QPainterPath shape;
    // Without a compositor the whole window is the toast: its margin too.
    shape.addRoundedRect(outline.translucent ? capsule : QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), radius,
                         radius);
    // Without translucency the corners outside the rounded shape cannot show the desktop, so they
    // get the background colour too.
    if (!outline.translucent)
        painter.fillRect(rect(), background);
    painter.fillPath(shape, background);
    QColor border = colors.color(QPalette::WindowText);
    border.setAlphaF(0.12f);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(shape);

    const QColor accent = theme_ != nullptr ? theme_->accentColor() : colors.color(QPalette::Highlight);
    const QRectF symbolBox(capsule.left() + horizontalPadding, capsule.center().y() - symbolSize / 2, symbolSize,
                           symbolSize);
    SymbolGlyph::paint(painter, symbolBox, symbol_, accent);

    painter.setPen(colors.color(QPalette::WindowText));
    painter.setFont(textFont());
    // What is left after padding, symbol and spacing: a 157 wide toast has a 145 wide capsule, and
    // 145 - 12 - 15 - 6 - 12 = 100, the measured text width.
    const QRectF textBox(symbolBox.right() + spacing, capsule.top(),
                         capsule.right() - horizontalPadding - symbolBox.right() - spacing, capsule.height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, displayText(text_));
}

ToastController::ToastController(Executor& main, const SystemAccessibility& accessibility, const ThemeController* theme)
    : main_(main), accessibility_(accessibility), theme_(theme)
{}

ToastController::~ToastController()
{
    guard_.end();
    if (hideWork_ != 0)
        main_.cancel(hideWork_);
    // The animation goes before the view it animates.
    fade_.reset();
}

bool ToastController::isVisible() const
{
    return view_ && view_->isVisible();
}

// Works on plain rectangles: below or above the anchor, or at the top centre of the area without
// one, then moved inside the area. QRect's right() and bottom() are the last pixel inside, which
// explains the + 1 terms.
QPoint ToastController::placement(QSize size, std::optional<QRect> anchor, std::optional<QRect> screenArea)
{
    const int w = size.width();
    const int h = size.height();
    int x = 0;
    int y = 0;
    if (anchor) {
        // A place inside the desktop's bar (a tray host passes the click's
        // point) counts from the bar's edge, so the toast never covers it.
        QRect a = *anchor;
        // With an area starting at row 30, an anchor on rows 5 to 14 moves down to end at row 29,
        // and the toast starts at 29 + 1 + 8 = 38.
        if (screenArea && a.bottom() < screenArea->top())
            a.moveBottom(screenArea->top() - 1);
        else if (screenArea && a.top() > screenArea->bottom())
            a.moveTop(screenArea->bottom() + 1);
        x = a.center().x() + 1 - w / 2;
        // An anchor in the lower half of the area puts the toast above it, with 8 free rows
        // between. Without an area it goes below.
        const bool nearBottom = screenArea && a.center().y() > screenArea->center().y();
        y = nearBottom ? a.top() - 8 - h : a.bottom() + 1 + 8;
    } else {
        const QRect area = screenArea.value_or(QRect());
        x = area.center().x() + 1 - w / 2;
        y = area.top() + 12;
    }
    if (!screenArea)
        return {x, y};
    x = std::max(x, screenArea->left() + 8);
    // Applied after the left limit, so the right one wins when the toast is too wide for both;
    // inside() then settles the final position. For columns 0 to 1919 and a width of 157, x is at
    // most 1920 - 157 - 8 = 1755.
    x = std::min(x, screenArea->right() + 1 - w - 8);
    const Rect inside =
        WindowPlacement::inside(WindowPlacer::toRect(QRect(x, y, w, h)), WindowPlacer::toRect(*screenArea));
    return WindowPlacer::toQRect(inside).topLeft();
}

void ToastController::show(std::string text, std::string symbol, std::optional<QRect> anchor)
{
    // Otherwise the previous message's hide would cut this one short.
    if (hideWork_ != 0)
        main_.cancel(hideWork_);
    hideWork_ = 0;
    if (!view_) {
        view_ = std::make_unique<ToastView>(accessibility_, theme_);
        fade_ = std::make_unique<QPropertyAnimation>(view_.get(), "windowOpacity");
    }
    fade_->stop();
    // Left connected, the hide from an interrupted fade-out would run when the new fade-in
    // finishes.
    QObject::disconnect(fadeOutDone_);
    view_->setContent(std::move(text), std::move(symbol));

    // The available area of the anchor's monitor, else the primary one's.
    const auto monitors = WindowPlacer::monitors();
    auto monitor = anchor ? WindowPlacement::monitorAt(Point{static_cast<double>(anchor->center().x()),
                                                             static_cast<double>(anchor->center().y())},
                                                       monitors)
                          : std::nullopt;
    // Reached without an anchor, or when its centre lies on no monitor.
    if (!monitor)
        monitor = WindowPlacer::monitorOf(QGuiApplication::primaryScreen());
    std::optional<QRect> area;
    if (monitor && *monitor < monitors.size())
        area = WindowPlacer::toQRect(monitors[*monitor].available);
    // Needs the size that setContent() has just given the view.
    view_->move(placement(view_->size(), anchor, area));

    if (accessibility_.reduceMotion()) {
        // Set explicitly because an earlier fade-out may have left the opacity at 0.
        view_->setWindowOpacity(1.0);
        view_->show();
    } else {
        // Transparent before show(), so the toast does not flash at full opacity first.
        view_->setWindowOpacity(0.0);
        view_->show();
        fade_->setDuration(toMilliseconds(fadeInSeconds));
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        fade_->start();
    }
    view_->raise();

    // The time counts from here, so it includes the fade-in.
    hideWork_ = main_.postAfter(visibleSeconds, guard_.wrap([this] { hide(); }));
}

void ToastController::hide()
{
    // The task is running now, so its id must not be cancelled later.
    hideWork_ = 0;
    if (!view_)
        return;
    if (accessibility_.reduceMotion()) {
        view_->hide();
        return;
    }
    fade_->stop();
    fade_->setDuration(toMilliseconds(fadeOutSeconds));
    // Starts from the current opacity, so a fade-in cut short does not jump to full first.
    fade_->setStartValue(view_->windowOpacity());
    fade_->setEndValue(0.0);
    // Made anew for each fade-out and removed by the next show(). With the view as context, it
    // also ends when the view is destroyed.
    fadeOutDone_ = QObject::connect(fade_.get(), &QPropertyAnimation::finished, view_.get(),
                                    [view = view_.get()] { view->hide(); });
    fade_->start();
}

} // namespace vantrel
