#include "Vantrel/Integration/EventPanelDataSource.h"

#include "CalendarCore/Recurrence/RecurrenceDescriber.h"
#include "EventService/Records/ItemKey.h"
#include "Platform/Log.h"

#include <algorithm>
#include <cctype>

namespace vantrel {

struct EventPanelDataSource::Guard {
    EventPanelDataSource* source;
};

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool samePerson(const EventRecord::Attendee& a, const EventRecord::Attendee& b)
{
    if (a.email && b.email)
        return equalIgnoringCase(*a.email, *b.email);
    if (!a.email && !b.email && a.name && b.name)
        return *a.name == *b.name;
    return false;
}

std::string displayName(const EventRecord::Attendee& person)
{
    if (person.name && !person.name->empty())
        return *person.name;
    if (person.email && !person.email->empty())
        return *person.email;
    return "Unknown";
}

PanelEventDetail::Attendee entry(const EventRecord::Attendee& person, bool organiser)
{
    return {displayName(person), person.status, organiser, person.isCurrentUser};
}

} // namespace

EventPanelDataSource::EventPanelDataSource(EventSnapshotModel& events, Executor& main, PlatformCalendar calendar,
                                           AuthorizationSource fallbackAuthorization)
    : events_(events), main_(main), calendar_(std::move(calendar)),
      fallbackAuthorization_(std::move(fallbackAuthorization)), snapshot_(events.snapshot()),
      guard_(std::make_shared<Guard>(Guard{this}))
{
    observerID_ = events_.addObserver([this](const EventService::SnapshotPtr& next) { receive(next); });
}

EventPanelDataSource::~EventPanelDataSource()
{
    events_.removeObserver(observerID_);
}

void EventPanelDataSource::receive(const EventService::SnapshotPtr& next)
{
    if (!next || next == snapshot_ || (snapshot_ && *next == *snapshot_))
        return;
    snapshot_ = next;
    const auto refetches = events_.service().refetchCount();
    if (refetches != recordsRefetchCount_) {
        eventRecords_.clear();
        recordsRefetchCount_ = refetches;
    }
    changes_.send();
}

PanelAccessState EventPanelDataSource::accessState(EventSnapshot::AccessState state)
{
    switch (state) {
    case EventSnapshot::AccessState::notDetermined:
        return PanelAccessState::notDetermined;
    case EventSnapshot::AccessState::fullAccess:
        return PanelAccessState::granted;
    case EventSnapshot::AccessState::writeOnly:
        return PanelAccessState::writeOnly;
    case EventSnapshot::AccessState::denied:
    case EventSnapshot::AccessState::restricted:
        return PanelAccessState::denied;
    }
    return PanelAccessState::denied;
}

PanelCalendar EventPanelDataSource::panelCalendar(const CalendarInfo& info)
{
    return {info.id, info.title, info.color, info.isReminderList, info.sourceTitle, !info.allowsModifications};
}

std::vector<PanelCalendar> EventPanelDataSource::calendars() const
{
    const EventSnapshot& s = *snapshot_;
    if (s.authorization().events != EventSnapshot::AccessState::fullAccess || !s.hasSelectedCalendars())
        return {};
    std::vector<PanelCalendar> result;
    for (const auto& info : s.selectedEventCalendars())
        result.push_back(panelCalendar(info));
    if (s.reminders().isEnabled) {
        for (const auto& info : s.selectedReminderLists())
            result.push_back(panelCalendar(info));
    }
    return result;
}

PanelAccessState EventPanelDataSource::accessState() const
{
    if (snapshot_->isPlaceholder())
        return accessState(fallbackAuthorization_().events);
    return accessState(snapshot_->authorization().events);
}

std::vector<DayItem> EventPanelDataSource::items(const DayRange& range)
{
    if (requestedRange_ != range) {
        requestedRange_ = range;
        events_.show(range);
    }
    if (snapshot_->authorization().events != EventSnapshot::AccessState::fullAccess)
        return {};
    return snapshot_->items(range);
}

std::vector<DayItem> EventPanelDataSource::overdueReminders(DayDate day) const
{
    if (snapshot_->authorization().events != EventSnapshot::AccessState::fullAccess)
        return {};
    std::vector<DayItem> result;
    for (const auto& item : snapshot_->overdue()) {
        if (item.day < day)
            result.push_back(item);
    }
    return result;
}

bool EventPanelDataSource::hasLoaded(const DayRange& range) const
{
    if (snapshot_->isPlaceholder())
        return false;
    if (snapshot_->authorization().events != EventSnapshot::AccessState::fullAccess)
        return true;
    const DayRange& held = snapshot_->range();
    return !(range.lower < held.lower) && !(held.upper < range.upper);
}

