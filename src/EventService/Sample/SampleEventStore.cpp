/*
 * Turns a sample mode into a ready in-memory store, and on request into an event service over it.
 * setup() decides access, calendars and content for the mode; makeStore() builds the store from
 * that and seeds it, and makeService() first resets the sample settings and then wires store,
 * settings, clock and executor together. Writes go to the store and settings passed along, so a
 * run leaves the system's calendars alone.
 */
#include "EventService/Sample/SampleEventStore.h"

#include <string>
#include <utility>

#include "EventService/Sample/SampleDataSet.h"
#include "EventService/Service/EventServiceOptions.h"
#include "Platform/JsonFileSettingsStore.h"

namespace vantrel {

namespace {
static_assert(SampleEventStore::defaultsSuite != "vantrel", "sample mode must never use the user's settings suite");
} // namespace

SampleEventStore::Setup SampleEventStore::setup(SampleMode mode)
{
    using A = EventSnapshot::AccessState;
    // The values are, in order, event access, reminder access, whether there are calendars and
    // whether records are seeded. The modes without full event access are seeded all the same, so
    // the records are there behind the access state.
    switch (mode) {
    case SampleMode::full:
        return {A::fullAccess, A::fullAccess, true, true};
    case SampleMode::empty:
        return {A::fullAccess, A::fullAccess, true, false};
    case SampleMode::nocalendars:
        return {A::fullAccess, A::fullAccess, false, false};
    case SampleMode::denied:
        return {A::denied, A::fullAccess, true, true};
    case SampleMode::notasked:
        return {A::notDetermined, A::fullAccess, true, true};
    case SampleMode::writeonly:
        return {A::writeOnly, A::fullAccess, true, true};
    }
    // A value outside the enumeration is treated like the full mode.
    return {A::fullAccess, A::fullAccess, true, true};
}

std::shared_ptr<InMemoryEventStore> SampleEventStore::makeStore(SampleMode mode, const PlatformCalendar& calendar,
                                                                Instant now)
{
    // Captures a copy, since the store keeps the function after the caller's reference may have
    // ended.
    return makeStore(
        mode, [calendar] { return calendar; }, now);
}

std::shared_ptr<InMemoryEventStore> SampleEventStore::makeStore(SampleMode mode,
                                                                std::function<PlatformCalendar()> calendar, Instant now)
{
    const Setup s = setup(mode);
    // Has to be read before the function is moved into the store below; afterwards it may be
    // empty.
    const PlatformCalendar layout = calendar();
    auto store = std::make_shared<InMemoryEventStore>(std::move(calendar), s.eventsAccess, s.remindersAccess,
                                                      s.hasCalendars ? calendars() : std::vector<CalendarInfo>{});
    store->setDefaultCalendarID(std::string(defaultEventCalendarID), EventEntity::event);
    store->setDefaultCalendarID(std::string(defaultReminderListID), EventEntity::reminder);
    if (s.isSeeded)
        seed(*store, layout, now);
    return store;
}

std::unique_ptr<EventService> SampleEventStore::makeService(SampleMode mode, std::function<PlatformCalendar()> calendar,
                                                            Instant now, SettingsStore& defaults, Executor& deliverOn,
                                                            SystemEventSource* systemEvents)
{
    // A failed write leaves the values in memory, which is all a sample run needs.
    (void)resetDefaults(defaults);
    // The store gets its own copy of the calendar function, because the original is moved into the
    // configuration a few lines on.
    EventService::Configuration configuration{.store = makeStore(mode, calendar, now), .deliverOn = deliverOn};
    configuration.settings = &defaults;
    configuration.clock = ServiceClock::system();
    configuration.makeCalendar = std::move(calendar);
    configuration.systemEvents = systemEvents;
    return std::make_unique<EventService>(std::move(configuration));
}

// Keeps the order of records(), from which the store derives its identifiers.
void SampleEventStore::seed(InMemoryEventStore& store, const PlatformCalendar& calendar, Instant now)
{
    for (auto& record : SampleDataSet::records(calendar, now)) {
        if (auto* event = std::get_if<EventRecord>(&record)) {
            store.seedEvent(std::move(*event));
        } else {
            store.seedReminder(std::move(std::get<ReminderRecord>(record)));
        }
    }
}

std::unique_ptr<JsonFileSettingsStore> SampleEventStore::openDefaults(const std::filesystem::path& directory)
{
    return std::make_unique<JsonFileSettingsStore>(directory, std::string(defaultsSuite));
}

// Clearing comes first, or it would wipe the two switches again. The first failure is returned at
// once and the later steps are skipped.
SettingsWriteResult SampleEventStore::resetDefaults(SettingsStore& defaults)
{
    if (auto r = defaults.removeAll(); !r.ok())
        return r;
    if (auto r = defaults.setBool(EventServiceOptions::Keys::showReminders, true); !r.ok())
        return r;
    return defaults.setBool(EventServiceOptions::Keys::showOverdue, true);
}

} // namespace vantrel
