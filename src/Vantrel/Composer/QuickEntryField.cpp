/*
 * Shows one quick-entry model as two widgets, a capsule with a line editor and a hint row that
 * reports what was recognised, what failed or what was done. Typing, Return, Escape, focus changes
 * and Undo are passed to the model, and its observers call refresh(), which copies the new state
 * back into the widgets. The setters in refresh() are mostly guarded by comparisons, because it
 * runs for changes of many kinds and must not disturb a caret or repeat an announcement. Painting
 * works from state cached there, namely drawnShake_ for the capsule and shown_ for the row.
 */
#include "Vantrel/Composer/QuickEntryField.h"

#include "Vantrel/Shell/CalendarServiceText.h"
#include "Vantrel/Shell/ColorMath.h"
#include "Vantrel/Shell/PixelFont.h"
#include "Vantrel/Shell/TextTones.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <mutex>

namespace vantrel {

namespace {

// With its padding a chip is at most 104 + 2 * 8 = 120 wide, and its height of 20 fits the lowest
// row, which is 26.
constexpr int chipMaxTextWidth = 104;
constexpr int chipHeight = 20;
constexpr int chipPadding = 8;
constexpr int chipSpacing = 6;
constexpr int leadingInset = 10;

QFont systemFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    return pixelFont(pixels, weight);
}

// The look's tertiary text, as the panel draws it.
QColor tertiary(const QPalette& palette)
{
    const bool dark = TextTones::isDark(palette);
    return TextTones::primary(dark, TextTones::of(dark).tertiary);
}

// Readable at 4.5:1 on the panel's background and on the field's capsule.
QColor secondary(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.7);
}

// Fixed rather than taken from the palette, so errors keep this colour in light and dark looks.
const QColor errorOrange(230, 126, 34);

// The hint row is what a screen reader follows of quick entry: a
// notification, which it reads out each time it is shown.
QAccessibleInterface* hintRowAccessible(const QString& className, QObject* object)
{
    // Qt passes the class name from the meta-object, so the string has to follow a renamed class
    // or namespace. The widget check makes the cast below valid.
    if (className == QLatin1String("vantrel::QuickEntryHintRow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    // Null tells Qt that this factory does not handle the object, and it goes on looking
    // elsewhere.
    return nullptr;
}

} // namespace

// MARK: line edit

QuickEntryLineEdit::QuickEntryLineEdit(QuickEntryModel& model, QWidget* parent) : QLineEdit(parent), model_(model)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAccessibleName("Add an event");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QPalette p = palette();
    // The parent paints the capsule behind the editor; an opaque base would cover it.
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    // textEdited reports the user's edits but not setText(), so the text that refresh() writes
    // back does not return to the model as an edit.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setText(text.toStdString()); });
}

void QuickEntryLineEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        model_.submit(event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    case Qt::Key_Escape:
        // The model gets Escape first; when it has nothing to do with the key, the key goes on to
        // the line editor's default handling.
        if (model_.escape()) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Accepted and dropped, so that the arrows neither reach the line editor nor travel on to
        // a parent widget.
        event->accept();
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void QuickEntryLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    model_.setFocused(true);
}

void QuickEntryLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A pop-up (the completer, a context menu) leaves editing going on.
    if (event->reason() != Qt::PopupFocusReason)
        model_.setFocused(false);
}

// MARK: field

