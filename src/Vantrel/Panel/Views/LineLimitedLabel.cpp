/*
 * Keeps the full text and gives the QLabel a version already broken into lines for the current
 * width. limited() does the layout and the cut; heightForWidth() counts the lines it returns and
 * fit() shows them, so the height asked for and the text drawn come from one computation. fit()
 * runs after a resize or a font change and starts from the full text, so a label made wider gets
 * back words that were cut.
 */
#include "Vantrel/Panel/Views/LineLimitedLabel.h"

#include "Vantrel/Panel/Views/PlainText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

namespace vantrel {

namespace {

// Whether the text reads from the right: its first letter of a strong
// direction decides (directional marks and isolates do not count).
bool readsRightToLeft(const QString& text)
{
    for (const QChar c : text) {
        // These two marks have a strong direction of their own and would otherwise decide for the
        // letters.
        if (c == QChar(0x200E) || c == QChar(0x200F))
            continue;
        const auto direction = c.direction();
        if (direction == QChar::DirL)
            return false;
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return true;
    }
    // Text without a strong letter, such as "12:30" or an empty one, counts as left to right.
    return false;
}

QString withoutTrailingSpace(QString line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

} // namespace

LineLimitedLabel::LineLimitedLabel(QString text, int maxLines, QWidget* parent)
    : QLabel(parent), full_(std::move(text)), maxLines_(std::max(maxLines, 1))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // A text that reads from the right starts at the right edge, whatever
    // the direction of the application's own words.
    setAlignment((readsRightToLeft(full_) ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft) | Qt::AlignTop);
    PlainText::setToolTip(*this, full_);
    setAccessibleName(full_);
    setText(full_);
}

// maxLines must be at least 1, as the constructor makes sure, because the cut replaces the last
// line kept.
QString LineLimitedLabel::limited(const QString& text, const QFont& font, int width, int maxLines)
{
    QString breakable = text;
    // QTextLayout breaks a line at the separator, not at a newline. One character replaces one, so
    // positions stay the same.
    breakable.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(breakable, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    int lastStart = 0;
    bool more = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        // One line past the limit proves that there is more. With a limit of 2 the third line
        // stops the loop, and lastStart still points at the second.
        if (lines.size() == maxLines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        QString shown = withoutTrailingSpace(breakable.mid(line.textStart(), line.textLength()));
        if (shown.endsWith(QChar::LineSeparator))
            shown.chop(1);
        lines.append(shown);
    }
    layout.endLayout();
    if (more) {
        // Taken to the end of the text, not of the line, so the last line can fill its width up to
        // the "…".
        QString rest = breakable.mid(lastStart);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        // Cut where the width ends, with room for the "…" and no blank before it.
        QString last = QFontMetrics(font).elidedText(rest, Qt::ElideRight, std::max(width, 1));
        // Searched from the end, as the text may hold a "…" of its own. In "Lunch …" it is at 6
        // and blank goes back to 5, so one character goes and "Lunch…" is left.
        const qsizetype ellipsis = last.lastIndexOf(QChar(0x2026));
        qsizetype blank = ellipsis;
        while (blank > 0 && last.at(blank - 1).isSpace())
            --blank;
        if (ellipsis > blank)
            last.remove(blank, ellipsis - blank);
        lines.back() = last;
    }
    return lines.join(QChar::LineSeparator);
}

QString LineLimitedLabel::shown(int width) const
{
    return limited(full_, font(), width, maxLines_);
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = std::max(1, width - m.left() - m.right());
    const QString text = shown(inner);
    // Separators stand between lines, so two of them mean three lines, and an empty text still has
    // the height of one.
    const int lines = static_cast<int>(text.count(QChar::LineSeparator)) + 1;
    return lines * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void LineLimitedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void LineLimitedLabel::fit()
{
    const QString text = shown(contentsRect().width());
    // Setting a text makes the label lay itself out again, so an unchanged one is not set.
    if (text != this->text())
        setText(text);
}

} // namespace vantrel
