#pragma once

// The composer's date, date-and-time and time editor.
//
// - It shows its value in the locale's template for an ICU skeleton
//   ("yMMMEd", "jmm"), the template the rest of the application formats with:
//   the order of the parts, the names of days and months and the 12- or
//   24-hour clock follow the calendar's locale.
// - It holds wall-clock values: the date and time in some zone, kept as a UTC
//   date-time so that Qt converts nothing to the process's own zone; the
//   zone's calendar turns them into instants and back.
// - It is one stop of the Tab chain; Left and Right move between its parts.
// - A click puts the caret into the part under it; the first digit (or
//   letter) typed there replaces that part, as a step or a double click
//   would have selected it, so "4" "5" typed after a click into the minutes
//   of 3:00 gives 3:45. Further keys go on in the same part until it is
//   complete (the editor then moves on) or the caret moves.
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

#include <string>
#include <string_view>

namespace vantrel {

class DateTimeField final : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit DateTimeField(QWidget* parent = nullptr);

    // Shows values in the locale of `calendar` with its template for
    // `skeleton`; nothing changes when that is what the editor shows already.
    void setTemplate(const PlatformCalendar& calendar, std::string_view skeleton);
    // Shows the model's `instant` as a wall-clock time in the zone of
    // `inZone` (see above for when it waits).
    void showInstant(Instant instant, const PlatformCalendar& inZone);
    // The instant of the value shown, read as a wall-clock time in the zone of
    // `inZone` (a time skipped by a clock change moves forward).
    Instant instant(const PlatformCalendar& inZone) const;

    // Qt's display format for an ICU date pattern: the fields an editor can
    // show (year, month, day, weekday, hour, minute, second, AM/PM), the rest
    // quoted as text; fields it cannot show (era, zone, ...) are left out.
    static QString qtFormat(std::string_view icuPattern);

protected:
    void stepBy(int steps) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValue(const QDateTime& value);
    bool showsValue(const QDateTime& value) const;
    void apply();
    // Selects the text of part `index` (its letters and digits).
    void selectPart(int index);

    std::string localeId_;
    std::string skeleton_;
    QDateTime wanted_;
    bool typing_ = false;
    // The part the last typed key went into; -1 after the caret moved by
    // other means (a click, an arrow key, leaving the editor).
    int typedPart_ = -1;
};

} // namespace vantrel
