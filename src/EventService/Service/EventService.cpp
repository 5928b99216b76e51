/*
 * Carries calls from other threads to the core on one executor and brings the answers back on the
 * caller's executor. An operation wraps its completion with Shared::onCaller and posts a body that
 * runs only if the core still exists. Simple getters skip the executor and read Shared under its
 * mutex, so a slow store call does not hold them in a queue. Writes are also registered with
 * UserWrites before they are posted, which lets the way out wait for them. start() attaches the
 * change sources, and both finish() and the destructor drop these before letting the core go.
 */
#include "EventService/Service/EventService.h"

#include "EventService/Service/EventServiceCore.h"
#include "EventService/Service/EventServiceStoreWrite.h"
#include "Platform/Log.h"
#include "Platform/SerialExecutor.h"
#include "Platform/SettingsStore.h"
#include "Platform/SystemEventSource.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <stdexcept>

namespace vantrel {

// ---------------------------------------------------------------------------
// The facade: every call hops onto the service's executor.

struct EventService::Sources {
    // The subscriptions are held together so that one reset of sources_ ends them all. They stay
    // empty until start(), and the system and settings ones remain so when the configuration names
    // no such source.
    ChangeBroadcaster::Subscription store;
    SystemEventSource::Subscription system;
    SettingsStore::Subscription settings;
};

// Defaults are filled in before the configuration is moved into the core, and UserWrites is in
// place before the core receives the shared state.
EventService::EventService(Configuration configuration)
    : executor_(configuration.executor), deliverOn_(configuration.deliverOn), shared_(std::make_shared<Shared>()),
      settings_(configuration.settings), systemEvents_(configuration.systemEvents),
      sources_(std::make_unique<Sources>())
{
    // Checked before the service makes an executor of its own, so a failed construction starts no
    // thread.
    if (!configuration.store) {
        throw std::invalid_argument("EventService needs a calendar store");
    }
    if (!executor_) {
        executor_ = std::make_shared<SerialExecutor>("vantrel-events");
    }
    if (!configuration.makeCalendar) {
        configuration.makeCalendar = [] { return PlatformCalendar::current(); };
    }
    shared_->userWrites = std::make_shared<UserWrites>(deliverOn_);
    core_ = Core::create(std::move(configuration), *executor_, executor_, shared_);
}

// Also works after finish(), which has already emptied sources_ and moved core_ away; those two
// resets then do nothing.
EventService::~EventService()
{
    // No more change callbacks, then no more state, then no more thread.
    sources_.reset();
    // A task running right now keeps the state alive until it returns; the
    // executor's shutdown below waits for it.
    core_.reset();
    // Shared state can outlive this object through other owners, so the subscriptions are cut
    // explicitly instead of relying on its destruction.
    shared_->published.disconnectAll();
    executor_.reset();
}

namespace {

// The task holds the core weakly while it waits in the queue and strongly while its body runs. If
// the core is gone by then, the body is skipped, and with it the completion it carries. The lambda
// is mutable so that a body may change or move what it captured.
template <typename Body>
void onCore(Executor& executor, const std::weak_ptr<EventService::Core>& weak, Body body)
{
    executor.post([weak, body = std::move(body)]() mutable {
        if (auto core = weak.lock()) {
            body(*core);
        }
    });
}

} // namespace

void EventService::start()
{
    {
        // The flag is tested and set under one lock, so of two simultaneous calls only one goes on
        // to subscribe. The lock is released before subscribing, which keeps calls into the
        // sources out of the mutex that readers need.
        std::lock_guard lock(shared_->mutex);
        if (shared_->isStarted) {
            return;
        }
        shared_->isStarted = true;
    }
    // The callbacks hold the core weakly, so a subscription does not extend its life.
    std::weak_ptr<Core> weak = core_;
    Executor* executor = executor_.get();
    // The callbacks below stop before the executor goes: the destructor drops
    // these subscriptions first.
    sources_->store = core_->store().changeNotifications(
        [weak, executor] { onCore(*executor, weak, [](Core& core) { core.storeChanged(); }); });
    if (systemEvents_) {
        // The event is copied into the task and turned into its reason text there, on the
        // service's executor.
        sources_->system = systemEvents_->subscribe([weak, executor](SystemEvent event) {
            onCore(*executor, weak, [event](Core& core) { core.environmentChanged(reasonText(event)); });
        });
    }
    if (settings_) {
        // The change itself is ignored: the core is told only that some setting changed.
        sources_->settings = settings_->observe([weak, executor](const SettingsChange&) {
            onCore(*executor, weak, [](Core& core) { core.defaultsChanged(); });
        });
    }
}

// Ends the sources first, so that change notices do not keep queuing work, then posts the closing
// task and waits for its answer. An answer in time can still be false, when the store itself
// reports that it did not close.
bool EventService::finish(std::chrono::steady_clock::time_point deadline)
{
    sources_.reset();
    // The last task: the operations posted before it have run. The store
    // closes and the state goes on the service's thread, where a store call
    // may still hang, not on the caller's.
    auto closed = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = closed->get_future();
    // Moving the owner into the task keeps the core alive for operations queued earlier, whose
    // weak pointers can still be locked. It also leaves core_ empty, so an operation posted
    // afterwards would find no core and skip its body.
    executor_->post([core = std::move(core_), closed, deadline]() mutable {
        const bool storeClosed = core->store().close(deadline);
        // The task lets go of the state before it answers, so a caller that sees true does not
        // race with that release.
        core.reset();
        closed->set_value(storeClosed);
    });
    if (answer.wait_until(deadline) != std::future_status::ready)
        return false;
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return false; // the executor dropped the task: it is stopping
    }
}

