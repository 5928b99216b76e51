/*
 * Keeps the whole text apart from the shown one and cuts it anew when the width or the font
 * changes: the constructor, resizeEvent() and changeEvent() lead to fit(), which shows what
 * elide() returns.
 */
#include "Vantrel/Panel/Views/WordElidedLabel.h"

#include "Vantrel/Panel/Views/PlainText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>

namespace vantrel {

namespace {

const QString ellipsis = QStringLiteral("\u2026");

} // namespace

WordElidedLabel::WordElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    PlainText::setToolTip(*this, full_);
    setAccessibleName(full_);
    fit();
}

QSize WordElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Measured from full_, not from the shown text, so that a label once cut still asks for its
    // full width.
    return {fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 1,
            fontMetrics().height() + m.top() + m.bottom()};
}

QSize WordElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    // Room for the ellipsis alone, so a layout may squeeze the label below its text's width.
    return {fontMetrics().horizontalAdvance(ellipsis) + m.left() + m.right() + 1,
            fontMetrics().height() + m.top() + m.bottom()};
}

QString WordElidedLabel::elide(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Drops words from the end until the rest fits: "Meet the team" tries "Meet the…", then
    // "Meet…". A single word goes straight to the cut by width below.
    while (words.size() > 1) {
        words.removeLast();
        const QString shown = words.join(QLatin1Char(' ')) + ellipsis;
        if (metrics.horizontalAdvance(shown) <= width)
            return shown;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void WordElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void WordElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void WordElidedLabel::fit()
{
    const QString shown = elide(full_, fontMetrics(), contentsRect().width());
    if (shown != text())
        setText(shown);
}

} // namespace vantrel
