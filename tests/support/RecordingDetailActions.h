#pragma once
// A stand-in for the panel that answers the event detail popover: each call
// is written to `calls` in a word or two ("join", "delete future", "respond",
// "complete", "close", ...), links opened to `urls`, isRecurring() answers
// `recurring`, and no key is taken.

#include "Vantrel/Panel/Views/EventDetailPopover.h"

#include <QUrl>

#include <string>
#include <vector>

namespace vantrel::testsupport {

class RecordingDetailActions : public DetailActions {
public:
    std::vector<std::string> calls;
    std::vector<QUrl> urls;
    bool recurring = false;

    void join(DayItem) override { calls.push_back("join"); }
    void copyLink(DayItem) override { calls.push_back("copyLink"); }
    void copyText(DayItem) override { calls.push_back("copyText"); }
    void edit(DayItem) override { calls.push_back("edit"); }
    void remove(DayItem, std::optional<PanelActions::DeleteSpan> span) override
    {
        calls.push_back(span ? (*span == PanelActions::DeleteSpan::thisOnly ? "delete this" : "delete future")
                             : "delete");
    }
    void respond(DayItem, DayItem::ParticipationStatus) override { calls.push_back("respond"); }
    void setCompleted(DayItem, bool completed) override { calls.push_back(completed ? "complete" : "reopen"); }
    bool isRecurring(DayItem) const override { return recurring; }
    void openURL(const QUrl& url) override { urls.push_back(url); }
    void onClose() override { calls.push_back("close"); }
    bool onUnhandledKey(QKeyEvent&) override { return false; }
};

} // namespace vantrel::testsupport
