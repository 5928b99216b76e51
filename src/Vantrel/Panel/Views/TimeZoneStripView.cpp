/*
 * Shows clocks of several time zones above a slider that shifts the time they display, and copies
 * a clock's text when it is pressed. The view does not change the offset itself: the slider and
 * the Now button emit travelOffsetRequested, and the clocks follow once setContent() brings new
 * content. That runs rebuild(), which replaces the cells, sets the slider silently and ends in
 * updateChip() and layoutChildren(). The chip shows either the offset or a short-lived feedback
 * text, which a timer clears.
 */
#include "Vantrel/Panel/Views/TimeZoneStripView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Vantrel/Panel/PanelKeyInput.h"
#include "Vantrel/Panel/Views/PlainText.h"

namespace vantrel {

namespace {

constexpr int sliderRowHeight = 24;
constexpr double sidePadding = 16;
// Room a clock leaves after its lines, before the next cell.
constexpr double trailingPadding = 6;

// The travel slider for assistive technology: named "Time offset", its value
// the offset in words ("plus 1 hour 30 minutes"), which is also its
// description: AT-SPI (Qt 6.4) carries a value only as a number, which a
// screen reader would read as a bare count of minutes, so the slider offers
// no number and the reader speaks the words. It is the focused element while
// the keyboard is in the strip of the active window.
class TravelSliderAccessible : public QAccessibleWidget {
public:
    explicit TravelSliderAccessible(TravelSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value || t == QAccessible::Description)
            return slider()->spokenValue();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        // The slider refuses Qt's own focus, so the base state would not report it; the flag that
        // rebuild() passes on stands in for it.
        s.focused = slider()->hasKeyboardFocus() && slider()->isVisible() && slider()->window()->isActiveWindow();
        return s;
    }

private:
    // The cast holds because the constructor accepts only a TravelSlider.
    TravelSlider* slider() const { return static_cast<TravelSlider*>(widget()); }
};

// The name is compared with the one in the meta-object, namespace included, so renaming or moving
// the class must be matched here. Returning null leaves the object to Qt's other factories.
QAccessibleInterface* travelSliderFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("vantrel::TravelSlider") && object && object->isWidgetType())
        return new TravelSliderAccessible(static_cast<TravelSlider*>(object));
    return nullptr;
}

// One clock: label, time and difference, painted; a click copies.
class ClockCell : public QWidget {
public:
    // Metrics and palette are taken as members, so a cell does not follow later content; rebuild()
    // replaces it instead.
    ClockCell(QString label, QString time, QString delta, const TimeZoneStripContent& content,
              std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), label_(std::move(label)), time_(std::move(time)), delta_(std::move(delta)),
          metrics_(content.metrics), palette_(content.palette), onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette_.primary(0.05));
            p.drawRoundedRect(QRectF(rect()).adjusted(-2, 1, -2, -1), 6, 6);
        }
        const double right = width() - trailingPadding; // the gap before the next cell
        double y = 4;
        const QFont labelFont = PanelPalette::font(metrics_.zoneNameFont());
        const QFont timeFont = PanelPalette::monospacedDigitFont(metrics_.zoneTimeFont(), QFont::Medium);
        const QFont deltaFont = PanelPalette::font(metrics_.zoneDeltaFont());
        // The difference line carries the day and the offset, so it is as
        // readable as the label (secondary, 4.5:1), not dimmed.
        for (const auto& [text, baseFont, colour] :
             {std::tuple{label_, labelFont, palette_.secondary}, std::tuple{time_, timeFont, palette_.label},
              std::tuple{delta_, deltaFont, palette_.secondary}}) {
            // A line a little too wide for the cell ("This computer" in a wide
            // desktop font) is set smaller, by up to a fifth, before it is cut.
            const QFont font = PanelPalette::shrunkToFit(baseFont, text, right);
            // The line height comes from the font before shrinking, so a shrunken line does not
            // pull up the ones below it and neighbouring cells stay aligned.
            const QFontMetricsF fm(baseFont);
            p.setFont(font);
            p.setPen(colour);
            p.drawText(QRectF(0, y, right, fm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QFontMetricsF(font).elidedText(text, Qt::ElideRight, right));
            y += fm.height() + 1;
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepted for every button, so that a press on a clock does not travel on to the strip.
        // The copy happens on the press, not on the release.
        event->accept();
        if (event->button() == Qt::LeftButton)
            onClick_();
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString label_, time_, delta_;
    PanelMetrics metrics_;
    PanelPalette palette_;
    std::function<void()> onClick_;
};

} // namespace

