#pragma once

// The composer's date, date-and-time and time editor.
//
// - It holds wall-clock values: the date and time in some zone, kept as a UTC
//   date-time so that Qt converts nothing to the process's own zone; the
//   zone's calendar turns them into instants and back.
// - It keeps what the user is doing: a value the form shows after a step
//   (arrow keys, Page Up and Down, the wheel, the spinner) keeps the current
//   part, the cursor and the selection; while the user types into it, a
//   different value waits until the user leaves the editor, so that typed
//   digits are never overwritten half-way.
//
// Main thread only.

#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"

#include <QDateTimeEdit>

namespace vantrel {

class DateTimeField final : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit DateTimeField(QWidget* parent = nullptr);

    // Shows values in a Qt display format; nothing changes when that is the
    // format shown already.
    void setFormat(const QString& format);
    // Shows the model's `instant` as a wall-clock time in the zone of
    // `inZone` (see above for when it waits).
    void showInstant(Instant instant, const PlatformCalendar& inZone);
    // The instant of the value shown, read as a wall-clock time in the zone of
    // `inZone` (a time skipped by a clock change moves forward).
    Instant instant(const PlatformCalendar& inZone) const;

protected:
    void stepBy(int steps) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showValue(const QDateTime& value);
    bool showsValue(const QDateTime& value) const;
    void apply();

    QDateTime wanted_;
    bool typing_ = false;
};

} // namespace vantrel
