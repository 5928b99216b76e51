#pragma once
// A stand-in for the application's answers to the panel: its item actions,
// the application's commands and its quick-entry field. Each call is written
// to `calls` as a short line ("new 2025-03-14", "delete <id> future",
// "settings -", "refresh", "clear quick entry", ...), but meeting links and
// days handed to the desktop go to `joined` and `openedDays`; the questions
// are answered from its fields, and everything else keeps the defaults'
// answer.
// The quick-entry field has no views (the bar shows its placeholder); a
// controller has it only when a test sets it.

#include "Vantrel/Panel/PanelActions.h"
#include "Vantrel/Panel/PanelQuickEntry.h"
#include "Vantrel/Shell/ApplicationCommands.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::testsupport {

class RecordingPanelActions : public PanelActionDefaults, public ApplicationCommandDefaults, public PanelQuickEntry {
public:
    std::vector<std::string> calls;
    // The URLs of the meetings joined, the days shown in the calendar application.
    std::vector<std::string> joined;
    std::vector<DayDate> openedDays;
    // What isRecurring() answers for every item.
    bool recurring = false;
    // What the quick-entry field's hasText() answers; clear() empties it.
    bool quickEntryText = false;

    void newEvent(DayDate day) override { calls.push_back("new " + day.description()); }
    void editItem(DayItem item) override { calls.push_back("edit " + item.id()); }
    void deleteItem(DayItem item, std::optional<DeleteSpan> span) override
    {
        calls.push_back("delete " + item.id() +
                        (span ? (*span == DeleteSpan::thisOnly ? " this" : " future") : std::string()));
    }
    void respond(DayItem item, DayItem::ParticipationStatus) override { calls.push_back("respond " + item.id()); }
    bool isRecurring(DayItem) const override { return recurring; }
    void openMeeting(MeetingLink link) override { joined.push_back(link.url); }
    void openDay(DayDate day) override { openedDays.push_back(day); }

    void openSettings(std::optional<std::string> tab) override { calls.push_back("settings " + tab.value_or("-")); }
    void checkForUpdates() override { calls.push_back("check for updates"); }
    void refresh() override { calls.push_back("refresh"); }
    void quit() override { calls.push_back("quit"); }
    void requestCalendarAccess() override { calls.push_back("request"); }

    QWidget* fieldView(PanelMetrics, bool, QWidget*) override { return nullptr; }
    QWidget* hintView(QWidget*) override { return nullptr; }
    void focus() override { calls.push_back("focus quick entry"); }
    bool hasText() const override { return quickEntryText; }
    void clear() override
    {
        calls.push_back("clear quick entry");
        quickEntryText = false;
    }
    void undo() override { calls.push_back("undo"); }

    // How many calls start with `prefix` ("new", "delete", ...).
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& call : calls)
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

} // namespace vantrel::testsupport