bool EventService::isStarted() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->isStarted;
}

// Copies the pointer under the lock, so a caller keeps its snapshot even when a later publication
// replaces the current one.
EventService::SnapshotPtr EventService::current() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->current;
}

PlatformCalendar EventService::calendar() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->calendar;
}

EventServiceOptions EventService::options() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->options;
}

// A reader can keep this number beside its records and pass it to lookup() as knownRefetchCount.
std::int64_t EventService::refetchCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->refetchCount;
}

EventService::Subscription EventService::subscribe(Executor& deliverOn, SnapshotHandler handler)
{
    // Under the lock that publish() holds, so the current snapshot goes out
    // before any later one.
    std::lock_guard lock(shared_->mutex);
    return shared_->published.connectWithCurrent(deliverOn, std::move(handler), shared_->current);
}

void EventService::snapshot(DayRange range, SnapshotHandler done)
{
    // Wrapped before posting, so the task can invoke the completion from the service's thread
    // while the caller's handler runs on deliverOn_.
    done = Shared::onCaller(deliverOn_, std::move(done));
    onCore(*executor_, core_, [range, done = std::move(done)](Core& core) {
        auto result = core.snapshotFor(range);
        // The handler is optional, and calling an empty std::function would throw.
        if (done) {
            done(std::move(result));
        }
    });
}

void EventService::refetch(std::function<void()> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    onCore(*executor_, core_, [done = std::move(done)](Core& core) {
        // The refetch runs to its end inside this task, so the completion is posted after it and
        // not merely after the request was queued.
        core.runRefetch();
        if (done) {
            done();
        }
    });
}

void EventService::authorization(Completion<EventSnapshot::Authorization> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    onCore(*executor_, core_, [done = std::move(done)](Core& core) {
        auto value = core.authorization();
        if (done) {
            done(value);
        }
    });
}

// The answer is produced in the task, so a request that takes long holds up the operations queued
// behind it, not the calling thread.
void EventService::requestEventsAccess(Completion<bool> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    onCore(*executor_, core_, [done = std::move(done)](Core& core) {
        const bool granted = core.requestAccess(EventEntity::event);
        if (done) {
            done(granted);
        }
    });
}

void EventService::requestRemindersAccess(Completion<bool> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    onCore(*executor_, core_, [done = std::move(done)](Core& core) {
        const bool granted = core.requestAccess(EventEntity::reminder);
        if (done) {
            done(granted);
        }
    });
}

namespace {

// Common path for the setters that report nothing back: the option is applied first, then the
// completion runs in the same task, so no other queued operation comes between them.
template <typename Apply>
void optionSetter(Executor& executor, const std::weak_ptr<EventService::Core>& core, Apply apply,
                  std::function<void()> done)
{
    onCore(executor, core, [apply = std::move(apply), done = std::move(done)](EventService::Core& c) mutable {
        apply(c);
        if (done) {
            done();
        }
    });
}

} // namespace

void EventService::setSelectedCalendarIDs(std::set<std::string> identifiers, std::function<void()> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    optionSetter(
        *executor_, core_, [ids = std::move(identifiers)](Core& c) { c.setSelectedCalendarIDs(ids); }, std::move(done));
}

