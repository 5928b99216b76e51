/*
 * Turns event and reminder records into DayItem values, one for each day an event touches and one
 * for each occurrence of a reminder. DayBoundaries is built once for a range and then finds the
 * days an event covers by binary search; an event that reaches outside that range falls back to
 * the calendar. Event pieces are clipped to the wanted days, but their start and end flags still
 * describe the whole event. Reminders take a separate path, where the item for the due date also
 * serves as the template for later occurrences.
 */
#include "EventService/Service/EventProjection.h"

#include "CalendarCore/Recurrence/RecurrenceExpander.h"

#include <algorithm>

namespace vantrel {

namespace {

// A calendar missing from the map does not drop the item: it gets an empty title and the neutral
// color instead.
void fillCalendar(DayItem& item, const EventProjection::CalendarsByID& calendars, const std::string& identifier)
{
    if (auto found = calendars.find(identifier); found != calendars.end()) {
        item.calendarTitle = found->second.title;
        item.calendarColor = found->second.color;
    } else {
        item.calendarTitle.clear();
        item.calendarColor = RGBAColor::neutral;
    }
}

// The result points into the caller's string, so it must not outlive the record. An absent text
// stays absent, while a present but empty one becomes an empty view.
std::optional<std::string_view> view(const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    return std::string_view(*text);
}

// Builds the item for the whole event, before it is divided into days. The day and the two today
// flags are starting values, which items() with boundaries sets again for each piece.
DayItem eventItem(const EventRecord& record, const EventProjection::CalendarsByID& calendars,
                  const MeetingLinkDetector& detector, DayDate day)
{
    DayItem item;
    item.sourceIdentifier = record.itemKey().string();
    item.title = record.title;
    item.calendarIdentifier = record.calendarIdentifier;
    fillCalendar(item, calendars, record.calendarIdentifier);
    item.day = day;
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
    return item;
}

} // namespace

// Only the presence of a recurrence rule is compared, so records with different rules can still be
// alike. A field newly read by eventItem() has to be added here, or two records differing in it
// would pass as equal.
bool EventProjection::projectsAlike(const EventRecord& a, const EventRecord& b)
{
    // Every field eventItem() and itemKey() read, compared exactly: a title
    // that changes only its normal form still shows its new bytes.
    return a.identifier == b.identifier && a.recurrenceRule.has_value() == b.recurrenceRule.has_value() &&
           a.occurrenceDate == b.occurrenceDate && a.title == b.title && a.calendarIdentifier == b.calendarIdentifier &&
           a.start == b.start && a.end == b.end && a.isAllDay == b.isAllDay && a.location == b.location &&
           a.notes == b.notes && a.url == b.url && a.currentUserStatus() == b.currentUserStatus();
}

std::optional<DayRange> EventProjection::daysWithin(const EventRecord& record, const PlatformCalendar& calendar,
                                                    const DayRange& within, const DayBoundaries& boundaries)
{
    auto covered = boundaries.covered(record.start, record.end);
    if (!covered) {
        covered = DayItem::coveredDays(record.start, record.end, calendar);
    }
    // Both ends are inclusive. An event on days 3 to 9 within 5 to 7 gives 5 to 7; one on days 1
    // to 2 gives from 5 and to 2, which means no overlap.
    const DayDate from = std::max(covered->lower, within.lower);
    const DayDate to = std::min(covered->upper, within.upper);
    if (to < from) {
        return std::nullopt;
    }
    return DayRange{from, to};
}

// Keeps one more entry than the range has days: three days give three starts and then the end of
// the third. Day n therefore runs from starts_[n] up to, but not including, starts_[n + 1].
EventProjection::DayBoundaries::DayBoundaries(const DayRange& range, const PlatformCalendar& calendar)
    : first_(range.lower)
{
    starts_.reserve(static_cast<std::size_t>(range.count()) + 1);
    range.forEachDay([&](DayDate day) { starts_.push_back(day.startOfDay(calendar)); });
    starts_.push_back(range.upper.endOfDay(calendar));
    // A calendar that cannot form some day gives unordered starts: then no
    // shortcut is taken.
    if (!std::is_sorted(starts_.begin(), starts_.end()) ||
        std::adjacent_find(starts_.begin(), starts_.end()) != starts_.end()) {
        // With the list empty, index() answers none for every instant, which sends callers to the
        // calendar.
        starts_.clear();
    }
}

std::optional<std::size_t> EventProjection::DayBoundaries::index(Instant at) const
{
    if (starts_.size() < 2 || at < starts_.front() || at >= starts_.back()) {
        return std::nullopt;
    }
    // Finds the first start later than the instant, so its day is the entry before. An instant
    // equal to starts_[1] finds starts_[2] and gives day 1. The check above ensures that such an
    // entry exists and that the subtraction stays at zero or more.
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
    return static_cast<std::size_t>(next - starts_.begin()) - 1;
}

std::optional<DayRange> EventProjection::DayBoundaries::covered(Instant start, Instant end) const
{
    const auto first = index(start);
    if (!first) {
        return std::nullopt;
    }
    const DayDate firstDay = first_.addingDays(static_cast<std::int64_t>(*first));
    // An event without length, or with its end before its start, occupies its starting day alone.
    if (end <= start) {
        return DayRange::single(firstDay);
    }
    if (end > starts_.back()) {
        return std::nullopt;
    }
    Instant last = end;
    // An end exactly on a boundary moves back one second, into the day it closes. From day 3 at
    // 22:00 to day 5 at 00:00, the last instant becomes day 4 at 23:59:59, so days 3 to 4 are
    // covered.
    if (std::binary_search(starts_.begin(), starts_.end(), end)) {
        last = addingMilliseconds(end, -1000);
    }
    if (last < starts_.front()) {
        return std::nullopt;
    }
    const auto lastIndex = index(last);
    if (!lastIndex) {
        return std::nullopt;
    }
    const DayDate lastDay = first_.addingDays(static_cast<std::int64_t>(*lastIndex));
    return DayRange{firstDay, lastDay < firstDay ? firstDay : lastDay};
}

std::vector<DayItem> EventProjection::items(const EventRecord& record, const CalendarsByID& calendars,
                                            const PlatformCalendar& calendar, const MeetingLinkDetector& detector,
                                            const DayRange& within, const DayBoundaries& boundaries)
{
    // Must clip the same way as daysWithin(), since that method promises the days on which pieces
    // appear here.
    const auto covered = boundaries.covered(record.start, record.end);
    if (!covered) {
        return items(record, calendars, calendar, detector, std::optional<DayRange>(within));
    }
    const DayDate from = std::max(covered->lower, within.lower);
    const DayDate to = std::min(covered->upper, within.upper);
    std::vector<DayItem> pieces;
    if (to < from) {
        return pieces;
    }
    // Built once per event, so the calendar lookup and the link detection are not repeated for
    // each day.
    DayItem item = eventItem(record, calendars, detector, covered->lower);
    pieces.reserve(static_cast<std::size_t>(from.daysTo(to) + 1));
    // Compares with the unclipped days. For a timed event on days 3 to 6 within 4 to 5, both
    // pieces have neither today flag and both get spansDay; an all-day event never gets spansDay
    // here.
    const auto place = [&](DayItem& piece, DayDate day) {
        piece.day = day;
        piece.startsToday = day == covered->lower;
        piece.endsToday = day == covered->upper;
        piece.spansDay = !piece.isAllDay && !piece.startsToday && !piece.endsToday;
    };
    // Copies for the days before the last; the last day takes the item itself.
    for (DayDate day = from; day < to; day = day.addingDays(1)) {
        DayItem piece = item;
        place(piece, day);
        pieces.push_back(std::move(piece));
    }
    place(item, to);
    pieces.push_back(std::move(item));
    return pieces;
}

std::vector<DayItem> EventProjection::items(const EventRecord& record, const CalendarsByID& calendars,
                                            const PlatformCalendar& calendar, const MeetingLinkDetector& detector,
                                            const std::optional<DayRange>& within)
{
    const DayItem item = eventItem(record, calendars, detector, DayDate::containing(record.start, calendar));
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
    // Year, month and day must all be present; a missing hour is allowed and makes the reminder
    // all-day further down.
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
    // Stored as a copy, because the item is still needed as the template for the occurrences
    // below.
    result.push_back(item);

    if (reminder.isCompleted || !reminder.recurrenceRule) {
        return result;
    }
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    // Later occurrences reuse the due time as clock parts instead of adding 24-hour steps, so a
    // 09:30 reminder is requested for 09:30 on each day, even across a clock change. If the parts
    // cannot be read, midnight is requested.
    if (auto parts = calendar.components(*due)) {
        hour = parts->hour;
        minute = parts->minute;
        second = parts->second;
    }
    const auto days =
        RecurrenceExpander::occurrences(*reminder.recurrenceRule, *dueDay, range, reminderOccurrenceLimit);
    for (const DayDate& day : days) {
        // The due day already has its item, so an expansion that includes it must not add a second
        // one.
        if (day <= *dueDay) {
            continue;
        }
        const Instant at = isAllDay ? day.startOfDay(calendar) : day.date(calendar, std::nullopt, hour, minute, second);
        DayItem occurrence = item;
        // The key combines the identifier with the instant, which tells occurrences apart from
        // each other and from the due item, whose key is the bare identifier.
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
