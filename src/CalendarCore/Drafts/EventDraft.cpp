#include "CalendarCore/Drafts/EventDraft.h"

#include <algorithm>

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Links/URLParts.h"
#include "CalendarCore/QuickEntry/QuickEntryIntent.h"
#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Support/QuickEntryText.h"
#include "CalendarCore/Support/Saturating.h"

namespace vantrel {

namespace {

// Trimmed of white space and line breaks; none when nothing is left.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const std::string_view trimmed = QuickEntryText::trimWhiteSpace(*text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

bool containsWhiteSpace(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const int c = QuickEntryText::next(text, i);
        if (c >= 0 && QuickEntryText::isWhiteSpace(static_cast<char32_t>(c)))
            return true;
    }
    return false;
}

// The start of a timed draft on a day at 09:00 (midnight UTC of the day when
// the calendar cannot form it).
Instant nineOClock(DayDate day, const PlatformCalendar& calendar)
{
    return day.date(calendar, std::nullopt, 9, 0, 0);
}

} // namespace

// MARK: Defaults

EventDraft::Defaults::Defaults(std::int64_t minutes, std::optional<double> alert, std::optional<double> allDayAlert,
                               std::optional<std::string> calendar, std::optional<std::string> zone)
    : durationMinutes(minutes < 1 ? 1 : minutes), alertOffset(alert), allDayAlertOffset(allDayAlert),
      calendarIdentifier(std::move(calendar)), timeZoneIdentifier(std::move(zone))
{}

double EventDraft::Defaults::duration() const noexcept
{
    return static_cast<double>(durationMinutes) * 60.0;
}

std::optional<double> EventDraft::Defaults::alert(bool allDay) const
{
    return allDay ? allDayAlertOffset : alertOffset;
}

std::size_t EventDraft::Defaults::hash() const noexcept
{
    std::size_t seed = 0;
    modelhash::add(seed, durationMinutes);
    modelhash::addOptionalDouble(seed, alertOffset);
    modelhash::addOptionalDouble(seed, allDayAlertOffset);
    modelhash::addOptional(seed, calendarIdentifier);
    modelhash::addOptional(seed, timeZoneIdentifier);
    return seed;
}

// MARK: Creating

EventDraft EventDraft::newDraft(DayDate day, Instant now, const PlatformCalendar& calendar, const Defaults& defaults)
{
    Instant start;
    if (day == DayDate::containing(now, calendar)) {
        start = QuickEntryParser::nextWholeHour(now, calendar);
    } else {
        start = nineOClock(day, calendar);
    }

    EventDraft draft;
    draft.calendarIdentifier = defaults.calendarIdentifier;
    draft.start = start;
    draft.end = addingSeconds(start, saturatingMul(defaults.durationMinutes, 60));
    draft.isAllDay = false;
    draft.timeZoneIdentifier = defaults.timeZoneIdentifier ? *defaults.timeZoneIdentifier : calendar.timeZoneId();
    draft.alertOffset = defaults.alertOffset;
    return draft;
}

EventDraft EventDraft::fromParsed(const ParsedEvent& parsed, const std::optional<std::string>& calendarIdentifier,
                                  const PlatformCalendar& calendar, const Defaults& defaults)
{
    EventDraft draft;
    draft.title = parsed.title;
    draft.calendarIdentifier = calendarIdentifier ? calendarIdentifier : defaults.calendarIdentifier;
    draft.start = parsed.start;
    draft.end = parsed.end;
    draft.isAllDay = parsed.isAllDay;
    if (!parsed.isAllDay)
        draft.timeZoneIdentifier = defaults.timeZoneIdentifier ? *defaults.timeZoneIdentifier : calendar.timeZoneId();
    // The parse counts seconds before the start; the draft counts from it.
    if (parsed.alertOffset)
        draft.alertOffset = *parsed.alertOffset == 0 ? 0.0 : -*parsed.alertOffset;
    else
        draft.alertOffset = defaults.alert(parsed.isAllDay);
    draft.location = parsed.location;
    return draft;
}

std::optional<std::size_t> EventDraft::calendarIndex(std::string_view hint, const std::vector<std::string>& titles)
{
    return QuickEntryIntent::calendarIndex(hint, titles);
}

// MARK: Reading

double EventDraft::duration() const noexcept
{
    return secondsBetween(start, end);
}

DayDate EventDraft::startDay(const PlatformCalendar& calendar) const
{
    return DayDate::containing(start, calendar);
}

DayDate EventDraft::lastDay(const PlatformCalendar& calendar) const
{
    return std::max(DayDate::containing(addingSeconds(end, std::int64_t{-1}), calendar), startDay(calendar));
}

Instant EventDraft::endInsideLastDay(Instant start, Instant end, const PlatformCalendar& calendar)
{
    if (start < end && DayDate::containing(end, calendar).startOfDay(calendar) == end)
        return addingSeconds(end, -1.0);
    return end;
}

EventDraft::TimeRange EventDraft::allDaySpan(Instant start, Instant end, const PlatformCalendar& calendar)
{
    const DayRange days = DayItem::coveredDays(start, end, calendar);
    return {days.lower.startOfDay(calendar), days.upper.endOfDay(calendar)};
}

std::optional<PlatformTimeZone> EventDraft::timeZone() const
{
    if (!timeZoneIdentifier)
        return std::nullopt;
    return PlatformTimeZone::named(*timeZoneIdentifier);
}