void TravelSlider::setSpokenValue(const QString& text)
{
    // An unchanged text sends no event, which keeps a screen reader from being told the same value
    // again. The new text is stored before the event, as a reader may ask for it while handling
    // the event.
    if (text == spokenValue_)
        return;
    spokenValue_ = text;
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

// The sign is split off first, so the divisions work on a magnitude: signed 90 gives "+1h 30m",
// -45 gives "-45m", unsigned 120 gives "2h" and signed 0 gives "+0m".
std::string TimeZoneStripText::hoursMinutes(std::int64_t minutes, bool isSigned)
{
    std::string sign = minutes < 0 ? "-" : isSigned ? "+" : "";
    const std::int64_t m = minutes < 0 ? -minutes : minutes;
    if (m <= 59)
        return sign + std::to_string(m) + "m";
    if (m % 60 == 0)
        return sign + std::to_string(m / 60) + "h";
    return sign + std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m";
}

std::string TimeZoneStripText::offsetText(std::int64_t minutes, bool forSpeech)
{
    if (!forSpeech)
        return hoursMinutes(minutes, true);
    // Zero has to leave here, since neither part below would add anything after the "plus".
    if (minutes == 0)
        return "now";
    const std::int64_t m = minutes < 0 ? -minutes : minutes;
    std::string out;
    // An example: -75 has the magnitude 75, which gives "1 hour", then " 15 minutes", and returns
    // as "minus 1 hour 15 minutes".
    if (m >= 60)
        out = m < 120 ? "1 hour" : std::to_string(m / 60) + " hours";
    if (m % 60 != 0)
        out += (out.empty() ? "" : " ") + std::to_string(m % 60) + " minutes";
    return (minutes < 0 ? "minus " : "plus ") + out;
}

std::string TimeZoneStripText::timeString(const TimeZoneSet::Clock& clock, const DateRangeFormatting& formatting)
{
    // The zone is set on both the formatting and its calendar, so the clock's instant is written
    // in the clock's own zone instead of the zone of the formatting passed in.
    const DateRangeFormatting zoned(formatting.locale(), clock.zone,
                                    formatting.calendar().withLocale(formatting.locale()).withTimeZone(clock.zone));
    return zoned.timeString(clock.instant, false);
}

std::string TimeZoneStripText::weekday(const TimeZoneSet::Clock& clock, const DateRangeFormatting& formatting)
{
    const DateRangeFormatting zoned(formatting.locale(), clock.zone, formatting.calendar().withTimeZone(clock.zone));
    return zoned.format(clock.instant, "EEE");
}

std::string TimeZoneStripText::deltaString(const TimeZoneSet::Clock& clock, bool isSystem,
                                           const DateRangeFormatting& formatting)
{
    const std::string day = weekday(clock, formatting);
    if (isSystem)
        return day;
    // The weekday follows only when the clock is on another day than the reference: 19800 seconds
    // are 330 minutes, so "+5h 30m" on the same day, and "+5h 30m Tue" if it is already Tuesday
    // there.
    std::string out = clock.secondsFromReference == 0 ? "same" : hoursMinutes(clock.secondsFromReference / 60, true);
    if (clock.dayDifference != 0)
        out += " " + day;
    return out;
}

std::string TimeZoneStripText::accessibilityLabel(const TimeZoneSet::Clock& clock, bool isSystem,
                                                  const DateRangeFormatting& formatting)
{
    std::string out = (isSystem ? std::string(systemLabel) : clock.label) + ", " + timeString(clock, formatting);
    if (isSystem)
        return out;
    const std::int64_t seconds = clock.secondsFromReference;
    // Whole minutes only, so a difference of less than one minute is spoken as the same time.
    // -12600 seconds give 210 minutes and end as "3 hours 30 minutes behind".
    const std::int64_t m = (seconds < 0 ? -seconds : seconds) / 60;
    if (m == 0)
        return out + ", same time";
    std::string part;
    if (m >= 60)
        part = m < 120 ? "1 hour" : std::to_string(m / 60) + " hours";
    if (m % 60 != 0)
        part += (part.empty() ? "" : " ") + std::to_string(m % 60) + " minutes";
    return out + ", " + part + (seconds >= 0 ? " ahead" : " behind");
}

std::string TimeZoneStripText::copyText(const TimeZoneSet::Clock& clock, const DateRangeFormatting& formatting)
{
    // Uses the clock's own label for the system zone too, where the cell shows systemLabel.
    return timeString(clock, formatting) + " " + clock.label;
}

std::int64_t TimeZoneStripText::snapped(double minutes)
{
    // Rounds to the nearest quarter of an hour, then clamps to 12 hours back and 36 ahead: 52 / 15
    // is 3.47 and gives 45, while 53 / 15 is 3.53 and gives 60.
    const double q = std::round(minutes / 15);
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(q) * 15, -720, 2160);
}

