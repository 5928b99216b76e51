/*
 * Measures and paints a card of a day's items, and decides when its window shows, swaps and fades.
 * hover() asks the content source about a day and either presents the card at once or posts a
 * delayed task; present() puts a new view into one reused window; hide() starts a fade and posts
 * the task that takes the window off screen. shownDay_, warmUntil_ and the two task ids carry the
 * state between these calls. A window that is fading out is still visible while shownDay_ is
 * already empty, and several branches rely on that difference.
 */
#include "Vantrel/Panel/Views/DayTooltip.h"
#include "Vantrel/Panel/Views/PlainText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Vantrel/Panel/Views/WindowCorners.h"
#include "Vantrel/Shell/ReducedMotion.h"

namespace vantrel {

namespace {

constexpr double padH = 10;
constexpr double padV = 7;
constexpr double rowSpacing = 3;
constexpr double dotSide = 6;
constexpr double columnSpacing = 6;
// Equal to dotSide + columnSpacing, so the "more" line starts at the left edge of the time column.
constexpr double morePadding = 12;

} // namespace

DayTooltipView::DayTooltipView(AgendaBuilder::TooltipContent content, PanelMetrics metrics,
                               DateRangeFormatting formatting, PanelPalette palette, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), metrics_(metrics), formatting_(std::move(formatting)),
      palette_(std::move(palette))
{
    setAttribute(Qt::WA_TranslucentBackground);
    compositing_ = WindowCorners::compositing();
    resize(sizeHint());
}

void DayTooltipView::setCompositing(bool compositing)
{
    compositing_ = compositing;
    update();
}

QString DayTooltipView::moreText(std::int64_t count, const DateRangeFormatting& formatting)
{
    return QString::fromStdString(formatting.numberString(count)) + QStringLiteral(" more");
}

// The result runs parallel to content_.items: paintEvent() reads times[i] for item i, so no item
// may be skipped here.
std::vector<QString> DayTooltipView::timeTexts() const
{
    std::vector<QString> out;
    for (const auto& item : content_.items)
        out.push_back(item.isAllDay || item.spansDay
                          ? QStringLiteral("all-day")
                          : QString::fromStdString(formatting_.timeString(item.start, false)));
    return out;
}

double DayTooltipView::timeWidth() const
{
    const QFontMetricsF fm(PanelPalette::monospacedDigitFont(textSize()));
    // Starting from "all-day" gives the column a minimum width, so it does not narrow on days
    // where the items have short times.
    double w = fm.horizontalAdvance(QStringLiteral("all-day"));
    for (const auto& t : timeTexts())
        w = std::max(w, fm.horizontalAdvance(t));
    return std::ceil(w);
}

QSize DayTooltipView::sizeHint() const
{
    // Fonts, paddings and gaps must match those of paintEvent(), or texts are cut although the
    // card seemed wide enough.
    const QFontMetricsF fm(PanelPalette::font(textSize()));
    const double line = std::ceil(fm.height());
    double width = 0;
    const double tw = timeWidth();
    for (const auto& item : content_.items) {
        const QString title = item.title.empty() ? QStringLiteral("Untitled") : PlainText::untrusted(item.title);
        width = std::max(width, dotSide + columnSpacing + tw + columnSpacing + fm.horizontalAdvance(title));
    }
    std::size_t lines = content_.items.size();
    if (content_.moreCount >= 1) {
        width = std::max(width, morePadding + fm.horizontalAdvance(moreText(content_.moreCount, formatting_)));
        ++lines;
    }
    // The cap applies after both paddings are added; a title that no longer fits is elided while
    // painting.
    width = std::min(width + 2 * padH, metrics_.tooltipMaximumWidth());
    // Three items and a "more" line of height 15 give 2 * 7 + 4 * 15 + 3 * 3 = 83. The test for
    // zero lines matters because lines is unsigned and lines - 1 would wrap.
    const double height =
        2 * padV + line * static_cast<double>(lines) + rowSpacing * static_cast<double>(lines > 0 ? lines - 1 : 0);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void DayTooltipView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const WindowCorners::Shape outline = WindowCorners::shape(8, compositing_);
    // Without translucency the corners outside the rounded outline would be left unpainted, so the
    // whole rectangle is filled first.
    if (!outline.translucent)
        p.fillRect(rect(), palette_.windowBackground);
    // Inset by half the 0.5 pen, so the border's full width falls inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(palette_.primary(0.12), 0.5));
    p.setBrush(palette_.windowBackground);
    p.drawRoundedRect(bounds, outline.radius, outline.radius);

    const QFont font = PanelPalette::font(textSize());
    const QFont digits = PanelPalette::monospacedDigitFont(textSize());
    const QFontMetricsF fm(font);
    const double line = std::ceil(fm.height());
    const double tw = timeWidth();
    const auto times = timeTexts();
    double y = padV;
    for (std::size_t i = 0; i < content_.items.size(); ++i) {
        const DayItem& item = content_.items[i];
        double x = padH;
        p.setPen(Qt::NoPen);
        p.setBrush(palette_.readable(item.calendarColor));
        p.drawEllipse(QRectF(x, y + line / 2 - dotSide / 2, dotSide, dotSide));
        x += dotSide + columnSpacing;
        p.setFont(digits);
        p.setPen(palette_.secondary);
        p.drawText(QRectF(x, y, tw, line), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, times[i]);
        x += tw + columnSpacing;
        p.setFont(font);
        p.setPen(palette_.label);
        const QString title = item.title.empty() ? QStringLiteral("Untitled") : PlainText::untrusted(item.title);
        // What remains between the time column and the right padding; the title is elided to
        // exactly this width.
        const double available = width() - padH - x;
        // A row has the height of one line, so a newline inside a title becomes a space before
        // eliding.
        p.drawText(
            QRectF(x, y, available, line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            fm.elidedText(QString(title).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, available));
        y += line + rowSpacing;
    }
    if (content_.moreCount >= 1) {
        p.setFont(font);
        p.setPen(palette_.tertiary);
        p.drawText(QRectF(padH + morePadding, y, width() - 2 * padH - morePadding, line),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, moreText(content_.moreCount, formatting_));
    }
}

DayTooltipController::DayTooltipController(Executor& mainQueue, std::function<double()> clockSeconds)
    : mainQueue_(mainQueue), clock_(std::move(clockSeconds))
{}

// Both posted callbacks capture this, so the guard around them is ended and whatever is still
// queued is cancelled before the members go away.
DayTooltipController::~DayTooltipController()
{
    guard_.end();
    cancelPending();
    if (fadeOut_)
        mainQueue_.cancel(fadeOut_);
}

// The window is kept after its first use, so its existence says nothing; during a fade-out this is
// still true although shownDay() is empty.
bool DayTooltipController::isVisible() const
{
    return window_ && window_->isVisible();
}

// Zero stands for "no task", which is what isPending() tests, so the id is cleared along with the
// cancel.
void DayTooltipController::cancelPending()
{
    if (pending_)
        mainQueue_.cancel(pending_);
    pending_ = 0;
}

// The wait restarts with each call: a pointer crossing cells faster than the delay shows no card.
// A missing day, the suppressed day and a day without content all end in hide().
void DayTooltipController::hover(std::optional<DayDate> day, QRect cellRect)
{
    cancelPending();
    if (!day || day == suppressedDay) {
        hide();
        return;
    }
    const auto shown = content(*day);
    if (!shown) {
        hide();
        return;
    }
    // After a hide at 10.0 s warmUntil_ is 11.0: a hover at 10.7 presents at once, one at 11.0 or
    // later waits the full delay again.
    if (shownDay_ || clock_() < warmUntil_) {
        present(*day, *shown, cellRect);
        return;
    }
    const DayDate d = *day;
    const AgendaBuilder::TooltipContent c = *shown;
    // The task owns copies of the day and its content, since it runs after hover() has returned.
    // It clears pending_ first, as its id no longer names a waiting task.
    pending_ = mainQueue_.postAfter(delaySeconds, guard_.wrap([this, d, c, cellRect] {
        pending_ = 0;
        present(d, c, cellRect);
    }));
}

void DayTooltipController::hide()
{
    // Comes before the visibility test: a hide during the delay must drop the waiting card even
    // though no window is on screen yet.
    cancelPending();
    if (!window_ || !window_->isVisible())
        return;
    shownDay_.reset();
    warmUntil_ = clock_() + warmSeconds;
    if (ReducedMotion::isOn()) {
        stopFade();
        window_->hide();
        return;
    }
    // The fade changes opacity alone; the window is taken off screen by the task below. An earlier
    // such task is replaced, so the time counts from the latest hide.
    fadeTo(0.0);
    if (fadeOut_)
        mainQueue_.cancel(fadeOut_);
    fadeOut_ = mainQueue_.postAfter(fadeSeconds, guard_.wrap([this] {
        fadeOut_ = 0;
        // A card shown meanwhile stays.
        if (!shownDay_ && window_)
            window_->hide();
    }));
}

void DayTooltipController::present(DayDate day, const AgendaBuilder::TooltipContent& shown, QRect cellRect)
{
    if (suppressedDay && *suppressedDay != day)
        suppressedDay.reset();
    if (!window_) {
        window_ = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        window_->setAttribute(Qt::WA_TranslucentBackground);
        window_->setAttribute(Qt::WA_ShowWithoutActivating);
        window_->setObjectName(QStringLiteral("dayTooltip"));
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Replace the card's content.
    QLayout* layout = window_->layout();
    // takeAt() hands the layout item over but the item does not own its widget, so both are
    // deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const DateRangeFormatting f =
        formatting ? formatting()
                   : DateRangeFormatting("en_US", PlatformTimeZone::utc(), PlatformCalendar::gregorian());
    auto* view = new DayTooltipView(shown, metrics(), f, palette(), window_.get());
    layout->addWidget(view);
    const QSize size = view->sizeHint();
    window_->setFixedSize(size);
    window_->move(origin(size, cellRect, availableAreaFor(cellRect)));
    // Read before shownDay_ is overwritten. A card that is fading out has no shownDay_, so it
    // counts as not shown and fades back in instead of being swapped.
    const bool wasShown = shownDay_.has_value() && window_->isVisible();
    shownDay_ = day;
    // A hide still waiting from the previous card is withdrawn, as this card now uses the window.
    if (fadeOut_) {
        mainQueue_.cancel(fadeOut_);
        fadeOut_ = 0;
    }
    if (wasShown && window_->isVisible()) {
        // A swap: the card is replaced in place, at full opacity.
        stopFade();
        window_->setWindowOpacity(1.0);
        return;
    }
    // Hidden, or still visible while fading out: fades in (from where the
    // fade-out left it).
    if (ReducedMotion::isOn()) {
        stopFade();
        window_->setWindowOpacity(1.0);
    } else if (!window_->isVisible()) {
        stopFade();
        window_->setWindowOpacity(0.0);
        fadeTo(1.0);
    } else {
        // Picks up at the present opacity: a card caught at 0.4 on its way out rises from 0.4 to
        // 1.
        fadeTo(1.0);
    }
    // Shown after the opacity is set, so a new card does not appear at full strength before its
    // fade starts.
    if (!window_->isVisible())
        window_->show();
}

// Stops the running fade first, so two animations do not write the same property. The animation
// deletes itself when it ends, and fade_, a QPointer, turns null with it.
void DayTooltipController::fadeTo(double opacity)
{
    stopFade();
    fade_ = new QPropertyAnimation(window_.get(), "windowOpacity", window_.get());
    fade_->setDuration(static_cast<int>(std::lround(fadeSeconds * 1000)));
    fade_->setStartValue(window_->windowOpacity());
    fade_->setEndValue(opacity);
    fade_->start(QAbstractAnimation::DeleteWhenStopped);
}

void DayTooltipController::stopFade()
{
    if (fade_) {
        fade_->stop(); // deleted later
        fade_ = nullptr;
    }
}

// Matches against the whole screen but returns the part left free by panels and docks. The first
// screen that overlaps the cell wins; the fixed rectangle serves when there is no screen at all.
QRect DayTooltipController::availableAreaFor(QRect cellRect)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(cellRect))
            return screen->availableGeometry();
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary->availableGeometry();
    return QRect(0, 0, 1440, 900);
}

// In an area of 1440 x 900 at the origin, a 200 x 80 card for a 40 x 30 cell at (1400, 860) is
// centred at x 1320 and pulled back to 1440 - 200 - 4 = 1236. Below the cell it would start at 894
// and end at 974, past 896, so it goes above: 860 - 4 - 80 = 776.
QPoint DayTooltipController::origin(QSize size, QRect cell, QRect area)
{
    const double w = size.width();
    const double h = size.height();
    const QRectF c = QRectF(cell);
    const QRectF v = QRectF(area);
    double x = c.center().x() - w / 2;
    x = std::max(x, v.left() + screenMargin);
    x = std::min(x, v.left() + v.width() - w - screenMargin);
    double y = c.top() + c.height() + cellGap;
    if (y + h > v.top() + v.height() - screenMargin)
        y = c.top() - cellGap - h;
    return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

} // namespace vantrel