// MARK: Editing

void EventDraft::moveStart(Instant newStart)
{
    const std::int64_t length = saturatingSub(millisecondsSince1970(end), millisecondsSince1970(start));
    start = newStart;
    end = addingMilliseconds(newStart, length);
}

void EventDraft::setEnd(Instant newEnd, const PlatformCalendar& calendar)
{
    if (isAllDay) {
        const DayDate last =
            std::max(DayDate::containing(addingSeconds(newEnd, std::int64_t{-1}), calendar), startDay(calendar));
        end = last.endOfDay(calendar);
        return;
    }
    end = newEnd > start ? newEnd : addingSeconds(start, minimumTimedDuration);
}

void EventDraft::setLastDay(DayDate day, const PlatformCalendar& calendar)
{
    end = std::max(day, startDay(calendar)).endOfDay(calendar);
}

void EventDraft::setAllDay(bool on, const PlatformCalendar& calendar, const std::optional<TimeRange>& restoring,
                           double duration, const std::optional<std::string>& zone)
{
    if (on == isAllDay)
        return;
    const DayDate first = startDay(calendar);
    if (on) {
        const DayDate last = lastDay(calendar);
        start = first.startOfDay(calendar);
        end = last.endOfDay(calendar);
        isAllDay = true;
        timeZoneIdentifier = std::nullopt;
        return;
    }
    isAllDay = false;
    timeZoneIdentifier = zone ? *zone : calendar.timeZoneId();
    if (restoring && DayDate::containing(restoring->start, calendar) == first && restoring->end > restoring->start) {
        start = restoring->start;
        end = restoring->end;
        return;
    }
    start = nineOClock(first, calendar);
    // Also catches NaN.
    end = addingSeconds(start, duration > minimumTimedDuration ? duration : minimumTimedDuration);
}

// MARK: Saving

EventDraft EventDraft::normalised(const PlatformCalendar& calendar) const
{
    EventDraft copy = *this;
    copy.title = std::string(QuickEntryText::trimWhiteSpace(title));
    copy.location = trimmedOrNone(location);
    copy.notes = trimmedOrNone(notes);
    if (isAllDay) {
        copy.start = startDay(calendar).startOfDay(calendar);
        copy.end = lastDay(calendar).endOfDay(calendar);
        copy.timeZoneIdentifier = std::nullopt;
    } else if (!copy.timeZoneIdentifier) {
        copy.timeZoneIdentifier = calendar.timeZoneId();
    }
    if (copy.recurrence && copy.recurrence->interval < 1)
        copy.recurrence->interval = 1;
    return copy;
}

std::vector<EventDraft::Issue> EventDraft::issues(const PlatformCalendar& calendar) const
{
    std::vector<Issue> found;
    if (QuickEntryText::trimWhiteSpace(title).empty())
        found.push_back(Issue::titleMissing);
    // An end equal to the start is a zero-length event ("Sleep 11pm for 0h"),
    // which the event store accepts; only an end before the start blocks.
    if (end < start)
        found.push_back(Issue::endBeforeStart);
    if (recurrence && !recurrence->isValid())
        found.push_back(Issue::invalidRecurrence);
    if (recurrence) {
        if (const auto until = recurrence->end.untilDay(); until && *until < startDay(calendar))
            found.push_back(Issue::recurrenceEndsBeforeStart);
    }
    return found;
}

bool EventDraft::isValid(const PlatformCalendar& calendar) const
{
    return issues(calendar).empty();
}

std::optional<std::string> EventDraft::urlFromText(std::string_view text)
{
    const std::string_view trimmed = QuickEntryText::trimWhiteSpace(text);
    if (trimmed.empty() || containsWhiteSpace(trimmed))
        return std::nullopt;

    // A full address: any scheme with a host, or a mail, phone or text
    // message address without one. What is kept is only stored; what may be
    // opened is decided where links are opened (http, https, mailto and the
    // meeting detector's own links). Schemes that run or embed content, or
    // name local files, are refused even with a host. ("example.com:8080/x"
    // parses as the scheme "example.com" without a host and is read as a
    // bare host below.)
    if (const auto parts = URLParts::parse(trimmed); parts && parts->hasScheme()) {
        const std::string scheme = parts->lowerScheme();
        if (scheme == "javascript" || scheme == "data" || scheme == "file" || scheme == "vbscript")
            return std::nullopt;
        if (parts->host && !parts->host->empty())
            return std::string(trimmed);
        if (scheme == "mailto" || scheme == "tel" || scheme == "sms")
            return std::string(trimmed);
        if (parts->host)
            return std::nullopt; // "https://" or "https:///path": a scheme with an empty host
    }

    // A bare host name, with a path or port perhaps. A mail address without
    // its scheme ("name@example.com") is not a host name.
    if (trimmed.find('.') != std::string_view::npos && trimmed.front() != '.' && trimmed.back() != '.') {
        std::string candidate = "https://" + std::string(trimmed);
        const auto parts = URLParts::parse(candidate);
        if (parts && parts->host && !parts->host->empty() && !parts->userInfo)
            return candidate;
    }
    return std::nullopt;
}

bool EventDraft::isAcceptableURLText(std::string_view text)
{
    return QuickEntryText::trimWhiteSpace(text).empty() || urlFromText(text).has_value();
}

std::size_t EventDraft::hash() const noexcept
{
    return eventFieldsHash(*this);
}

} // namespace vantrel