TimeZoneStripView::TimeZoneStripView(TimeZoneStripContent content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), slider_(new TravelSlider(this)),
      nowButton_(new QPushButton(QStringLiteral("Now"), this)), chip_(new QLabel(this))
{
    // Qt's list of accessibility factories is shared by the whole process, so the first strip
    // installs the factory for later ones too.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&travelSliderFactory); });
    // The same limits are in snapped() and, as 720 and the span of 2880, in layoutChildren(); the
    // three must change together.
    slider_->setRange(-720, 2160);
    slider_->setSingleStep(15);
    slider_->setPageStep(60);
    slider_->setAccessibleName(QStringLiteral("Time offset"));
    // Neither Tab nor a click gives the slider Qt's focus. Whether the keyboard is on it arrives
    // with the content, and paintEvent() draws the ring.
    slider_->setFocusPolicy(Qt::NoFocus);
    // A drag passes through single minutes, but a request goes out only when the snapped value
    // differs from the offset shown: from 0, a drag to 7 snaps to 0 and asks nothing, one to 20
    // asks for 15.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        const std::int64_t snappedValue = TimeZoneStripText::snapped(value);
        if (snappedValue != content_.travelOffsetMinutes)
            Q_EMIT travelOffsetRequested(snappedValue);
    });
    nowButton_->setFlat(true);
    nowButton_->setToolTip(withPanelKey(QStringLiteral("Back to now"), PanelKeyMap::Command::Kind::stripNow));
    nowButton_->setAccessibleName(QStringLiteral("Back to now"));
    nowButton_->setFocusPolicy(Qt::NoFocus);
    nowButton_->setCursor(Qt::PointingHandCursor);
    connect(nowButton_, &QPushButton::clicked, this, [this] { Q_EMIT travelOffsetRequested(0); });
    chip_->setTextFormat(Qt::PlainText);
    chip_->setAlignment(Qt::AlignCenter);
    feedbackTimer_.setSingleShot(true);
    connect(&feedbackTimer_, &QTimer::timeout, this, [this] {
        feedback_.clear();
        updateChip();
    });
    // Comes last because it uses the slider, the button and the chip set up above.
    rebuild();
}

void TimeZoneStripView::setContent(TimeZoneStripContent content)
{
    // Equal content keeps the present cells and the chip untouched.
    if (content == content_)
        return;
    content_ = std::move(content);
    rebuild();
}

