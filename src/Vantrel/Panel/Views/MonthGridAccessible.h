#pragma once
// The month grid for assistive technology: the grid widget is a group whose
// children are its weekday headers, week numbers, days (buttons named like
// "Friday, 14 March 2025, 3 events", selected when selected, pressable) and
// the row-count handle (a slider over the grid's row counts,
// MonthGridLayout::minimumRowCount ... maximumRowCount). Child elements are
// kept by key and reused while their key stays in the grid. The selected day
// is the focused element while the keyboard is in the grid of the active
// window (the grid's focus child); nothing is showing while the grid is
// hidden.

class QAccessibleInterface;
class QObject;
class QString;

namespace vantrel {

class DayDate;
class MonthGridView;

struct MonthGridAccessible {
    // Installs the accessibility factory for MonthGridView once per process.
    static void install();
    static QAccessibleInterface* factory(const QString& className, QObject* object);
    // The element of the day's cell; none when the grid does not show the day.
    static QAccessibleInterface* day(MonthGridView& view, DayDate date);
};

} // namespace vantrel