bool EventPanelDataSource::isRecurringEvent(const DayItem& item)
{
    if (item.isReminder)
        return false;
    return ItemKey::parse(item.sourceIdentifier).occurrenceDate.has_value();
}

std::vector<PanelEventDetail::Attendee> EventPanelDataSource::attendees(const EventRecord& record)
{
    std::vector<PanelEventDetail::Attendee> result;
    if (!record.organizer) {
        for (const auto& person : record.attendees)
            result.push_back(entry(person, false));
        return result;
    }
    const auto& organiser = *record.organizer;
    const auto found = std::find_if(record.attendees.begin(), record.attendees.end(),
                                    [&](const EventRecord::Attendee& person) { return samePerson(person, organiser); });
    if (found != record.attendees.end()) {
        result.push_back(entry(*found, true));
        for (const auto& person : record.attendees) {
            if (!samePerson(person, organiser))
                result.push_back(entry(person, false));
        }
    } else {
        result.push_back(entry(organiser, true));
        for (const auto& person : record.attendees)
            result.push_back(entry(person, false));
    }
    return result;
}

PanelEventDetail EventPanelDataSource::detail(const DayItem& item)
{
    PanelEventDetail detail;
    detail.item = item;
    if (const auto info = snapshot_->calendar(item.calendarIdentifier, item.isReminder)) {
        detail.sourceTitle = info->sourceTitle;
        detail.isReadOnly = !info->allowsModifications;
    }
    if (item.isReminder)
        return detail;
    const std::string& key = item.sourceIdentifier;
    const auto found = eventRecords_.find(key);
    if (found == eventRecords_.end()) {
        if (awaitedRecords_.insert(key).second)
            lookUp(key);
        return detail;
    }
    const EventRecord& record = found->second;
    if (record.recurrenceRule) {
        const DayDate start = DayDate::containing(record.occurrenceDate.value_or(record.start), calendar_);
        detail.recurrenceDescription =
            RecurrenceDescriber::describe(*record.recurrenceRule, start, calendar_, calendar_.localeId());
    }
    detail.attendees = attendees(record);
    if (!record.isAllDay && record.timeZone)
        detail.timeZoneIdentifier = record.timeZone->identifier();
    detail.canRespond =
        !detail.isReadOnly && std::any_of(record.attendees.begin(), record.attendees.end(),
                                          [](const EventRecord::Attendee& person) { return person.isCurrentUser; });
    return detail;
}

void EventPanelDataSource::lookUp(const std::string& key)
{
    const auto refetches = events_.service().refetchCount();
    events_.service().event(ItemKey::parse(key), [weak = std::weak_ptr<Guard>(guard_), &main = main_, key,
                                                  refetches](std::optional<EventRecord> record) {
        main.post([weak, key, refetches, record = std::move(record)]() mutable {
            const auto guard = weak.lock();
            if (!guard)
                return;
            EventPanelDataSource& self = *guard->source;
            if (!self.awaitedRecords_.erase(key) || !record || refetches != self.recordsRefetchCount_)
                return;
            self.eventRecords_.insert_or_assign(key, std::move(*record));
            self.changes_.send();
        });
    });
}

void EventPanelDataSource::setCompleted(const DayItem& item, bool completed)
{
    if (!item.isReminder || item.isFutureOccurrence)
        return;
    const std::string identifier = ItemKey::parse(item.sourceIdentifier).identifier;
    events_.service().setReminderCompleted(
        identifier, completed, [weak = std::weak_ptr<Guard>(guard_), &main = main_](UndoOutcome outcome) {
            main.post([weak, outcome = std::move(outcome)]() mutable {
                const auto guard = weak.lock();
                if (!guard)
                    return;
                EventPanelDataSource& self = *guard->source;
                if (!outcome.succeeded()) {
                    const EventServiceError error = outcome.error();
                    Log::debug([&] { return "reminder completion failed: " + error.errorDescription(); });
                    if (self.didFail)
                        self.didFail(error);
                    return;
                }
                UndoAction action = outcome.inverse();
                if (UndoManager* manager = self.undoManager()) {
                    self.events_.registerUndo(action, *manager, [weak](UndoOutcome result) {
                        const auto alive = weak.lock();
                        if (alive && !result.succeeded() && alive->source->didFail)
                            alive->source->didFail(result.error());
                    });
                }
                if (self.didComplete)
                    self.didComplete(action);
            });
        });
}

} // namespace vantrel
