/*
 * Asks for a date in a small popup and hands the parsed day to a callback. show() stores the
 * formatting, the starting day and the callback that go() reads later, so the text is parsed with
 * the formatting that wrote it. Go, Escape and a click elsewhere all end in hideEvent, the one
 * place that calls onClose; closeQuietly() sets a flag round hide() to leave that call out.
 */
#include "Vantrel/Panel/Views/GoToDatePopover.h"

#include "Vantrel/Shell/AccessibleRoles.h"
#include "Vantrel/Shell/ReducedMotion.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>

namespace vantrel {

GoToDatePopover::GoToDatePopover(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), field_(new QLineEdit(this)),
      goButton_(new QPushButton(QStringLiteral("Go"), this))
{
    AccessibleRoles::install(); // a dialog
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    field_->setFixedWidth(120);
    field_->setAccessibleName(QStringLiteral("Go to date"));
    field_->setClearButtonEnabled(false);
    goButton_->setDefault(true);
    goButton_->setAutoDefault(true);
    layout->addWidget(field_);
    layout->addWidget(goButton_);
    connect(field_, &QLineEdit::returnPressed, this, &GoToDatePopover::go);
    connect(goButton_, &QPushButton::clicked, this, &GoToDatePopover::go);
}

GoToDatePopover::~GoToDatePopover() = default;

void GoToDatePopover::show(QRect anchor, DayDate initial, const DateRangeFormatting& formatting,
                           std::function<void(DayDate)> onGo)
{
    // Reopening an open popover must not report a close, so the old one goes quietly before it is
    // placed anew.
    if (isVisible())
        closeQuietly();
    formatting_ = formatting;
    initial_ = initial;
    onGo_ = std::move(onGo);
    field_->setText(QString::fromStdString(GoToDateParser::format(initial, formatting)));
    field_->selectAll();
    adjustSize();
    move(anchor.center().x() - width() / 2, anchor.bottom() + 4);
    // A fade still running from the last opening would keep writing the opacity that is set below.
    if (opening_)
        opening_->stop(); // deleted when stopped
    if (ReducedMotion::isOn()) {
        setWindowOpacity(1.0);
    } else {
        // Transparent before it is shown, so that no frame appears at full opacity ahead of the
        // fade.
        setWindowOpacity(0.0);
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(openingMilliseconds);
        fade->setEasingCurve(QEasingCurve::OutQuad);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        opening_ = fade;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    QFrame::show();
    field_->setFocus(Qt::PopupFocusReason);
}

void GoToDatePopover::go()
{
    if (!formatting_)
        return;
    const auto day = GoToDateParser::parse(field_->text().toStdString(), initial_, *formatting_);
    // Text that is no date keeps the popover open and selected, so typing replaces it.
    if (!day) {
        QApplication::beep();
        field_->selectAll();
        return;
    }
    // The callback runs while the popover is still open, so the day is delivered before onClose is
    // called.
    if (onGo_)
        onGo_(*day);
    hide(); // hideEvent reports the close once
}

bool GoToDatePopover::handle(QKeyEvent& event)
{
    if (!isVisible() || event.key() != Qt::Key_Escape)
        return false;
    hide();
    return true;
}

void GoToDatePopover::keyPressEvent(QKeyEvent* event)
{
    if (handle(*event)) {
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void GoToDatePopover::closeQuietly()
{
    // hide() delivers the hide event before it returns, so the flag covers just this closing.
    closingQuietly_ = true;
    hide();
    closingQuietly_ = false;
}

void GoToDatePopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (!closingQuietly_ && onClose)
        onClose();
}

} // namespace vantrel
