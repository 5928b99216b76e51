#pragma once

// The application's way out once the user's changes under way have ended:
// a Quit, or a quit signal, ends the event loop at once when no change of
// the user's is under way; otherwise it waits for them. Past a moment
// (noticeDelay) it tells the user it is saving their change before quitting.
// A change that fails keeps the application running, and the user is told
// that Vantrel stayed open and why (the change's own failure); a signal's
// way out ends even then.
//
// Main thread only; the service's completions must be delivered there.
// Callbacks do nothing once the object is gone.

#include "EventService/Service/EventService.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"

#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

class QuitAfterChanges {
public:
    struct Dependencies {
        // The changes to wait for; none: nothing is waited for.
        std::function<EventService*()> events;
        Executor& main;
        // Shows a passing message (a toast) with a symbol.
        std::function<void(std::string text, std::string symbol)> tell;
        // Ends the application's event loop.
        std::function<void()> endEventLoop;
    };

    static constexpr double noticeDelay = 1.0;
    static constexpr std::string_view savingNotice = "Saving your change before quitting\u2026";
    // What a failed change that kept the application open says before its
    // own failure.
    static constexpr std::string_view stayedOpen = "Vantrel stayed open: your change did not go through. ";

    explicit QuitAfterChanges(Dependencies dependencies);
    ~QuitAfterChanges();
    QuitAfterChanges(const QuitAfterChanges&) = delete;
    QuitAfterChanges& operator=(const QuitAfterChanges&) = delete;

    // Ends the event loop once no change is under way. `evenOnFailure` (a
    // signal): also when one fails; it holds for a wait already begun.
    void request(bool evenOnFailure);
    bool isWaiting() const { return waiting_; }

private:
    void ended(bool someFailed);

    Dependencies dependencies_;
    bool waiting_ = false;
    bool evenOnFailure_ = false;
    Executor::TaskId noticeTimer_ = 0;
    LifetimeGuard guard_;
};

} // namespace vantrel
