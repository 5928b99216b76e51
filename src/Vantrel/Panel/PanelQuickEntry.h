#pragma once

// The quick-entry field as the panel sees it: the views it places in the top
// bar and under it, and what its keys do to the field (focus it, clear it as
// Escape does, undo its last change). The application supplies one built over
// its quick-entry model; a panel without one shows a placeholder instead of
// the field. Main thread only.

#include "CalendarCore/Planning/PanelMetrics.h"

class QWidget;

namespace vantrel {

class PanelQuickEntry {
public:
    virtual ~PanelQuickEntry() = default;

    // The field for the panel's size (whether calendar access is granted),
    // and its hint row, as children of `parent`. The hint row shows and
    // hides itself; the panel shows its place only while a hint is shown.
    virtual QWidget* fieldView(PanelMetrics metrics, bool accessGranted, QWidget* parent) = 0;
    virtual QWidget* hintView(QWidget* parent) = 0;
    virtual void focus() = 0;
    virtual bool hasText() const = 0;
    virtual void clear() = 0;
    virtual void undo() = 0;

protected:
    PanelQuickEntry() = default;
    PanelQuickEntry(const PanelQuickEntry&) = default;
    PanelQuickEntry& operator=(const PanelQuickEntry&) = default;
};

} // namespace vantrel
