/*
 * Measures the widest digit once, then sizes a text as its non-digits plus one widest digit per
 * digit, never below its drawn width.
 */
#include "Vantrel/MenuBar/TabularWidth.h"

#include <algorithm>

namespace vantrel {

TabularWidth::TabularWidth(const QFont& font) : metrics_(font)
{
    for (char d = '0'; d <= '9'; ++d)
        widestDigit_ = std::max(widestDigit_, metrics_.horizontalAdvance(QChar(d)));
}

qreal TabularWidth::operator()(const QString& text) const
{
    QString others;
    int digits = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            ++digits;
        else
            others.append(c);
    }
    // With a widest digit of 8, "10:45" counts as the width of ":" plus 32.
    return std::max(metrics_.horizontalAdvance(text), metrics_.horizontalAdvance(others) + digits * widestDigit_);
}

} // namespace vantrel
