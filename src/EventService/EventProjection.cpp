/*
 * Turns event and reminder records into DayItem values. An event becomes one item for its whole
 * length, which DayItem::splitAcrossDays then divides, within a range when one is given. A
 * reminder becomes a zero-length item at its due instant and, if it repeats and is not completed,
 * further items for the later occurrences that RecurrenceExpander returns for the range. Both
 * kinds take their calendar's title and colour from the map and a meeting link from the detector.
 */
#include "EventService/EventProjection.h"

#include "CalendarCore/RecurrenceExpander.h"

namespace vantrel {

namespace {

void fillCalendar(DayItem& item, const EventProjection::CalendarsByID& calendars, const std::string& identifier)
{
    // Both fields are written on either path: a calendar missing from the map gives an empty title
    // and the neutral colour.
    if (auto found = calendars.find(identifier); found != calendars.end()) {
        item.calendarTitle = found->second.title;
        item.calendarColor = found->second.color;
    } else {
        item.calendarTitle.clear();
        item.calendarColor = RGBAColor::neutral;
    }
}

std::optional<std::string_view> view(const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    // The view points into the record's own string, so it holds only while that record lives
    // unchanged.
    return std::string_view(*text);
}

} // namespace

std::vector<DayItem> EventProjection::items(const EventRecord& record, const CalendarsByID& calendars,
                                            const PlatformCalendar& calendar, const MeetingLinkDetector& detector,
                                            const std::optional<DayRange>& within)
{
    DayItem item;
    // For a repeating event the key also carries the occurrence's date, so occurrences that share
    // one identifier stay apart.
    item.sourceIdentifier = record.itemKey().string();
    item.title = record.title;
    item.calendarIdentifier = record.calendarIdentifier;
    fillCalendar(item, calendars, record.calendarIdentifier);
    item.day = DayDate::containing(record.start, calendar);
    item.start = record.start;
    item.end = record.end;
    item.isAllDay = record.isAllDay;
    item.startsToday = true;
    item.endsToday = true;
    item.participationStatus = record.currentUserStatus();
    item.location = record.location;
    item.notes = record.notes;
    item.url = record.url;
    item.meetingLink = detector.detect(view(record.location), view(record.url), view(record.notes));
    if (within) {
        return DayItem::splitAcrossDays(item, calendar, *within);
    }
    return DayItem::splitAcrossDays(item, calendar);
}

std::vector<DayItem> EventProjection::items(const ReminderRecord& reminder, const CalendarsByID& calendars,
                                            const PlatformCalendar& calendar, const DayRange& range,
                                            const MeetingLinkDetector& detector)
{
    std::vector<DayItem> result;
    // A reminder without a full date, with one that DayDate::make refuses, or with no due instant
    // yields an empty list.
    if (!reminder.dueDate || !reminder.dueDate->year || !reminder.dueDate->month || !reminder.dueDate->day) {
        return result;
    }
    const auto dueDay = DayDate::make(*reminder.dueDate->year, *reminder.dueDate->month, *reminder.dueDate->day);
    if (!dueDay) {
        return result;
    }
    const auto due = reminder.dueInstant(calendar);
    if (!due) {
        return result;
    }
    // The hour alone decides: without it the reminder counts as all-day.
    const bool isAllDay = !reminder.dueDate->hour.has_value();

    DayItem item;
    item.sourceIdentifier = reminder.identifier;
    item.title = reminder.title;
    item.calendarIdentifier = reminder.calendarIdentifier;
    fillCalendar(item, calendars, reminder.calendarIdentifier);
    item.day = DayDate::containing(*due, calendar);
    item.start = *due;
    item.end = *due;
    item.isAllDay = isAllDay;
    item.startsToday = true;
    item.endsToday = true;
    item.isReminder = true;
    item.isCompleted = reminder.isCompleted;
    item.notes = reminder.notes;
    item.url = reminder.url;
    item.meetingLink = detector.detect(std::nullopt, view(reminder.url), view(reminder.notes));
    result.push_back(item);

    // The due item is already in the result whatever the range; the range bounds only the
    // occurrences added below.
    if (reminder.isCompleted || !reminder.recurrenceRule) {
        return result;
    }
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    // Later timed occurrences repeat the wall-clock time the due instant has in this calendar, not
    // a fixed number of seconds. If it cannot be read, they fall at 0:00:00.
    if (auto parts = calendar.components(*due)) {
        hour = parts->hour;
        minute = parts->minute;
        second = parts->second;
    }
    const auto days = RecurrenceExpander::occurrences(*reminder.recurrenceRule, *dueDay, range, reminderOccurrenceLimit);
    for (const DayDate& day : days) {
        // The due day is already in the result, so only days after it are added.
        if (day <= *dueDay) {
            continue;
        }
        const Instant at = isAllDay ? day.startOfDay(calendar) : day.date(calendar, std::nullopt, hour, minute, second);
        DayItem occurrence = item;
        // The first item keeps the plain identifier; each later one gets its own instant in the
        // key.
        occurrence.sourceIdentifier = ItemKey(reminder.identifier, at).string();
        occurrence.day = DayDate::containing(at, calendar);
        occurrence.start = at;
        occurrence.end = at;
        occurrence.isCompleted = false;
        occurrence.isFutureOccurrence = true;
        result.push_back(std::move(occurrence));
    }
    return result;
}

} // namespace vantrel
