/*
 * Draws a small round button and runs the popover it opens. A click goes to toggle(), which hides
 * an open popover, or builds one on first use, sizes it, places it under the button and shows it.
 * The frame is kept and reused after that, so setText() has to update the label inside it as well
 * as the tooltip. The frame reports its own show and hide events, and the button passes them on as
 * popoverShownChanged, whichever way the popover was closed.
 */
#include "Vantrel/Settings/InfoButton.h"

#include "Vantrel/Panel/Views/PlainText.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Watches the popover's window so the button hears when it closes, also when
// a click elsewhere closes it.
class PopoverFrame final : public QFrame {
public:
    using QFrame::QFrame;
    // Called with true after a show and false after a hide. It may be unset, and both handlers
    // test for that because calling an empty std::function throws.
    std::function<void(bool)> onShownChanged;

protected:
    void showEvent(QShowEvent* event) override
    {
        QFrame::showEvent(event);
        if (onShownChanged)
            onShownChanged(true);
    }
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        if (onShownChanged)
            onShownChanged(false);
    }
};

// A font sized in pixels reports a point size of -1, which cannot be scaled, so 9 points is used
// then. A 10 point base gives 9.2.
QFont calloutFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.92 : 9);
    return font;
}

// Only web addresses pass. A link with another scheme, such as file or mailto, is still shown but
// does nothing when activated.
bool isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace

InfoButton::InfoButton(QString text, std::optional<SettingsLink> link, QWidget* parent)
    : QToolButton(parent), text_(std::move(text)), link_(std::move(link))
{
    setAutoRaise(true);
    // The Tab key reaches the button, but a click does not move the focus away from the control
    // being edited.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    PlainText::setToolTip(*this, text_);
    setAccessibleName(QStringLiteral("More about this setting"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QToolButton::clicked, this, &InfoButton::toggle);
}

InfoButton::~InfoButton()
{
    // The frame is created without a parent, so Qt does not delete it along with the button. The
    // QPointer is null if the popover was never built or is already gone.
    if (popover_)
        delete popover_.data();
}

void InfoButton::setText(QString text)
{
    if (text == text_)
        return;
    text_ = std::move(text);
    PlainText::setToolTip(*this, text_);
    // The label is found by the object name that buildPopover() gives it, so the two names must
    // match. Before the first click there is no popover, and the new text is picked up from text_
    // when it is built.
    if (popover_) {
        if (auto* label = popover_->findChild<QLabel*>(QStringLiteral("infoText")))
            label->setText(text_);
    }
}

QString InfoButton::nameFor(const QString& settingTitle)
{
    return QStringLiteral("More about ") + settingTitle;
}

QSize InfoButton::sizeHint() const
{
    return {18, 18};
}

bool InfoButton::isPopoverShown() const
{
    return popover_ && popover_->isVisible();
}

void InfoButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(QPalette::PlaceholderText);
    if (underMouse() || hasFocus())
        color = palette().color(QPalette::WindowText);
    const qreal side = 13;
    // Centres a 13 pixel circle; in the 18 pixel button it starts at 2.5. The outline is drawn
    // inset by 0.6, half the pen's width, so that the stroke stays inside that square.
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(QPen(color, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The dot and the stem of the "i" are placed from the circle. At 18 pixels the dot spans 5.5
    // to 7.3 and the stem 8.0 to 12.5.
    const QPointF c = circle.center();
    painter.drawEllipse(QRectF(c.x() - 0.9, circle.top() + 3.0, 1.8, 1.8));
    painter.drawRoundedRect(QRectF(c.x() - 0.8, c.y() - 1.0, 1.6, 4.5), 0.6, 0.6);
}

void InfoButton::buildPopover()
{
    auto* frame = new PopoverFrame(nullptr, Qt::Popup);
    // A press on this button while the popover is open only closes it.
    frame->setAttribute(Qt::WA_NoMouseReplay);
    frame->setFrameShape(QFrame::StyledPanel);
    // The name is copied once, at the first click, so the button should have its final accessible
    // name before then.
    frame->setAccessibleName(accessibleName());
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(popoverPadding, popoverPadding, popoverPadding, popoverPadding);
    layout->setSpacing(8);
    auto* label = new QLabel(text_, frame);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(calloutFont(font()));
    label->setFixedWidth(popoverWidth);
    label->setObjectName(QStringLiteral("infoText"));
    layout->addWidget(label);
    if (link_) {
        auto* linkLabel = new QLabel(frame);
        linkLabel->setObjectName(QStringLiteral("infoLink"));
        linkLabel->setFont(calloutFont(font()));
        linkLabel->setTextFormat(Qt::RichText);
        // The label is rich text, so the address and the title are escaped; a quote or an angle
        // bracket in them would otherwise be read as markup.
        linkLabel->setText(
            QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(link_->url.toString(QUrl::FullyEncoded).toHtmlEscaped(), link_->title.toHtmlEscaped()));
        linkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        const QUrl url = link_->url;
        // Opens the captured address and ignores the string the label passes. With the frame as
        // context, the connection ends when the frame is deleted.
        connect(linkLabel, &QLabel::linkActivated, frame, [url](const QString&) {
            if (isOpenableLink(url))
                QDesktopServices::openUrl(url);
        });
        layout->addWidget(linkLabel);
    }
    frame->setFixedWidth(popoverWidth + 2 * popoverPadding);
    frame->onShownChanged = guard_.wrap([this](bool shown) { Q_EMIT popoverShownChanged(shown); });
    popover_ = frame;
}

void InfoButton::toggle()
{
    if (isPopoverShown()) {
        popover_->hide();
        return;
    }
    if (!popover_)
        buildPopover();
    // A window without a parent does not inherit the button's palette, so it is copied at each
    // opening and follows a theme change.
    popover_->setPalette(palette());
    // The size must be settled before the width is used below to centre the popover.
    popover_->adjustSize();
    // Below the button, centred on it, kept on the button's screen.
    const QPoint below = mapToGlobal(QPoint(width() / 2, height()));
    QPoint topLeft(below.x() - popover_->width() / 2, below.y() + 4);
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // On a screen spanning 0 to 1919, a popover 288 wide starts at 1631 at the latest. The
        // left limit is applied last, so on a screen narrower than the popover its left edge stays
        // visible.
        topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() - popover_->width())));
    }
    popover_->move(topLeft);
    popover_->show();
}

} // namespace vantrel