QuickEntryField::QuickEntryField(QuickEntryModel& model, QWidget* parent)
    : QWidget(parent), model_(model), edit_(new QuickEntryLineEdit(model, this))
{
    auto* layout = new QHBoxLayout(this);
    // The plus glyph is painted in the leading 10 + 14 points.
    layout->setContentsMargins(leadingInset + 14 + 6, 0, leadingInset, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The observer brings later changes; the direct call below fills in the state the model
    // already has. Both need edit_, which the initializer list has created by now.
    observer_ = model_.observe([this] { refresh(); });
    refresh();
}

QuickEntryField::~QuickEntryField() = default;

// Also sizes the hint row, so that both widgets have the same height at a given scale.
int QuickEntryField::heightFor(QuickEntryScale scale)
{
    switch (scale) {
    case QuickEntryScale::small:
        return 26;
    case QuickEntryScale::medium:
        return 28;
    case QuickEntryScale::large:
        return 30;
    }
    // For a value that no case names: the medium height.
    return 28;
}

int QuickEntryField::fontPixelsFor(QuickEntryScale scale)
{
    switch (scale) {
    case QuickEntryScale::small:
        return 12;
    case QuickEntryScale::medium:
        return 13;
    case QuickEntryScale::large:
        return 14;
    }
    return 13;
}

QSize QuickEntryField::sizeHint() const
{
    return QSize(120 + 2 * leadingInset + 20, heightFor(model_.scale()));
}

QSize QuickEntryField::minimumSizeHint() const
{
    return QSize(80, heightFor(model_.scale()));
}

// Can run at any model change, so it compares before it sets and may be called repeatedly.
void QuickEntryField::refresh()
{
    const int height = heightFor(model_.scale());
    // height() alone could match by chance before the height was ever fixed, so the minimum is
    // checked too.
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
    const QFont font = systemFont(fontPixelsFor(model_.scale()));
    if (edit_->font() != font)
        edit_->setFont(font);
    const QString text = QString::fromStdString(model_.text());
    // While the user types, the model's text normally equals the editor's. Setting it again would
    // move the caret to the end and drop the undo history, so equal text is left alone.
    if (edit_->text() != text)
        edit_->setText(text);
    const bool enabled = model_.availability() == QuickEntryAvailability::enabled;
    const QString placeholder = enabled ? QStringLiteral("Add an event")
                                : model_.availability() == QuickEntryAvailability::noService
                                    ? CalendarServiceText::title()
                                    : QStringLiteral("Access needed");
    if (edit_->placeholderText() != placeholder)
        edit_->setPlaceholderText(placeholder);
    // Done ahead of the focus request, since a disabled widget cannot take the focus.
    if (edit_->isEnabled() != enabled)
        edit_->setEnabled(enabled);
    // The request is a number, and a changed number is acted on once, however often refresh() runs
    // afterwards. Zero is recorded but moves no focus.
    if (handledFocusRequest_ != model_.focusRequest()) {
        handledFocusRequest_ = model_.focusRequest();
        if (handledFocusRequest_ > 0) {
            QPointer<QuickEntryLineEdit> edit = edit_;
            // Waits until control is back in the event loop, so that the event being handled now
            // can finish its own focus changes first. With edit_ as the context, the call is
            // dropped if the editor is destroyed before then.
            QTimer::singleShot(0, edit_, [edit] {
                if (!edit)
                    return;
                edit->setFocus(Qt::OtherFocusReason);
                // The caret goes to the end with nothing selected, so the next key continues the
                // text instead of replacing it.
                edit->setCursorPosition(static_cast<int>(edit->text().size()));
                edit->deselect();
            });
        }
    }
    if (drawnShake_ != model_.shakeOffset()) {
        drawnShake_ = model_.shakeOffset();
        auto* l = layout();
        const int shift = static_cast<int>(drawnShake_);
        // The left margin is the constructor's 10 + 14 + 6 = 30 plus the shift, and the right one
        // gives up the same amount, so the editor moves with the capsule and keeps its width: a
        // shift of 4 gives 34 and 6.
        l->setContentsMargins(leadingInset + 20 + shift, 0, leadingInset - shift, 0);
    }
    QWidget::update();
}

void QuickEntryField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = model_.availability() == QuickEntryAvailability::enabled;
    // Multiplies with the colours' own alpha: the fill of 0.07 becomes about 0.05 when the field
    // is disabled.
    painter.setOpacity(enabled ? 1.0 : 0.7);
    // The half-pixel inset keeps the smoothed edge inside the widget. At a height of 28 the
    // capsule is 27 high, with a radius of 13.5.
    const QRectF capsule = QRectF(rect()).translated(drawnShake_, 0).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(palette().color(QPalette::WindowText), 0.07));
    painter.drawRoundedRect(capsule, radius, radius);

    // The plus-in-a-circle glyph.
    const double size = 12;
    // Without a shake the glyph spans 10.5 to 22.5, clear of the text margin at 30.
    const QRectF glyph(capsule.left() + leadingInset, capsule.center().y() - size / 2, size, size);
    QPen pen(secondary(palette()), 1.3);
    painter.setPen(pen);
    // The capsule's fill is still set as the brush and would tint the circle a second time.
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's 1.3, so that the stroke stays within the 12 by 12 square.
    painter.drawEllipse(glyph.adjusted(0.65, 0.65, -0.65, -0.65));
    const QPointF c = glyph.center();
    painter.drawLine(QPointF(c.x() - 3, c.y()), QPointF(c.x() + 3, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - 3), QPointF(c.x(), c.y() + 3));
}

// MARK: hint row

