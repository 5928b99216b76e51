#pragma once
// The agenda for assistive technology: the list is a list whose children are
// its rows, each named by its spoken label (headings and placeholders are
// list items, the overdue heading a button that folds); an item row is a button that
// opens the item's detail and contains its controls: a reminder's checkbox
// ("Complete " and the title; checked when completed; disabled for a
// projected occurrence) and, while a meeting can be joined, its Join button
// ("Join " and the provider's name and " meeting"). Elements are kept by row
// and part, and reused while their row stays in the agenda. The focused row
// is the focused element in the active window (the list's focus child); rows
// scrolled out of view are off screen, and nothing is showing while the
// agenda is hidden.

#include <string>

class QAccessibleInterface;
class QObject;
class QString;

namespace vantrel {

class AgendaView;

struct AgendaAccessible {
    // Installs the accessibility factory for AgendaView once per process.
    static void install();
    static QAccessibleInterface* factory(const QString& className, QObject* object);
    // The element of a row; none when the agenda has no such row.
    static QAccessibleInterface* row(AgendaView& view, const std::string& rowID);
};

} // namespace vantrel
