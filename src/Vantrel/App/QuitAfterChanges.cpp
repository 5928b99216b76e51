/*
 * A quit request ends the event loop at once when nothing is being written. Otherwise request()
 * registers one completion with the event service and one delayed notice on the main executor, and
 * ended() later chooses between ending the loop and staying open with an explanation. waiting_
 * ties the two together.
 */
#include "Vantrel/App/QuitAfterChanges.h"

#include "Platform/Log.h"

#include <utility>

namespace vantrel {

QuitAfterChanges::QuitAfterChanges(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

QuitAfterChanges::~QuitAfterChanges()
{
    guard_.end();
    if (noticeTimer_ != 0)
        dependencies_.main.cancel(noticeTimer_);
}

void QuitAfterChanges::request(bool evenOnFailure)
{
    // Set before the early returns, so a signal during a plain quit's wait still changes what
    // ended() decides.
    evenOnFailure_ = evenOnFailure_ || evenOnFailure;
    EventService* events = dependencies_.events ? dependencies_.events() : nullptr;
    if (!events || events->writesInFlight() == 0) {
        dependencies_.endEventLoop();
        return;
    }
    // A second registration would overwrite noticeTimer_, and the first timer could no longer be
    // cancelled.
    if (waiting_)
        return;
    waiting_ = true;
    Log::debug([&] {
        return "quit: waiting for " + std::to_string(events->writesInFlight()) +
               " change(s) to reach the calendar service";
    });
    noticeTimer_ = dependencies_.main.postAfter(noticeDelay, guard_.wrap([this] {
        noticeTimer_ = 0;
        if (waiting_)
            dependencies_.tell(std::string(savingNotice), "calendar");
    }));
    events->whenWritesEnd(guard_.wrap([this](bool someFailed) { ended(someFailed); }));
}

void QuitAfterChanges::ended(bool someFailed)
{
    waiting_ = false;
    // Writes that end within noticeDelay (1 second) therefore show no saving notice.
    if (noticeTimer_ != 0)
        dependencies_.main.cancel(noticeTimer_);
    noticeTimer_ = 0;
    if (someFailed && !evenOnFailure_) {
        EventService* events = dependencies_.events ? dependencies_.events() : nullptr;
        const std::string why = events ? events->lastWriteFailure().value_or("") : std::string();
        Log::debug([&] { return "quit: a change was not stored; staying: " + why; });
        dependencies_.tell(std::string(stayedOpen) + why, "exclamationmark.circle.fill");
        return;
    }
    dependencies_.endEventLoop();
}

} // namespace vantrel
