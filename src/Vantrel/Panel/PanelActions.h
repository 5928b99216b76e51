#pragma once

// What the panel's views and controller do to the items they show, answered
// by the rest of the application (the editing coordinator in the running
// program): a new event on a day, editing, deleting and answering an item,
// whether an item repeats, joining an item's meeting and showing a day in
// the calendar application. Until the application sets its own, the
// controller answers with PanelActionDefaults. The application's own
// commands are ApplicationCommands; quick entry is PanelQuickEntry. Main
// thread only.
//
// Every argument is a copy: an action may change the model the caller read
// it from.

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Links/MeetingLink.h"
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
    // Hands the link to the desktop (the meeting's own application where one
    // takes it).
    virtual void openMeeting(MeetingLink link) = 0;
    // Shows the day in the user's calendar application.
    virtual void openDay(DayDate day) = 0;

protected:
    PanelActions() = default;
    PanelActions(const PanelActions&) = default;
    PanelActions& operator=(const PanelActions&) = default;
};

// The safe answers of a panel that nothing else answers: every item action
// beeps, nothing is recurring, and no meeting or day opens. Tests derive
// their recording fakes from it.
class PanelActionDefaults : public PanelActions {
public:
    void newEvent(DayDate) override { beep(); }
    void editItem(DayItem) override { beep(); }
    void deleteItem(DayItem, std::optional<DeleteSpan>) override { beep(); }
    void respond(DayItem, DayItem::ParticipationStatus) override { beep(); }
    bool isRecurring(DayItem) const override { return false; }
    void openMeeting(MeetingLink) override {}
    void openDay(DayDate) override {}
};

} // namespace vantrel
