#include "EventService/Eds/EdsEventStore.h"

#include "EventService/Eds/EdsStoreImpl.h"
#include "Platform/Log.h"

#include <future>

namespace vantrel {

namespace {

EdsEventStore::Options withDefaults(EdsEventStore::Options options)
{
    if (!options.makeCalendar)
        options.makeCalendar = [] { return PlatformCalendar::current(); };
    return options;
}

std::string reminderQueryKey(bool completed, const std::vector<std::string>& identifiers, std::optional<Instant> from,
                             std::optional<Instant> to)
{
    std::string key = completed ? "done" : "open";
    for (const auto& identifier : identifiers)
        key += "\n" + identifier;
    key += "\n" + (from ? std::to_string(from->time_since_epoch().count()) : std::string("-"));
    key += "\n" + (to ? std::to_string(to->time_since_epoch().count()) : std::string("-"));
    return key;
}

} // namespace

// MARK: The parts

EdsEventStore::Impl::Impl(Options givenOptions)
    : options(withDefaults(std::move(givenOptions))), watchdog(options.readTimeout),
      // A read the caller gave up on may still finish: its answer is kept
      // (and an unfinished one is worth another try), so readers are told to
      // ask again, else what they were shown in the meantime stays until
      // the next change.
      loop(options.callTimeout, options.callHook, [this] { connection.scheduleRetry(); }),
      connection(loop, options.connectTimeout, options.retryDelay, options.maximumRetryDelay,
                 eds::Connection::Hooks{
                     .connected =
                         [this](bool recovered) {
                             if (recovered)
                                 loop.post([this] {
                                     // Calendars open, then everyone reads afresh.
                                     clients.openAll();
                                     changes.notify();
                                 });
                             // Calendars open (and their views start) after the
                             // connection is reported, so a slow calendar backend
                             // delays nobody's answer.
                             loop.post([this] { clients.openAll(); });
                         },
                     .closing = [this] { clients.closeAll(); },
                     .sourceChanged =
                         [this](const std::string& uid) {
                             // A calendar that was removed or disabled: its client
                             // closes and what it last returned is forgotten.
                             if (clients.sourceChanged(uid))
                                 last.forget(uid);
                             changes.notify();
                         },
                     .changed = [this] { changes.notify(); },
                 }),
      clients(loop, connection, watchdog,
              eds::Clients::Limits{options.connectTimeout, options.readTimeout, options.capabilityOverrides},
              [this] { changes.notify(); }),
      reads(clients, connection, last, options.makeCalendar),
      writes(clients, reads, options.makeCalendar, options.afterCreateHook)
{
    clients.onWatching(
        [this](const std::string& uid, std::vector<eds::Client::Window> windows) { reads.readAgain(uid, windows); });
    loop.setCallerDeadline([this](std::chrono::milliseconds limit) { return watchdog.callerDeadline(limit); });
}

EdsEventStore::Impl::~Impl()
{
    loop.stop();
}

void EdsEventStore::Impl::teardown()
{
    connection.close();
}

void EdsEventStore::Impl::shutDown(std::shared_ptr<Impl> self)
{
    if (self->closed)
        return; // ~Impl lets the parts go; the thread has ended
    try {
        if (self->loop.run([impl = self.get()] {
                impl->teardown();
                return impl->connection.settled();
            }))
            return; // ~Impl quits the loop and joins the thread
        // A step of connecting is still on its way back; the loop runs on
        // until it comes, so that what it made is let go.
        Log::debug([] { return std::string("events: closing the store once the calendar service answers"); });
    } catch (const eds::Loop::CallTimedOut&) {
        Log::debug(
            [] { return std::string("events: the calendar service is stuck; closing the store in the background"); });
    }
    Impl* impl = self.get();
    impl->loop.detachAndEndWith(
        [impl](std::function<void()> end) {
            impl->teardown();
            impl->connection.whenSettled(std::move(end));
        },
        std::move(self));
}

void EdsEventStore::Impl::setUnread(std::vector<std::string> calendars)
{
    std::lock_guard lock(unreadMutex);
    unreadCalendars = std::move(calendars);
}

std::vector<std::string> EdsEventStore::Impl::unread() const
{
    std::lock_guard lock(unreadMutex);
    return unreadCalendars;
}

std::vector<std::string>
EdsEventStore::Impl::calendarsOf(const std::optional<std::vector<std::string>>& calendarIdentifiers) const
{
    if (calendarIdentifiers)
        return *calendarIdentifiers;
    std::vector<std::string> result;
    for (const auto& info : last.calendars(false))
        result.push_back(info.id);
    return result;
}

EdsEventStore::Impl::Reach EdsEventStore::Impl::reach(bool retryFailed)
{
    // Only a store that has read what to show keeps its access through an
    // outage; one that lost the service before that has nothing to answer
    // with and is denied, as if it had never connected.
    return connection.reach(last.calendarsRead(), retryFailed);
}

void EdsEventStore::Impl::failWrite(EventEntity entity, Reach reached)
{
    if (reached == Reach::denied)
        throw EventServiceError::accessNotGranted(entity);
    // Why it is away (often the bus's own error text) goes to the log; the
    // person who made the change reads a sentence.
    Log::debug([&] { return "events: change refused, the calendar service is away: " + connection.problem(); });
    throw EventServiceError::store(std::string(unavailableMessage));
}

bool EdsEventStore::Impl::readable()
{
    switch (reach()) {
    case Reach::denied:
        return false;
    case Reach::outage:
        throw EventServiceError::store(std::string(unavailableMessage));
    case Reach::connected:
        break;
    }
    return true;
}

bool EdsEventStore::Impl::close(std::chrono::steady_clock::time_point deadline)
{
    // Answered on the loop thread once no step of connecting is on its way
    // back (at once when none is): what they made has been let go.
    auto settled = std::make_shared<std::promise<void>>();
    std::future<void> answered = settled->get_future();
    try {
        loop.runUntil(deadline, [impl = this, settled] {
            impl->teardown();
            impl->connection.whenSettled([settled] { settled->set_value(); });
        });
    } catch (const eds::Loop::CallTimedOut&) {
        Log::debug([] { return std::string("events: the calendar service is stuck; the store is left open"); });
        return false;
    }
    if (answered.wait_until(deadline) != std::future_status::ready) {
        Log::debug([] { return std::string("events: the calendar service did not let the store close in time"); });
        return false;
    }
    loop.stop();
    closed = true;
    return true;
}

// MARK: The facade

EdsEventStore::EdsEventStore() : EdsEventStore(Options{}) {}

EdsEventStore::EdsEventStore(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {}

EdsEventStore::~EdsEventStore()
{
    Impl::shutDown(std::move(impl_));
}

bool EdsEventStore::close(std::chrono::steady_clock::time_point deadline)
{
    return impl_->closed || impl_->close(deadline);
}

std::string EdsEventStore::connectionProblem() const
{
    return impl_->connection.problem();
}

bool EdsEventStore::isConnected() const
{
    return impl_->connection.isConnected();
}

EventStoreProtocol::AccessState EdsEventStore::authorizationStatus(EventEntity)
{
    return impl_->reach() != Impl::Reach::denied ? AccessState::fullAccess : AccessState::denied;
}

bool EdsEventStore::requestFullAccess(EventEntity)
{
    return impl_->reach(true) != Impl::Reach::denied;
}

// Reads during an outage, or while the loop is stuck, answer with what was
// last read.
std::vector<CalendarInfo> EdsEventStore::calendarInfos(EventEntity entity)
{
    const bool taskList = entity == EventEntity::reminder;
    switch (impl_->reach()) {
    case Impl::Reach::denied:
        return {};
    case Impl::Reach::outage:
        return impl_->last.calendars(taskList);
    case Impl::Reach::connected:
        break;
    }
    return impl_->loop.runOr([impl = impl_.get(), taskList] { return impl->reads.calendarInfos(taskList); },
                             [&] { return impl_->last.calendars(taskList); });
}

std::optional<std::string> EdsEventStore::defaultCalendarID(EventEntity entity)
{
    const bool taskList = entity == EventEntity::reminder;
    switch (impl_->reach()) {
    case Impl::Reach::denied:
        return std::nullopt;
    case Impl::Reach::outage:
        return impl_->last.defaultCalendarID(taskList);
    case Impl::Reach::connected:
        break;
    }
    return impl_->loop.runOr([impl = impl_.get(), taskList] { return impl->reads.defaultCalendarID(taskList); },
                             [&] { return impl_->last.defaultCalendarID(taskList); });
}

std::vector<EventRecord> EdsEventStore::events(Instant from, Instant to,
                                               const std::optional<std::vector<std::string>>& calendarIdentifiers)
{
    return sharedEvents(from, to, calendarIdentifiers).flattened();
}

EventRecordList EdsEventStore::sharedEvents(Instant from, Instant to,
                                            const std::optional<std::vector<std::string>>& calendarIdentifiers)
{
    impl_->setUnread({});
    if (!(from < to))
        return {};
    switch (impl_->reach()) {
    case Impl::Reach::denied:
        return {};
    case Impl::Reach::outage:
        impl_->setUnread(impl_->calendarsOf(calendarIdentifiers));
        return impl_->last.events(from, to, calendarIdentifiers);
    case Impl::Reach::connected:
        break;
    }
    using Answer = std::pair<EventRecordList, std::vector<std::string>>;
    auto answer = impl_->loop.runOr(
        [impl = impl_.get(), from, to, calendarIdentifiers] {
            Answer read;
            read.first = impl->reads.events(from, to, calendarIdentifiers, read.second);
            return read;
        },
        [&] {
            return Answer{impl_->last.events(from, to, calendarIdentifiers), impl_->calendarsOf(calendarIdentifiers)};
        });
    impl_->setUnread(std::move(answer.second));
    return std::move(answer.first);
}

std::vector<std::string> EdsEventStore::unreadCalendars()
{
    return impl_->unread();
}

std::optional<EventRecord> EdsEventStore::eventRecord(const ItemKey& key)
{
    if (!impl_->readable())
        return std::nullopt;
    return impl_->loop.runOr([impl = impl_.get(), key] { return impl->reads.eventRecord(key); },
                             []() -> std::optional<EventRecord> { eds::failUnansweredRead(); });
}

std::string EdsEventStore::saveEvent(const EventRecord& record, EventSpan span)
{
    return impl_->write(EventEntity::event,
                        [impl = impl_.get(), record, span] { return impl->writes.saveEvent(record, span); });
}

void EdsEventStore::removeEvent(const ItemKey& key, EventSpan span)
{
    impl_->write(EventEntity::event, [impl = impl_.get(), key, span] { impl->writes.removeEvent(key, span); });
}

std::optional<EventStoreProtocol::StoredEvent> EdsEventStore::storedEvent(const std::string& identifier)
{
    if (!impl_->readable())
        return std::nullopt;
    return impl_->loop.runOr([impl = impl_.get(), identifier] { return impl->writes.storedEvent(identifier); },
                             []() -> std::optional<StoredEvent> { eds::failUnansweredRead(); });
}

void EdsEventStore::restoreEvent(const StoredEvent& stored)
{
    impl_->write(EventEntity::event, [impl = impl_.get(), stored] { impl->writes.restoreEvent(stored); });
}

std::vector<ReminderRecord> EdsEventStore::incompleteReminders(const std::vector<std::string>& calendarIdentifiers)
{
    return completedOrNot(false, std::nullopt, std::nullopt, calendarIdentifiers);
}

std::vector<ReminderRecord> EdsEventStore::completedReminders(std::optional<Instant> from, std::optional<Instant> to,
                                                              const std::vector<std::string>& calendarIdentifiers)
{
    return completedOrNot(true, from, to, calendarIdentifiers);
}

std::vector<ReminderRecord> EdsEventStore::completedOrNot(bool completed, std::optional<Instant> from,
                                                          std::optional<Instant> to,
                                                          const std::vector<std::string>& calendarIdentifiers)
{
    if (calendarIdentifiers.empty())
        return {};
    const std::string key = reminderQueryKey(completed, calendarIdentifiers, from, to);
    switch (impl_->reach()) {
    case Impl::Reach::denied:
        return {};
    case Impl::Reach::outage:
        return impl_->last.reminders(key);
    case Impl::Reach::connected:
        break;
    }
    return impl_->loop.runOr(
        [impl = impl_.get(), key, completed, from, to, calendarIdentifiers] {
            auto result = impl->reads.reminders(calendarIdentifiers, completed, from, to);
            impl->last.rememberReminders(key, result);
            return result;
        },
        [&] { return impl_->last.reminders(key); });
}

std::optional<ReminderRecord> EdsEventStore::reminderRecord(const std::string& identifier)
{
    if (!impl_->readable())
        return std::nullopt;
    return impl_->loop.runOr([impl = impl_.get(), identifier] { return impl->reads.reminderRecord(identifier); },
                             []() -> std::optional<ReminderRecord> { eds::failUnansweredRead(); });
}

EdsEventStore::SavedReminder EdsEventStore::writeReminder(const ReminderRecord& record)
{
    return impl_->write(EventEntity::reminder,
                        [impl = impl_.get(), record] { return impl->writes.saveReminder(record); });
}

void EdsEventStore::removeReminder(const std::string& identifier)
{
    impl_->write(EventEntity::reminder, [impl = impl_.get(), identifier] { impl->writes.removeReminder(identifier); });
}

std::string EdsEventStore::addLocalCalendar(const std::string& title, const std::string& color, EventEntity entity)
{
    if (!impl_->connection.ensureConnected(false))
        throw EventServiceError::accessNotGranted(entity);
    return impl_->loop.runOrFail([impl = impl_.get(), title, color, entity] {
        return impl->writes.addCalendar(title, color, entity == EventEntity::reminder);
    });
}

void EdsEventStore::disableCalendar(const std::string& calendarIdentifier)
{
    impl_->write(EventEntity::event,
                 [impl = impl_.get(), calendarIdentifier] { impl->writes.disableCalendar(calendarIdentifier); });
}

void EdsEventStore::removeCalendar(const std::string& calendarIdentifier)
{
    impl_->write(EventEntity::event,
                 [impl = impl_.get(), calendarIdentifier] { impl->writes.removeCalendar(calendarIdentifier); });
}

void EdsEventStore::reset()
{
    if (!impl_->connection.isConnected())
        return;
    try {
        impl_->loop.run([impl = impl_.get()] { impl->clients.forgetReads(); });
    } catch (const eds::Loop::CallTimedOut&) {
        // Nothing to undo: the loop drops its state once it answers again.
    }
}

void EdsEventStore::setRemindersInUse(bool inUse)
{
    // On the loop, in order with the reads; task lists that now matter
    // open at once there.
    impl_->loop.post([impl = impl_.get(), inUse] { impl->clients.setTaskListsInUse(inUse); });
}

void EdsEventStore::expectEvents(Instant from, Instant to)
{
    // Not on the loop: the calendars may be opening there already, and
    // those that connect from now on are asked at once.
    if (from < to) {
        const auto queries = eds::Reads::windowQueries(from, to);
        impl_->clients.expect(std::vector<std::string>(queries.parts.begin(), queries.parts.end()));
    }
}

void EdsEventStore::beginChange()
{
    impl_->watchdog.beginChange();
}

void EdsEventStore::endChange()
{
    impl_->watchdog.endChange();
}

ChangeBroadcaster::Subscription EdsEventStore::changeNotifications(std::function<void()> onChange)
{
    auto subscription = impl_->changes.subscribe(std::move(onChange));
    // Views start now (or with the calendars, as they open); changes before
    // the connection need no report.
    impl_->loop.post([impl = impl_.get()] { impl->clients.watchChanges(); });
    impl_->connection.startConnect(false);
    return subscription;
}

} // namespace vantrel
