#include "Vantrel/Composer/DateTimeField.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimeZone>

namespace vantrel {

DateTimeField::DateTimeField(QWidget* parent) : QDateTimeEdit(parent)
{
    setTimeSpec(Qt::UTC); // wall-clock values, see above
    setCalendarPopup(false);
}

void DateTimeField::setFormat(const QString& format)
{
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

// Shows wanted_ and puts the current part, the cursor and the selection back.
void DateTimeField::apply()
{
    QLineEdit* line = lineEdit();
    const int part = currentSectionIndex();
    const bool wholePart = line->hasSelectedText() && line->selectedText() == sectionText(currentSection());
    const int cursor = line->cursorPosition();
    const int selectionStart = line->selectionStart();
    const int selectionLength = line->selectionLength();
    const qsizetype length = line->text().size();
    {
        const QSignalBlocker blocker(this);
        setDateTime(wanted_);
    }
    if (wholePart) {
        setCurrentSectionIndex(part);
        setSelectedSection(currentSection());
    } else if (line->text().size() != length) {
        setCurrentSectionIndex(part);
    } else if (selectionLength > 0) {
        line->setSelection(selectionStart, selectionLength);
    } else {
        line->setCursorPosition(cursor);
    }
}

void DateTimeField::stepBy(int steps)
{
    typing_ = false;
    QDateTimeEdit::stepBy(steps);
}

void DateTimeField::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
        (!text.isEmpty() && text.at(0).isPrint()))
        typing_ = true;
    QDateTimeEdit::keyPressEvent(event);
}

void DateTimeField::focusOutEvent(QFocusEvent* event)
{
    QDateTimeEdit::focusOutEvent(event);
    typing_ = false;
    if (wanted_.isValid() && !showsValue(wanted_))
        apply();
}

} // namespace vantrel
