// The core's construction, its full refetch and its answers to changes; the
// facade's operations are in EventServiceOperations.cpp.

#include "EventService/Service/EventServiceCore.h"

#include "Platform/Log.h"
#include "Platform/SettingsStore.h"

namespace vantrel {

namespace {

// A null settings pointer is allowed: the core then starts from the default options, and the
// setters skip their write to the store.
EventServiceOptions initialOptions(SettingsStore* settings)
{
    return settings ? EventServiceOptions::load(*settings) : EventServiceOptions();
}

} // namespace

// Finishes what the constructor cannot do: self_ and the parts' handles need a shared pointer that
// owns the core, and that exists only once make_shared has returned. Without self_, the tasks
// handle() posts could not lock the core and would do nothing.
std::shared_ptr<EventService::Core> EventService::Core::create(Configuration configuration, Executor& executor,
                                                               std::weak_ptr<Executor> executorHandle,
                                                               std::shared_ptr<Shared> shared)
{
    auto core = std::make_shared<Core>(Token{}, std::move(configuration), executor, std::move(executorHandle),
                                       std::move(shared));
    core->self_ = core;
    // The parts' tasks hold the whole core through these.
    core->publisher_.bind(std::shared_ptr<SnapshotPublisher>(core, &core->publisher_));
    core->writer_.bind(std::shared_ptr<ServiceWriter>(core, &core->writer_));
    return core;
}

// Members are initialised in the header's order, not this list's. makeCalendar_, detector_ and
// options_ must stay declared before the parts, which are built from them.
EventService::Core::Core(Token, Configuration configuration, Executor& executor, std::weak_ptr<Executor> executorHandle,
                         std::shared_ptr<Shared> shared)
    : store_(std::move(configuration.store)), settings_(configuration.settings), clock_(std::move(configuration.clock)),
      makeCalendar_(std::move(configuration.makeCalendar)), executor_(executor), shared_(std::move(shared)),
      options_(initialOptions(settings_)),
      fetcher_(ServiceFetcher::Dependencies{*store_, clock_, options_, detector_}, makeCalendar_()),
      publisher_(SnapshotPublisher::Dependencies{*store_, fetcher_, clock_, executor_, *shared_, options_, shownRange_,
                                                 detector_}),
      writer_(ServiceWriter::Dependencies{
          *store_, fetcher_, clock_, std::move(executorHandle), configuration.deliverOn, [this] { runRefetch(); },
          shared_->userWrites, [shared = shared_](const std::string& text) { shared->settled.notify(text); }})
{
    // setOptions() tells the store only when this flag changes, so the starting value has to be
    // passed on here.
    store_->setRemindersInUse(options_.showsReminders);
    std::lock_guard lock(shared_->mutex);
    shared_->calendar = fetcher_.calendar();
    shared_->options = options_;
}

EventService::Core::~Core()
{
    if (timerTask_ != 0) {
        executor_.cancel(timerTask_);
    }
}

void EventService::Core::runRefetch()
{
    ++refetchCount_;
    if (timerTask_ != 0) {
        executor_.cancel(timerTask_);
        timerTask_ = 0;
    }
    // A timer callback that cancel() came too late for sees a different generation and returns.
    ++timerGeneration_;
    coalescer_.refetchStarted();
    fetcher_.restart(makeCalendar_());
    {
        // The count and the calendar change together under the lock, which is released before the
        // fetch so that readers of the shared state don't wait for the store.
        std::lock_guard lock(shared_->mutex);
        shared_->refetchCount = refetchCount_;
        shared_->calendar = fetcher_.calendar();
    }
    ensureFetched();
    fetcher_.retainFetchedDays();
    publisher_.publish();
    // The coalescer may answer with another refetch or a wait, which handle() posts or arms;
    // nothing recurses into this method.
    handle(coalescer_.refetchFinished(clock_.now()));
}

void EventService::Core::ensureFetched()
{
    std::vector<DayRange> ranges;
    if (shownRange_) {
        ranges.push_back(*shownRange_);
    }
    const DayDate today = fetcher_.todayAt(clock_.now());
    // Three days, given as a range of their own: with today the 10th and the 20th to 30th shown,
    // the request is 20 to 30 and 9 to 11, not one span over both. Before the first snapshotFor()
    // it is these three days alone.
    ranges.push_back(DayRange::spanning(today.addingDays(-1), today.addingDays(1)));
    fetcher_.ensureFetched(ranges);
}

// ---------------------------------------------------------------------------
// Changes

void EventService::Core::handle(const ChangeCoalescer::Action& action)
{
    switch (action.kind) {
    case ChangeCoalescer::Action::Kind::none:
        return;
    case ChangeCoalescer::Action::Kind::refetch:
        // Posted, not called, because runRefetch() itself ends in handle().
        executor_.post([weak = self_] {
            if (auto core = weak.lock()) {
                core->runRefetch();
            }
        });
        return;
    case ChangeCoalescer::Action::Kind::wait: {
        if (timerTask_ != 0) {
            executor_.cancel(timerTask_);
            timerTask_ = 0;
        }
        // If this timer expects 5 and a refetch or a newer wait raises the counter to 6, its
        // callback returns without touching the newer timerTask_.
        const std::uint64_t expected = ++timerGeneration_;
        const auto delay = std::chrono::duration_cast<Executor::Duration>(action.until - clock_.now());
        timerTask_ = executor_.postAfter(delay, [weak = self_, expected] {
            auto core = weak.lock();
            if (!core || core->timerGeneration_ != expected) {
                return;
            }
            // Cleared before handle(), so that a further wait doesn't try to cancel the task that
            // is running now.
            core->timerTask_ = 0;
            core->handle(core->coalescer_.timerFired(core->clock_.now()));
        });
        return;
    }
    }
}

void EventService::Core::storeChanged()
{
    // The calendar service answers again: a split it left half done is
    // completed first.
    writer_.settleHalfDoneSplit();
    handle(coalescer_.changeArrived(clock_.now()));
}

void EventService::Core::environmentChanged(std::string_view reason)
{
    Log::debug([&] { return "events: " + std::string(reason) + " changed"; });
    handle(coalescer_.changeArrived(clock_.now()));
}

// Neither saves nor publishes; callers do both as needed.
void EventService::Core::setOptions(EventServiceOptions value)
{
    if (value.showsReminders != options_.showsReminders) {
        store_->setRemindersInUse(value.showsReminders);
    }
    options_ = std::move(value);
    std::lock_guard lock(shared_->mutex);
    shared_->options = options_;
}

void EventService::Core::defaultsChanged()
{
    if (!settings_) {
        return;
    }
    auto loaded = EventServiceOptions::load(*settings_);
    // The setters update options_ before they write the settings, so a notice about the core's own
    // write normally ends here.
    if (loaded == options_) {
        return;
    }
    // Copied first, since setOptions() overwrites options_ and the comparison below needs the
    // former values.
    const EventServiceOptions old = options_;
    setOptions(std::move(loaded));
    // Only the three reminder options need the reminders read again. A change of showsDeclined
    // alone just publishes; a change of showsReminders reloads first.
    if (old.selectedReminderListIDs == options_.selectedReminderListIDs &&
        old.showsReminders == options_.showsReminders &&
        old.showsCompletedReminders == options_.showsCompletedReminders) {
        publisher_.publish();
    } else {
        reloadReminders();
    }
}

void EventService::Core::reloadReminders()
{
    fetcher_.reloadReminders();
    publisher_.publish();
}

} // namespace vantrel
