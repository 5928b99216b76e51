#pragma once

// What the panel's views and controller do to the items they show, answered
// by the rest of the application (the editing coordinator in the running
// program): a new event on a day, editing, deleting and answering an item,
// and whether an item repeats. Until the application sets its own, the
// controller answers with PanelActionDefaults. The application's own
// commands are PanelCommands; quick entry is PanelQuickEntry. Main thread only.
//
// Every argument is a copy: an action may change the model the caller read
// it from.

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Time/DayDate.h"

#include <optional>

namespace vantrel {

class PanelActions {
public:
    enum class DeleteSpan { thisOnly, future };

    // Plays the system beep (the default of the item actions).
    static void beep();

    virtual ~PanelActions() = default;

    virtual void newEvent(DayDate day) = 0;
    virtual void editItem(DayItem item) = 0;
    virtual void deleteItem(DayItem item, std::optional<DeleteSpan> span) = 0;
    virtual void respond(DayItem item, DayItem::ParticipationStatus status) = 0;
    virtual bool isRecurring(DayItem item) const = 0;

protected:
    PanelActions() = default;
    PanelActions(const PanelActions&) = default;
    PanelActions& operator=(const PanelActions&) = default;
};

// The safe answers of a panel that nothing else answers: every action beeps
// and nothing is recurring. Tests derive their recording fakes from it.
class PanelActionDefaults : public PanelActions {
public:
    void newEvent(DayDate) override { beep(); }
    void editItem(DayItem) override { beep(); }
    void deleteItem(DayItem, std::optional<DeleteSpan>) override { beep(); }
    void respond(DayItem, DayItem::ParticipationStatus) override { beep(); }
    bool isRecurring(DayItem) const override { return false; }
};

} // namespace vantrel
