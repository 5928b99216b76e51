/*
 * Shows a picture and a text side by side, centred in a rounded box, as the preview model plans
 * them. refresh() asks the model for the current plan, stores the resulting image and title, and
 * requests a repaint only if one of them changed. Painting and the size hint work from those two
 * stored values and do not plan anything themselves. Model changes and palette or style changes
 * both lead back to refresh().
 */
#include "Vantrel/Settings/MenuBarPreviewStrip.h"

#include "Vantrel/MenuBar/IconBuilder.h"
#include "Vantrel/Settings/Model/MenuBarPreviewModel.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel {

namespace {

constexpr qreal imageTitleSpacing = 6;

} // namespace

MenuBarPreviewStrip::MenuBarPreviewStrip(MenuBarPreviewModel& preview, QWidget* parent)
    : QWidget(parent), preview_(preview)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(stripHeight);
    observer_ = preview_.observe([this] { refresh(); });
    refresh();
}

MenuBarPreviewStrip::~MenuBarPreviewStrip() = default;

QSize MenuBarPreviewStrip::sizeHint() const
{
    // The image is stored in device pixels, so it is divided by its ratio: 44 pixels at ratio 2
    // count as 22. With the gap of 6 and a text of 50.3 that makes 78.3, rounded up to 79, plus 16
    // for the margins: 95.
    const qreal imageWidth = image_.isNull() ? 0 : image_.width() / image_.devicePixelRatio();
    const qreal textWidth = title_.isEmpty() ? 0 : preview_.composer().width(title_);
    const qreal gap = image_.isNull() || title_.isEmpty() ? 0 : imageTitleSpacing;
    return {static_cast<int>(std::ceil(imageWidth + gap + textWidth)) + 16, stripHeight};
}

QSize MenuBarPreviewStrip::minimumSizeHint() const
{
    // Well below the size hint, so a long title cannot force the window to be wide; paintEvent()
    // clips what does not fit.
    return {40, stripHeight};
}

void MenuBarPreviewStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
}

void MenuBarPreviewStrip::refresh()
{
    // The ink must be set before the image is made, since the badge is drawn in it. This is also
    // why a palette change has to come through here.
    preview_.iconBuilder().setInk(palette().color(QPalette::WindowText));
    const auto planned = preview_.plan(preview_.menuBar().values());
    QImage image;
    if (preview_.showsIcon(planned)) {
        const qreal scale = std::max<qreal>(1.0, devicePixelRatioF());
        // The badge is rendered at the screen's real resolution, then tagged with the same ratio
        // so that it keeps its logical size and stays sharp.
        const int pixels = static_cast<int>(std::lround(IconBuilder::trayHeight * scale));
        image = preview_.iconBuilder().trayImage(planned.plan.iconWords, planned.options.iconStyle, pixels);
        image.setDevicePixelRatio(scale);
    }
    const QString title = preview_.title(planned).value_or(QString());
    // Set before the early return, so that the spoken text is updated even when the picture and
    // the title stay the same.
    setAccessibleName(QString::fromStdString(preview_.accessibilityText(planned)));
    if (image == image_ && title == title_ && image.isNull() == image_.isNull())
        return;
    image_ = image;
    title_ = title;
    ++repaints_;
    updateGeometry();
    update();
}

void MenuBarPreviewStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 border, which would otherwise be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const QPainterPath shape = IconBuilder::continuousRoundedRect(box, 6, 0.6);
    const QColor window = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    // A tray-like panel: the window colour shifted slightly towards the text.
    QColor fill = window;
    // With a white window and black text, each channel becomes 0.94, a light grey.
    fill.setRgbF(window.redF() * 0.94f + text.redF() * 0.06f, window.greenF() * 0.94f + text.greenF() * 0.06f,
                 window.blueF() * 0.94f + text.blueF() * 0.06f);
    painter.fillPath(shape, fill);
    QColor border = text;
    border.setAlphaF(0.12f);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(shape);

    const qreal imageWidth = image_.isNull() ? 0 : image_.width() / image_.devicePixelRatio();
    const qreal imageHeight = image_.isNull() ? 0 : image_.height() / image_.devicePixelRatio();
    const qreal textWidth = title_.isEmpty() ? 0 : preview_.composer().width(title_);
    const qreal gap = image_.isNull() || title_.isEmpty() ? 0 : imageTitleSpacing;
    const qreal total = imageWidth + gap + textWidth;
    // Rounded to a whole position. In a strip 100 wide, content of 78 starts at 11; content of 120
    // starts at -10, and the clip path cuts it at both ends.
    qreal x = std::round((width() - total) / 2);
    painter.setClipPath(shape);
    if (!image_.isNull()) {
        painter.drawImage(QPointF(x, std::round((height() - imageHeight) / 2)), image_);
        x += imageWidth + gap;
    }
    if (!title_.isEmpty()) {
        painter.setFont(preview_.composer().font());
        painter.setPen(text);
        painter.drawText(QRectF(x, 0, std::max(0.0, width() - x), height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    }
}

} // namespace vantrel
