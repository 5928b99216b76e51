#pragma once
// A composer world for tests: a manual main executor on a fake clock, an
// in-memory composer store with two accounts of calendars and one reminder
// list, a London calendar in US English, fixed defaults and an undo manager.

#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "Platform/ManualExecutor.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Composer/EventDraftHost.h"
#include "support/InMemoryComposerStore.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::composertest {

inline PlatformCalendar calendar()
{
    return PlatformCalendar("en_US", *PlatformTimeZone::named("Europe/London"), "gregorian");
}

// "2024-03-20 10:20" local time in calendar().
inline Instant at(std::string_view text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    const std::string copy(text);
    std::sscanf(copy.c_str(), "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
    return *calendar().instant(y, mo, d, h, mi, 0);
}

inline std::string local(Instant t)
{
    auto c = calendar().components(t);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", c->year, c->month, c->day, c->hour, c->minute);
    return buffer;
}

inline ComposerCalendar composerCalendar(std::string id, std::string title, std::string account)
{
    return ComposerCalendar{std::move(id), std::move(title), RGBAColor{0.2, 0.4, 0.8, 1.0}, std::move(account)};
}

struct World {
    ManualExecutor main;
    std::shared_ptr<InMemoryComposerStore> store = InMemoryComposerStore::make(main);
    UndoManager undo;
    // Wednesday 20 March 2024, 10:20 in London, plus the fake clock's time.
    Instant start = at("2024-03-20 10:20");

    World()
    {
        store->groups = {
            ComposerCalendarGroup{
                "g1", "Home", {composerCalendar("home", "Home", "Home"), composerCalendar("work", "Work", "Home")}},
            ComposerCalendarGroup{"g2", "Club", {composerCalendar("chess", "Chess", "Club")}},
        };
        store->defaultCalendarID = "home";
        store->allReminderListGroups = {
            ComposerCalendarGroup{"r1", "Home", {composerCalendar("chores", "Chores", "Home")}}};
        store->defaultReminderListID = "chores";
    }

    Instant now() const { return start + std::chrono::duration_cast<std::chrono::milliseconds>(main.clock()->now()); }
    EventDraft::Defaults defaults() const { return EventDraft::Defaults(60, -600.0, 32400.0, "home", "Europe/London"); }
};

// A host for the composer model's parts without the model: the draft, its
// calendar (London, as calendar() above), and how often the draft changed and how often
// other state was announced.
struct PlainDraftHost final : EventDraftHost {
    EventDraft value;
    PlatformCalendar days = composertest::calendar();
    int draftChanges = 0;
    int stateChanges = 0;

    explicit PlainDraftHost(EventDraft draft) : value(std::move(draft)) {}
    const EventDraft& draft() const override { return value; }
    const PlatformCalendar& calendar() const override { return days; }
    void setDraft(EventDraft draft) override
    {
        if (draft == value)
            return;
        value = std::move(draft);
        ++draftChanges;
    }
    void stateChanged() override { ++stateChanges; }
};

// A one-hour event at the times given (see at()) in London's zone.
inline EventDraft timedDraft(const char* start = "2024-03-20 10:00", const char* end = "2024-03-20 11:00")
{
    EventDraft d;
    d.title = "Standup";
    d.start = at(start);
    d.end = at(end);
    d.timeZoneIdentifier = "Europe/London";
    d.calendarIdentifier = "work";
    d.alertOffset = -600;
    return d;
}

} // namespace vantrel::composertest