void EventService::setSelectedReminderListIDs(std::set<std::string> identifiers, std::function<void()> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    optionSetter(
        *executor_, core_, [ids = std::move(identifiers)](Core& c) { c.setSelectedReminderListIDs(ids); },
        std::move(done));
}

// Posts its own task instead of using optionSetter(), because the core's answer has to reach the
// completion.
void EventService::setShowsReminders(bool shows, Completion<bool> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    onCore(*executor_, core_, [shows, done = std::move(done)](Core& core) {
        const bool answer = core.setShowsReminders(shows);
        if (done) {
            done(answer);
        }
    });
}

void EventService::setShowsCompletedReminders(bool shows, std::function<void()> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    optionSetter(
        *executor_, core_, [shows](Core& c) { c.setShowsCompletedReminders(shows); }, std::move(done));
}

void EventService::setShowsOverdue(bool shows, std::function<void()> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    optionSetter(
        *executor_, core_, [shows](Core& c) { c.setShowsOverdue(shows); }, std::move(done));
}

void EventService::setShowsDeclined(bool shows, std::function<void()> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    optionSetter(
        *executor_, core_, [shows](Core& c) { c.setShowsDeclined(shows); }, std::move(done));
}

void EventService::setMergesDuplicates(bool merges, std::function<void()> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    optionSetter(
        *executor_, core_, [merges](Core& c) { c.setMergesDuplicates(merges); }, std::move(done));
}

// An absent identifier is passed on as it is, so the core can tell no default calendar from a
// named one.
void EventService::setDefaultCalendarID(std::optional<std::string> identifier, std::function<void()> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    optionSetter(
        *executor_, core_, [identifier = std::move(identifier)](Core& c) { c.setDefaultCalendarID(identifier); },
        std::move(done));
}

void EventService::event(ItemKey key, Completion<ServiceResult<std::optional<EventRecord>>> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    onCore(*executor_, core_, [key = std::move(key), done = std::move(done)](Core& core) {
        auto record = core.event(key);
        if (done) {
            done(std::move(record));
        }
    });
}

// The known keys and their count travel into the task together, because a refetch queued earlier
// may raise the count before the lookup runs. Reading everything in one task also keeps other
// operations from running between two records.
void EventService::lookup(std::vector<std::string> eventKeys, std::vector<std::string> reminderIdentifiers,
                          std::set<std::string> known, std::int64_t knownRefetchCount, Completion<Lookup> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    onCore(*executor_, core_,
           [eventKeys = std::move(eventKeys), reminderIdentifiers = std::move(reminderIdentifiers),
            known = std::move(known), knownRefetchCount, done = std::move(done)](Core& core) {
               auto result = core.lookup(eventKeys, reminderIdentifiers, known, knownRefetchCount);
               if (done) {
                   done(std::move(result));
               }
           });
}

namespace {

// Gives UserWrites the text of a failure, or none for success. This is how a tracked write is
// judged to have failed.
std::optional<std::string> writeFailed(const ServiceResult<WriteResult>& result)
{
    if (result.succeeded())
        return std::nullopt;
    return result.error().errorDescription();
}

// The counterpart of writeFailed() for operations that answer with an UndoOutcome.
std::optional<std::string> undoFailed(const UndoOutcome& outcome)
{
    if (outcome.succeeded())
        return std::nullopt;
    return outcome.error().errorDescription();
}

// Runs the body through the writer's asOneChange() and hands its result to the completion only
// after that call has returned. Result cannot be deduced from the arguments, so each caller names
// it, and it must match what its completion accepts.
template <typename Result, typename Body, typename Done>
void write(Executor& executor, const std::weak_ptr<EventService::Core>& core, Body body, Done done)
{
    onCore(executor, core, [body = std::move(body), done = std::move(done)](EventService::Core& c) mutable {
        Result result = resultOf<Result>([&] { return c.writer().asOneChange([&] { return body(c.writer()); }); });
        if (done) {
            done(std::move(result));
        }
    });
}

} // namespace

// Connects straight to the signal in the shared state, so it needs neither the core nor a turn on
// the executor.
Connection EventService::observeSettledChanges(Executor& deliverOn, std::function<void(std::string)> handler)
{
    return shared_->settled.connect(deliverOn, std::move(handler));
}

