#include "Vantrel/Composer/DateTimeField.h"

#include "CalendarCore/Time/DateRangeFormatting.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimeZone>

namespace vantrel {

namespace {

bool isPatternLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Qt's field for a run of `count` ICU pattern letters `letter`; empty for a
// field a date and time editor cannot show.
QString qtField(char letter, qsizetype count)
{
    switch (letter) {
    case 'y':
    case 'Y':
    case 'u':
        return count == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    case 'M':
    case 'L':
        if (count <= 2)
            return QString(count, QLatin1Char('M'));
        return count == 4 ? QStringLiteral("MMMM") : QStringLiteral("MMM");
    case 'd':
        return count == 1 ? QStringLiteral("d") : QStringLiteral("dd");
    case 'c':
    case 'e':
        if (count < 3)
            return {}; // the weekday as a number
        [[fallthrough]];
    case 'E':
        return count == 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
    case 'h':
    case 'K':
        return count == 1 ? QStringLiteral("h") : QStringLiteral("hh");
    case 'H':
    case 'k':
        return count == 1 ? QStringLiteral("H") : QStringLiteral("HH");
    case 'm':
        return count == 1 ? QStringLiteral("m") : QStringLiteral("mm");
    case 's':
        return count == 1 ? QStringLiteral("s") : QStringLiteral("ss");
    case 'a':
    case 'b':
    case 'B':
        return QStringLiteral("Ap"); // the locale's own AM and PM texts
    default:
        return {};
    }
}

// Text in a Qt format: quoted, with '' for an apostrophe (which Qt reads as
// an apostrophe outside quotes too, so a quote never opens on one).
QString quoted(QString text)
{
    QString result;
    while (text.startsWith(QLatin1Char('\''))) {
        result += QStringLiteral("''");
        text.remove(0, 1);
    }
    if (!text.isEmpty())
        result += QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    return result;
}

// The format when ICU has no pattern for the locale: the day as YYYY-MM-DD,
// the time on a 24-hour clock.
QString plainFormat(std::string_view skeleton)
{
    const bool date = skeleton.find('d') != std::string_view::npos;
    const bool time = skeleton.find_first_of("jHh") != std::string_view::npos;
    if (date && time)
        return QStringLiteral("yyyy-MM-dd HH:mm");
    return time ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd");
}

} // namespace

DateTimeField::DateTimeField(QWidget* parent) : QDateTimeEdit(parent)
{
    // Wall-clock values, see above. Qt starts an editor on local-time values
    // (1 January 2000 00:00 in a range from 1752 to the end of 9999), which
    // setTimeSpec converts to UTC: outside UTC that shifted the start value
    // and the range's ends off midnight (to 23:00 and 22:59:59 in Berlin,
    // past 9999 in New York), and a time editor, which keeps its value's day,
    // then started on, or was held in, hours the zone gave it, and reported
    // them as the user's. So the value and the range are set in UTC itself.
    setTimeSpec(Qt::UTC);
    setDateTimeRange(QDateTime(QDate(1752, 9, 14), QTime(0, 0), QTimeZone::utc()),
                     QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()));
    setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc()));
    setCalendarPopup(false);
    lineEdit()->installEventFilter(this); // clicks land on the text, not here
}

QString DateTimeField::qtFormat(std::string_view icuPattern)
{
    const QString pattern = QString::fromUtf8(icuPattern.data(), static_cast<qsizetype>(icuPattern.size()));
    QString format;
    QString text; // literal text not yet written
    const auto writeText = [&] {
        while (format.isEmpty() && !text.isEmpty() && text.front().isSpace())
            text.remove(0, 1); // no gap before the first field
        if (!text.isEmpty())
            format += quoted(text);
        text.clear();
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // '' is an apostrophe; '...' quotes text, with '' inside for an apostrophe.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                text += c;
                i += 2;
                continue;
            }
            for (++i; i < pattern.size(); ++i) {
                if (pattern.at(i) != QLatin1Char('\'')) {
                    text += pattern.at(i);
                } else if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                    text += pattern.at(i);
                    ++i;
                } else {
                    break;
                }
            }
            ++i; // the closing quote
            continue;
        }
        if (!isPatternLetter(c)) {
            text += c;
            ++i;
            continue;
        }
        qsizetype count = 1;
        while (i + count < pattern.size() && pattern.at(i + count) == c)
            ++count;
        i += count;
        const QString field = qtField(c.toLatin1(), count);
        if (field.isEmpty()) {
            text = text.trimmed(); // no gap where the field was
            continue;
        }
        writeText();
        format += field;
    }
    writeText();
    return format;
}