QuickEntryHintRow::QuickEntryHintRow(QuickEntryModel& model, QWidget* parent)
    : QWidget(parent), model_(model), undo_(new QPushButton("Undo", this))
{
    // The factory serves the whole process, so the first row installs it for the later ones as
    // well.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&hintRowAccessible); });
    undo_->setFlat(true);
    undo_->setCursor(Qt::PointingHandCursor);
    undo_->setFont(systemFont(11, QFont::Medium));
    undo_->setStyleSheet("QPushButton { border: none; padding: 0px; color: palette(highlight); }");
    // Hidden explicitly, so that showing the row does not show the button with it; refresh()
    // brings it up for feedback.
    undo_->hide();
    connect(undo_, &QPushButton::clicked, this, [this] { model_.undoLastChange(); });
    // Takes whatever width it is given and asks for none.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    observer_ = model_.observe([this] { refresh(); });
    refresh();
}

QuickEntryHintRow::~QuickEntryHintRow() = default;

QSize QuickEntryHintRow::sizeHint() const
{
    return QSize(0, QuickEntryField::heightFor(model_.scale()));
}

QSize QuickEntryHintRow::minimumSizeHint() const
{
    return QSize(0, QuickEntryField::heightFor(model_.scale()));
}

void QuickEntryHintRow::refresh()
{
    const int height = QuickEntryField::heightFor(model_.scale());
    if (minimumHeight() != height)
        setFixedHeight(height);
    // An unchanged hint is skipped only while the visibility fits it as well. isVisible() is also
    // false while a parent is hidden, and then a hint that should show is applied again.
    if (model_.hint() == shown_ && isVisible() == (shown_.kind != QuickEntryHint::Kind::hidden))
        return;
    shown_ = model_.hint();
    using Kind = QuickEntryHint::Kind;
    // Both are read before the code below changes them; they tell a new text in a visible row from
    // a row that has just appeared.
    const bool wasShown = isVisible();
    const QString oldName = accessibleName();
    switch (shown_.kind) {
    case Kind::chips:
        setAccessibleName(QString::fromStdString(shown_.text));
        break;
    case Kind::tip:
        setAccessibleName(tipText);
        break;
    case Kind::noTitle:
        setAccessibleName("Give it a title");
        break;
    case Kind::error:
        setAccessibleName(QString::fromStdString(shown_.text));
        break;
    case Kind::feedback:
        setAccessibleName(QString::fromStdString(shown_.feedback.toastText()));
        break;
    case Kind::hidden:
        break;
    }
    // Shown, the row is read out (Qt tells assistive technology); a new
    // text in the row already shown, the recognised sentence as it changes
    // or the confirmation after it, is read out as well.
    setVisible(shown_.kind != Kind::hidden);
    if (wasShown && isVisible() && accessibleName() != oldName) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    // The row is one line: a failure too long for it is cut, so the whole
    // text is also the row's tooltip (escaped: it can quote store data).
    setToolTip(shown_.kind == Kind::error
                   ? QStringLiteral("<qt>") + QString::fromStdString(shown_.text).toHtmlEscaped() +
                         QStringLiteral("</qt>")
                   : QString());
    // Assistive technology reads the text, not the tooltip's markup.
    setAccessibleDescription(shown_.kind == Kind::error ? QString::fromStdString(shown_.text) : QString());
    // Undo belongs to feedback alone. The button gets its position in paintEvent(), where the
    // width of the text before it is known.
    if (shown_.kind == Kind::feedback) {
        undo_->setAccessibleName(QString::fromStdString("Undo " + std::string(shown_.feedback.actionName())));
        undo_->show();
    } else {
        undo_->hide();
    }
    QWidget::update();
}

// Returns the whole message if it fits, otherwise as many leading sentences as fit, otherwise the
// message cut with an ellipsis. If "A. B. C." is too wide but "A. B." fits, the result is "A. B.".
QString QuickEntryHintRow::errorLine(const QString& message, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(message) <= width)
        return message;
    QString sentences;
    for (qsizetype end = message.indexOf(QStringLiteral(". ")); end >= 0;
         end = message.indexOf(QStringLiteral(". "), end + 2)) {
        // Keeps the full stop and drops the space after it. The heads grow with each round, so the
        // first one that is too wide ends the search.
        const QString head = message.left(end + 1);
        if (metrics.horizontalAdvance(head) > width)
            break;
        sentences = head;
    }
    return sentences.isEmpty() ? metrics.elidedText(message, Qt::ElideRight, width) : sentences;
}

