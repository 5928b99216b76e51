#pragma once
// The composer store the application uses over an event service over an
// in-memory calendar store, all on manual executors with a fake clock: a
// London calendar in US English; the calendars Home (local, the default),
// Work and Holidays (read-only) of the account Office, and the reminder list
// Chores (the default); the snapshot model showing March and April 2024;
// an undo manager. The system's current access, which the composer store
// reads before the first snapshot, is `currentAuthorization` (at first the
// calendar store's).

#include "EventService/Service/EventService.h"
#include "EventService/Service/EventSnapshotModel.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Integration/EventComposerStore.h"
#include "support/InMemoryEventService.h"

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::composerstoretest {

using AccessState = EventSnapshot::AccessState;

inline const PlatformCalendar& london()
{
    static const PlatformCalendar calendar("en_US", *PlatformTimeZone::named("Europe/London"), "gregorian");
    return calendar;
}

inline Instant at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return london().instant(y, m, d, h, min, s).value();
}

inline const Instant origin = at(2024, 3, 20, 10, 20);

struct World : testsupport::InMemoryEventService {
    std::unique_ptr<EventSnapshotModel> model;
    std::shared_ptr<EventComposerStore> composer;
    UndoManager undo;
    std::function<EventSnapshot::Authorization()> currentAuthorization;

    // `settle` false: nothing has run yet, the snapshot model still holds
    // its placeholder.
    explicit World(AccessState reminders = AccessState::fullAccess, bool settle = true)
        : InMemoryEventService(
              origin,
              {london(),
               {CalendarInfo{"home", "Home", RGBAColor::neutral, "", CalendarInfo::SourceKind::local, true, false},
                CalendarInfo{"work", "Work", RGBAColor::neutral, "Office", CalendarInfo::SourceKind::calDAV, true,
                             false},
                CalendarInfo{"holidays", "Holidays", RGBAColor::neutral, "Office", CalendarInfo::SourceKind::calDAV,
                             false, false},
                CalendarInfo{"chores", "Chores", RGBAColor::neutral, "", CalendarInfo::SourceKind::local, true, true}},
               AccessState::fullAccess,
               reminders})
    {
        store->setDefaultCalendarID("home", EventEntity::event);
        store->setDefaultCalendarID("chores", EventEntity::reminder);
        makeService(configuration([] { return london(); }));
        model = std::make_unique<EventSnapshotModel>(*service, main, london(), origin);
        currentAuthorization = [inner = store] {
            return EventSnapshot::Authorization{inner->authorizationStatus(EventEntity::event),
                                                inner->authorizationStatus(EventEntity::reminder)};
        };
        composer =
            std::make_shared<EventComposerStore>(*model, london(), main, [this] { return currentAuthorization(); });
        model->show(DayRange{DayDate::make(2024, 3, 1).value(), DayDate::make(2024, 4, 30).value()});
        if (settle)
            run();
    }

    void run() { InMemoryEventService::run(20); }

    template <typename T>
    ComposerResult<T> wait(std::function<void(ComposerStore::Completion<T>)> start)
    {
        std::optional<ComposerResult<T>> result;
        start([&](ComposerResult<T> r) { result.emplace(std::move(r)); });
        run();
        return std::move(*result);
    }

    std::size_t eventsOn(int day) const
    {
        return store->events(at(2024, 3, day), at(2024, 3, day + 1), std::nullopt).size();
    }
};

} // namespace vantrel::composerstoretest