QSize TimeZoneStripView::sizeHint() const
{
    return QSize(static_cast<int>(content_.metrics.panelWidth()),
                 static_cast<int>(content_.metrics.stripHeight(static_cast<std::int64_t>(content_.clocks.size()))));
}

std::vector<QWidget*> TimeZoneStripView::cells() const
{
    std::vector<QWidget*> out;
    for (const auto& c : cells_)
        if (c)
            out.push_back(c.data());
    return out;
}

// Feedback wins over the offset while its timer runs; with neither, the empty result makes
// updateChip() hide the chip.
QString TimeZoneStripView::chipText() const
{
    if (!feedback_.isEmpty())
        return feedback_;
    if (content_.travelOffsetMinutes != 0)
        return PlainText::from(TimeZoneStripText::hoursMinutes(content_.travelOffsetMinutes, true));
    return {};
}

void TimeZoneStripView::copyClock(std::size_t index)
{
    // An index past the clocks copies nothing. The text is made from the content held now, not
    // from what the cell painted.
    if (index >= content_.clocks.size())
        return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(
        PlainText::from(TimeZoneStripText::copyText(content_.clocks[index], content_.formatting)));
    showFeedback(QStringLiteral("Copied"), 1000);
}

void TimeZoneStripView::showFeedback(const QString& text, int milliseconds)
{
    feedback_ = text;
    // Starting a running timer restarts it, so a second copy shows its feedback for the full time.
    feedbackTimer_.start(milliseconds);
    updateChip();
}

void TimeZoneStripView::rebuild()
{
    const auto& clocks = content_.clocks;
    // Cells are rebuilt when their texts change; there are at most nine.
    for (auto& c : cells_)
        if (c) {
            // Deletion waits for the event loop, so without hiding the old cell would still show
            // together with its replacement.
            c->hide();
            c->deleteLater(); // a cell may be the one whose click led here
        }
    cells_.clear();
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        const auto& clock = clocks[i];
        const bool isSystem = clock.identifier == content_.systemZoneIdentifier;
        const QString time = PlainText::from(TimeZoneStripText::timeString(clock, content_.formatting));
        const QString label =
            isSystem ? QString::fromLatin1(TimeZoneStripText::systemLabel) : PlainText::from(clock.label);
        // The callback keeps the index, not the clock, so cells must stay in the order of
        // content_.clocks.
        auto* cell = new ClockCell(
            label, time, PlainText::from(TimeZoneStripText::deltaString(clock, isSystem, content_.formatting)),
            content_, [this, i] { copyClock(i); }, this);
        // Holds the same time and label as copyText(), so the tip announces what a press will
        // copy.
        const QString help = QStringLiteral("Copy ") + time + QStringLiteral(" ") + PlainText::from(clock.label);
        PlainText::setToolTip(*cell, help);
        cell->setAccessibleDescription(help); // the plain words, not the tooltip's markup
        cell->setAccessibleName(
            PlainText::from(TimeZoneStripText::accessibilityLabel(clock, isSystem, content_.formatting)));
        // A child added to a parent already on screen stays hidden until it is shown.
        cell->show();
        cells_.emplace_back(cell);
    }
    {
        // Without the block, an offset that is not a multiple of 15 would be answered with a
        // request: 20 would snap to 15, differ from the content and be emitted.
        const QSignalBlocker block(slider_);
        slider_->setValue(static_cast<int>(content_.travelOffsetMinutes));
    }
    slider_->setSpokenValue(PlainText::from(TimeZoneStripText::offsetText(content_.travelOffsetMinutes, true)));
    slider_->setKeyboardFocus(content_.hasKeyboardFocus);
    nowButton_->setVisible(content_.travelOffsetMinutes != 0);
    nowButton_->setFont(PanelPalette::font(11, QFont::Medium));
    QPalette np = nowButton_->palette();
    np.setColor(QPalette::ButtonText, content_.palette.accent);
    nowButton_->setPalette(np);
    // If the size stays the same no resize event follows, so the new cells rely on updateChip()
    // below to be placed.
    setFixedSize(sizeHint());
    updateChip();
}

