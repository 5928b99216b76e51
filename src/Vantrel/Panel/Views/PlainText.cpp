/*
 * Prepares strings so that Qt shows them literally, by escaping for tool tips and by the label's
 * text format.
 */
#include "Vantrel/Panel/Views/PlainText.h"
#include "CalendarCore/Support/UntrustedText.h"

#include <QLabel>

namespace vantrel {

QString PlainText::untrusted(const std::string& text)
{
    return QString::fromStdString(isolatedText(text));
}

QString PlainText::toolTip(const QString& text)
{
    // An empty tip stays empty; the wrapper alone would count as text to show.
    if (text.isEmpty())
        return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

void PlainText::setToolTip(QWidget& widget, const QString& text)
{
    widget.setToolTip(toolTip(text));
    widget.setAccessibleDescription(text);
}

void PlainText::set(QLabel* label, const QString& text)
{
    // Set first, so the new text is not examined for markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QLabel* PlainText::label(const QString& text)
{
    auto* label = new QLabel;
    set(label, text);
    return label;
}

} // namespace vantrel