void QuickEntryHintRow::paintEvent(QPaintEvent*)
{
    using Kind = QuickEntryHint::Kind;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    const QPalette& p = palette();
    const QRect area = rect().adjusted(leadingInset, 0, 0, 0);
    const QFont font = systemFont(11);
    painter.setFont(font);
    const QFontMetrics metrics(font);

    // Cuts the text to the rectangle it is given; with Qt::ElideNone the text is drawn as it is,
    // for callers that have measured it already.
    auto drawLine = [&](const QString& text, const QColor& color, Qt::TextElideMode mode, const QRect& in) {
        painter.setPen(color);
        painter.drawText(in, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(text, mode, in.width()));
    };

    switch (shown_.kind) {
    case Kind::hidden:
        return;
    case Kind::tip:
        drawLine(tipText, tertiary(p), Qt::ElideRight, area);
        return;
    case Kind::noTitle:
        drawLine("Give it a title", secondary(p), Qt::ElideRight, area);
        return;
    case Kind::error:
        drawLine(errorLine(QString::fromStdString(shown_.text), metrics, area.width()), errorOrange, Qt::ElideRight,
                 area);
        return;
    case Kind::feedback: {
        // The button's width is set aside first and the text gets the rest: in an area of 300 with
        // a button of 40, the text may take 260. The lower bound of 0 covers a row narrower than
        // the button.
        const int undoWidth = undo_->sizeHint().width();
        const QString text = QString::fromStdString(shown_.feedback.toastText()) + QStringLiteral(" \u00B7 ");
        const int available = std::max(0, area.width() - undoWidth);
        // Cutting in the middle keeps the start of the message and the separating dot before the
        // button.
        const QString elided = metrics.elidedText(text, Qt::ElideMiddle, available);
        const int textWidth = metrics.horizontalAdvance(elided);
        drawLine(elided, secondary(p), Qt::ElideNone, QRect(area.left(), 0, textWidth + 1, height()));
        // Placed while painting because the position depends on the measured text. Setting an
        // unchanged geometry does nothing in Qt, so this does not cause endless repaints.
        undo_->setGeometry(area.left() + textWidth, (height() - undo_->sizeHint().height()) / 2, undoWidth,
                           undo_->sizeHint().height());
        return;
    }
    case Kind::chips:
        break;
    }

    const QFont chipFont = systemFont(11, QFont::Medium);
    // Takes the full width, not that of area, because chipLayout() adds the leading inset itself.
    const ChipLayout layout = chipLayout(shown_.chips, width(), height());
    for (const auto& chip : layout.chips) {
        const QRectF capsule(chip.capsule);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(p.color(QPalette::WindowText), 0.08));
        painter.drawRoundedRect(capsule, chipHeight / 2.0, chipHeight / 2.0);
        painter.setFont(chipFont);
        painter.setPen(chip.isDefault ? tertiary(p) : p.color(QPalette::WindowText));
        painter.drawText(capsule, Qt::AlignCenter, chip.text);
    }
    if (layout.help) {
        // The loop above left the heavier chip font set, while the help text was measured in the
        // normal one.
        painter.setFont(font);
        drawLine(chipsHelpText, tertiary(p), Qt::ElideNone, *layout.help);
    }
}

// Places chips from left to right and stops at the first that does not fit; later, narrower chips
// are not tried, and the help text is then left out too. With a width of 200 and a height of 28, a
// chip 60 wide takes 10 to 70 at a top of 4, and the next starts at 76.
QuickEntryHintRow::ChipLayout QuickEntryHintRow::chipLayout(const std::vector<QuickEntryChip>& chips, int width,
                                                            int height)
{
    // These fonts have to match the ones paintEvent() draws with, or the capsules would not fit
    // their texts.
    const QFontMetrics chipMetrics(systemFont(11, QFont::Medium));
    const QFontMetrics metrics(systemFont(11));
    ChipLayout layout;
    int x = leadingInset;
    const int top = (height - chipHeight) / 2;
    for (const auto& chip : chips) {
        const QString text =
            chipMetrics.elidedText(QString::fromStdString(chip.text), Qt::ElideRight, chipMaxTextWidth);
        const int chipWidth = chipMetrics.horizontalAdvance(text) + 2 * chipPadding;
        if (x + chipWidth > width)
            return layout;
        layout.chips.push_back({text, QRect(x, top, chipWidth, chipHeight), chip.isDefault});
        x += chipWidth + chipSpacing;
    }
    const int helpWidth = metrics.horizontalAdvance(chipsHelpText) + 4;
    // The help starts 6 + 2 = 8 after the last chip and is shown whole or not at all.
    if (x + 2 + helpWidth <= width)
        layout.help = QRect(x + 2, 0, helpWidth, height);
    return layout;
}

} // namespace vantrel