void DateTimeField::setTemplate(const PlatformCalendar& calendar, std::string_view skeleton)
{
    if (calendar.localeId() == localeId_ && skeleton == skeleton_)
        return;
    localeId_ = calendar.localeId();
    skeleton_ = skeleton;
    // The editor counts Gregorian days, so its template is the Gregorian one.
    const PlatformCalendar gregorian(localeId_, calendar.timeZone(), "gregorian");
    const DateRangeFormatting formatting(localeId_, calendar.timeZone(), gregorian);
    QString format = qtFormat(formatting.patternForSkeleton(skeleton));
    if (format.isEmpty())
        format = plainFormat(skeleton);
    // A new template shows the same value: Qt may report the value as
    // changed while it re-reads it in the new format, which is no edit.
    const QSignalBlocker blocker(this);
    // Qt names the days, months and AM and PM in the same locale.
    setLocale(QLocale(QString::fromStdString(localeId_.substr(0, localeId_.find('@')))));
    if (format != displayFormat())
        setDisplayFormat(format);
}

void DateTimeField::showInstant(Instant instant, const PlatformCalendar& inZone)
{
    const auto c = PlatformCalendar::gregorian(inZone.timeZone()).components(instant);
    if (!c) {
        showValue(QDateTime::fromMSecsSinceEpoch(millisecondsSince1970(instant), QTimeZone::utc()));
        return;
    }
    showValue(QDateTime(QDate(c->year, c->month, c->day), QTime(c->hour, c->minute, c->second), QTimeZone::utc()));
}

Instant DateTimeField::instant(const PlatformCalendar& inZone) const
{
    const QDateTime value = dateTime();
    const QDate day = value.date();
    const QTime time = value.time();
    return PlatformCalendar::gregorian(inZone.timeZone())
        .instant(day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second())
        .value_or(instantFromMilliseconds(value.toMSecsSinceEpoch()));
}

void DateTimeField::showValue(const QDateTime& value)
{
    wanted_ = value;
    if (showsValue(value))
        return;
    if (typing_ && hasFocus())
        return; // shown when the user leaves the editor
    apply();
}

// Whether the parts shown already read `value`.
bool DateTimeField::showsValue(const QDateTime& value) const
{
    const Sections parts = displayedSections();
    const QDateTime current = dateTime();
    if ((parts & DateSections_Mask) && current.date() != value.date())
        return false;
    if ((parts & TimeSections_Mask) && current.time() != value.time())
        return false;
    return true;
}

// Shows wanted_ and puts the cursor and the selection back, or, when the
// text's length changed, the cursor at the start of the current part (a
// step then selects that part again, as it always does).
void DateTimeField::apply()
{
    QLineEdit* line = lineEdit();
    const int part = currentSectionIndex();
    const int cursor = line->cursorPosition();
    const int selectionStart = line->selectionStart();
    const int selectionLength = line->selectionLength();
    const qsizetype length = line->text().size();
    {
        const QSignalBlocker blocker(this);
        setDateTime(wanted_);
    }
    if (line->text().size() != length)
        setCurrentSectionIndex(part);
    else if (selectionLength > 0)
        line->setSelection(selectionStart, selectionLength);
    else
        line->setCursorPosition(cursor);
}

void DateTimeField::stepBy(int steps)
{
    typing_ = false;
    typedPart_ = -1;
    QDateTimeEdit::stepBy(steps);
}

// Tab leaves the editor instead of moving to its next part.
bool DateTimeField::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

void DateTimeField::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool erases = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    const bool types = !text.isEmpty() && text.at(0).isPrint();
    if (!erases && !types) {
        if (event->key() != Qt::Key_Shift)
            typedPart_ = -1; // the caret may move: the next key starts afresh
        QDateTimeEdit::keyPressEvent(event);
        return;
    }
    typing_ = true;
    const int part = currentSectionIndex();
    const bool modified = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != 0;
    if (types && !modified && text.at(0).isLetterOrNumber() && part != typedPart_ && !lineEdit()->hasSelectedText())
        selectPart(part);
    typedPart_ = part;
    QDateTimeEdit::keyPressEvent(event);
}

void DateTimeField::selectPart(int index)
{
    if (index < 0 || index >= sectionCount())
        return;
    setCurrentSectionIndex(index); // the caret at the start of the part
    QLineEdit* line = lineEdit();
    const QString text = line->text();
    const int start = line->cursorPosition();
    int end = start;
    while (end < text.size() && text.at(end).isLetterOrNumber())
        ++end;
    if (end > start)
        line->setSelection(start, end - start);
}

bool DateTimeField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        typedPart_ = -1;
    return QDateTimeEdit::eventFilter(watched, event);
}

void DateTimeField::focusOutEvent(QFocusEvent* event)
{
    QDateTimeEdit::focusOutEvent(event);
    typing_ = false;
    typedPart_ = -1;
    if (wanted_.isValid() && !showsValue(wanted_))
        apply();
}

} // namespace vantrel
