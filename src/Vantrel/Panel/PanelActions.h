#pragma once

// The panel-level actions that the panel's views and controller call but that
// belong to the rest of the application (composer, deleting, quick entry,
// settings, updates, refresh, quit, calendar access, undo). The editing
// coordinator (EditingCoordinator) answers them in the running application;
// until it is set, the controller answers with PanelActionDefaults. Main
// thread only.
//
// Every argument is a copy: an action may change the model the caller read
// it from.

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Time/DayDate.h"

#include <optional>
#include <string>

class QWidget;

namespace vantrel {

class PanelActions {
public:
    enum class DeleteSpan { thisOnly, future };

    // Plays the system beep (the default of the item actions).
    static void beep();

    virtual ~PanelActions() = default;

    // Item actions.
    virtual void newEvent(DayDate day) = 0;
    virtual void editItem(DayItem item) = 0;
    virtual void deleteItem(DayItem item, std::optional<DeleteSpan> span) = 0;
    virtual void respond(DayItem item, DayItem::ParticipationStatus status) = 0;
    virtual bool isRecurring(DayItem item) const = 0;

    // Quick entry. Without it (hasQuickEntry() false) both views are null.
    virtual bool hasQuickEntry() const = 0;
    // Builds the quick-entry field (metrics, focused flag) under `parent`.
    virtual QWidget* quickEntryView(PanelMetrics metrics, bool focused, QWidget* parent) = 0;
    virtual QWidget* quickEntryHintView(QWidget* parent) = 0;
    virtual void focusQuickEntry() = 0;
    virtual bool quickEntryHasText() const = 0;
    virtual void clearQuickEntry() = 0;

    // The tab's raw name ("general", "calendars", "appearance", "menuBar") or none.
    virtual void openSettings(std::optional<std::string> tab) = 0;
    virtual void checkForUpdates() = 0;
    virtual void refresh() = 0;
    virtual void quit() = 0;
    virtual void requestCalendarAccess() = 0;
    virtual void undo() = 0;

protected:
    PanelActions() = default;
    PanelActions(const PanelActions&) = default;
    PanelActions& operator=(const PanelActions&) = default;
};

// The safe answers of a panel that nothing else answers: the item actions
// beep, nothing is recurring, there is no quick entry, quit ends the event
// loop and the rest does nothing. Tests derive their recording fakes from it.
class PanelActionDefaults : public PanelActions {
public:
    void newEvent(DayDate) override { beep(); }
    void editItem(DayItem) override { beep(); }
    void deleteItem(DayItem, std::optional<DeleteSpan>) override { beep(); }
    void respond(DayItem, DayItem::ParticipationStatus) override { beep(); }
    bool isRecurring(DayItem) const override { return false; }

    bool hasQuickEntry() const override { return false; }
    QWidget* quickEntryView(PanelMetrics, bool, QWidget*) override { return nullptr; }
    QWidget* quickEntryHintView(QWidget*) override { return nullptr; }
    void focusQuickEntry() override {}
    bool quickEntryHasText() const override { return false; }
    void clearQuickEntry() override {}

    void openSettings(std::optional<std::string>) override {}
    void checkForUpdates() override {}
    void refresh() override {}
    void quit() override;
    void requestCalendarAccess() override {}
    void undo() override {}
};

} // namespace vantrel