void TimeZoneStripView::updateChip()
{
    const QString chip = chipText();
    chip_->setVisible(!chip.isEmpty());
    chip_->setText(chip);
    chip_->setFont(PanelPalette::font(10, QFont::DemiBold));
    // HexArgb keeps the alpha of both colours, which matters for the faint background; the plain
    // name would drop it.
    chip_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 0 6px; }")
            .arg(content_.palette.accent.name(QColor::HexArgb), content_.palette.primary(0.08).name(QColor::HexArgb)));
    // Placed after the text and font are set, since the chip's width follows from them.
    layoutChildren();
    update();
}

void TimeZoneStripView::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

void TimeZoneStripView::layoutChildren()
{
    const PanelMetrics& m = content_.metrics;
    const double cellWidth = m.contentWidth() / 4;
    const double rowHeight = m.stripCellRowHeight();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (!cells_[i])
            continue;
        // Four cells to a row, filled from the left: index 5 lands in column 1 of row 1, both
        // counted from 0.
        const double x = sidePadding + cellWidth * static_cast<double>(i % 4);
        const double y = rowHeight * static_cast<double>(i / 4);
        cells_[i]->setGeometry(QRectF(x, y, cellWidth, rowHeight).toRect());
    }
    // Five cells need ceil(1.25) = 2 rows; with no cells one row is still kept above the slider.
    const double rows = std::ceil(static_cast<double>(std::max<std::size_t>(cells_.size(), 1)) / 4);
    const double sliderTop = rowHeight * rows;
    const double nowWidth = 40;
    // What is left beside the Now button and a gap of 8: a panel 320 wide gives 320 - 32 - 40 - 8
    // = 240. The space stays reserved while the button is hidden, so the slider does not change
    // width.
    const double sliderWidth = m.panelWidth() - 2 * sidePadding - nowWidth - 8;
    slider_->setGeometry(QRectF(sidePadding, sliderTop + 2, sliderWidth, sliderRowHeight - 4).toRect());
    nowButton_->setGeometry(QRectF(sidePadding + sliderWidth + 8, sliderTop, nowWidth, sliderRowHeight).toRect());
    if (!chip_->isHidden()) { // also while the strip is not on screen yet
        chip_->adjustSize();
        // The chip follows the offset's place in the range: 0 is at 720 / 2880 = 0.25 of the
        // slider's width, +720 at 0.5. Feedback belongs to no offset and sits in the middle.
        const double fraction =
            feedback_.isEmpty() ? static_cast<double>(content_.travelOffsetMinutes + 720) / 2880.0 : 0.5;
        double centre = sliderWidth * fraction;
        // Keeps the centre 24 away from both ends, so 24 to 216 on a slider 240 wide. The inner
        // max() holds the upper limit at 24 or more, because std::clamp requires limits in order.
        centre = std::clamp(centre, 24.0, std::max(24.0, sliderWidth - 24));
        const QSize s(chip_->sizeHint().width(), 13);
        chip_->setGeometry(
            QRectF(sidePadding + centre - s.width() / 2.0, sliderTop - 7.5 - 6.5 + 2, s.width(), 13).toRect());
        // The chip starts 12 above the slider row and so overlaps the last row of clocks; cells
        // made by rebuild() are newer siblings and would otherwise cover it.
        chip_->raise();
    }
}

void TimeZoneStripView::paintEvent(QPaintEvent*)
{
    if (!content_.hasKeyboardFocus)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PanelPalette::withAlpha(content_.palette.accent, 0.8), 1));
    p.setBrush(Qt::NoBrush);
    // The ring lies outside the slider's rectangle, where the slider cannot paint, so the strip
    // draws it. The half-pixel shift puts the line, 1 wide, on whole pixels.
    p.drawRoundedRect(QRectF(slider_->geometry()).adjusted(-3 + 0.5, -3 + 0.5, 3 - 0.5, 3 - 0.5), 4, 4);
}

} // namespace vantrel
