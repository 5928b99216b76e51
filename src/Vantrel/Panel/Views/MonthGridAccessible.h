#pragma once
// The month grid for assistive technology: the grid widget is a group whose
// children are its weekday headers, week numbers, days (buttons named like
// "Friday, 14 March 2025, 3 events", selected when selected, pressable) and
// the row-count handle (a slider over the grid's row counts,
// MonthGridLayout::minimumRowCount ... maximumRowCount). Child elements are
// kept by key and reused while their key stays in the grid.

class QAccessibleInterface;
class QObject;
class QString;

namespace vantrel {

struct MonthGridAccessible {
    // Installs the accessibility factory for MonthGridView once per process.
    static void install();
    static QAccessibleInterface* factory(const QString& className, QObject* object);
};

} // namespace vantrel
