#include "Vantrel/Panel/Views/PlainText.h"

#include <QLabel>

namespace vantrel {

QString PlainText::toolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

void PlainText::set(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

} // namespace vantrel