void EventService::create(EventWriteRequest request, WriteCompletion done)
{
    // The order of wrapping matters. track() is called at once, so the write counts as under way
    // before its task is queued. onCaller() is the outer layer, so the tracked completion runs on
    // deliverOn_; the other way round, the write would be marked as ended on the service's thread,
    // before the caller had its answer.
    done = Shared::onCaller(deliverOn_, shared_->userWrites->track(std::move(done), writeFailed));
    write<ServiceResult<WriteResult>>(
        *executor_, core_, [request = std::move(request)](ServiceWriter& c) { return c.create(request); },
        std::move(done));
}

// The key, request and span are owned by the task, so the caller may discard its own copies as
// soon as this returns.
void EventService::update(ItemKey key, EventWriteRequest request, EventSpan span, WriteCompletion done)
{
    done = Shared::onCaller(deliverOn_, shared_->userWrites->track(std::move(done), writeFailed));
    write<ServiceResult<WriteResult>>(
        *executor_, core_,
        [key = std::move(key), request = std::move(request), span](ServiceWriter& c) {
            return c.update(key, request, span);
        },
        std::move(done));
}

void EventService::deleteEvent(ItemKey key, EventSpan span, UndoCompletion done)
{
    // Deletions answer with an UndoOutcome, so undoFailed and write<UndoOutcome> have to be used
    // together.
    done = Shared::onCaller(deliverOn_, shared_->userWrites->track(std::move(done), undoFailed));
    write<UndoOutcome>(
        *executor_, core_, [key = std::move(key), span](ServiceWriter& c) { return c.deleteEvent(key, span); },
        std::move(done));
}

void EventService::createReminder(ReminderWriteRequest request, WriteCompletion done)
{
    done = Shared::onCaller(deliverOn_, shared_->userWrites->track(std::move(done), writeFailed));
    write<ServiceResult<WriteResult>>(
        *executor_, core_, [request = std::move(request)](ServiceWriter& c) { return c.createReminder(request); },
        std::move(done));
}

void EventService::updateReminder(std::string identifier, ReminderWriteRequest request, WriteCompletion done)
{
    // An edit answers with a WriteResult like a creation does, so it is tracked with writeFailed
    // although it concerns an existing reminder.
    done = Shared::onCaller(deliverOn_, shared_->userWrites->track(std::move(done), writeFailed));
    write<ServiceResult<WriteResult>>(
        *executor_, core_,
        [identifier = std::move(identifier), request = std::move(request)](ServiceWriter& c) {
            return c.updateReminder(identifier, request);
        },
        std::move(done));
}

void EventService::deleteReminder(std::string identifier, UndoCompletion done)
{
    done = Shared::onCaller(deliverOn_, shared_->userWrites->track(std::move(done), undoFailed));
    write<UndoOutcome>(
        *executor_, core_,
        [identifier = std::move(identifier)](ServiceWriter& c) { return c.deleteReminder(identifier); },
        std::move(done));
}

// Handles both marking and unmarking through the flag, and is tracked like a deletion because its
// answer is an UndoOutcome too.
void EventService::setReminderCompleted(std::string identifier, bool completed, UndoCompletion done)
{
    done = Shared::onCaller(deliverOn_, shared_->userWrites->track(std::move(done), undoFailed));
    write<UndoOutcome>(
        *executor_, core_,
        [identifier = std::move(identifier), completed](ServiceWriter& c) {
            return c.setReminderCompleted(identifier, completed);
        },
        std::move(done));
}

// Asks UserWrites directly instead of posting, so the count can be read even while the executor is
// busy with a store call.
std::size_t EventService::writesInFlight() const
{
    return shared_->userWrites->inFlight();
}

// The callback is passed on without onCaller(), because UserWrites was constructed with deliverOn_
// and delivers there itself.
void EventService::whenWritesEnd(std::function<void(bool someFailed)> done)
{
    shared_->userWrites->whenNoneInFlight(std::move(done));
}

std::optional<std::string> EventService::lastWriteFailure() const
{
    return shared_->userWrites->lastFailure();
}

// The day count and locale go to the core unchanged. The report is built as one text on the
// service's executor, and only the finished string crosses to the caller.
void EventService::dump(std::int64_t days, std::string localeId, Completion<std::string> done)
{
    done = Shared::onCaller(deliverOn_, std::move(done));
    onCore(*executor_, core_, [days, localeId = std::move(localeId), done = std::move(done)](Core& core) {
        auto report = core.dump(days, localeId);
        if (done) {
            done(std::move(report));
        }
    });
}

} // namespace vantrel
