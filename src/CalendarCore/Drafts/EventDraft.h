#pragma once
// The editable event that the composer and quick entry share: created for a
// day or from a typed line, edited field by field, normalised for saving and
// checked for what blocks saving. A plain value: days, hours and zones come
// from the calendar passed in, and "now" is an argument.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CalendarCore/QuickEntry/ParsedEvent.h"
#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"

namespace vantrel {

struct EventDraft {
    // What new drafts start with (from the composer settings).
    struct Defaults {
        // Below 1 is raised to 1.
        Defaults(std::int64_t durationMinutes, std::optional<double> alertOffset = std::nullopt,
                 std::optional<double> allDayAlertOffset = std::nullopt,
                 std::optional<std::string> calendarIdentifier = std::nullopt,
                 std::optional<std::string> timeZoneIdentifier = std::nullopt);

        std::int64_t durationMinutes;
        std::optional<double> alertOffset;       // timed events, seconds from the start
        std::optional<double> allDayAlertOffset; // all-day events, seconds from the start of the first day
        std::optional<std::string> calendarIdentifier;
        std::optional<std::string> timeZoneIdentifier;

        // durationMinutes * 60 seconds.
        double duration() const noexcept;
        // The all-day or the timed alert.
        std::optional<double> alert(bool allDay) const;

        friend bool operator==(const Defaults&, const Defaults&) = default;
        std::size_t hash() const noexcept;
    };

    // What keeps a draft from being saved, in the order they are reported.
    enum class Issue { titleMissing, endBeforeStart, invalidRecurrence, recurrenceEndsBeforeStart };
    static constexpr std::array<Issue, 4> allIssues{Issue::titleMissing, Issue::endBeforeStart,
                                                    Issue::invalidRecurrence, Issue::recurrenceEndsBeforeStart};

    // The choices of the repeat menu, in menu order.
    enum class RecurrencePreset { never, daily, weekly, fortnightly, monthly, yearly, custom };
    static constexpr std::array<RecurrencePreset, 7> allRecurrencePresets{
        RecurrencePreset::never,   RecurrencePreset::daily,  RecurrencePreset::weekly, RecurrencePreset::fortnightly,
        RecurrencePreset::monthly, RecurrencePreset::yearly, RecurrencePreset::custom};

    // The shortest timed event the editing operations make, in seconds.
    static constexpr double minimumTimedDuration = 300;

    // The alert menus (seconds; none = no alert). All-day offsets count from
    // the start of the first day, so 32,400 is 09:00 on the day.
    static constexpr std::array<std::optional<double>, 10> timedAlertOffsets{
        std::nullopt, 0.0, -300.0, -600.0, -900.0, -1800.0, -3600.0, -7200.0, -86400.0, -172800.0};
    static constexpr std::array<std::optional<double>, 5> allDayAlertOffsets{std::nullopt, 32400.0, -54000.0, -140400.0,
                                                                             -572400.0};

    std::string title;
    // None: the saving side picks the default calendar.
    std::optional<std::string> calendarIdentifier;
    Instant start{};
    // Exclusive; for an all-day draft the start of the day after its last day.
    Instant end{};
    bool isAllDay = false;
    // The zone of a timed event's wall-clock times; none for all-day drafts.
    std::optional<std::string> timeZoneIdentifier;
    std::optional<RecurrenceRule> recurrence;
    // Seconds from the start (negative = before); none = no alert.
    std::optional<double> alertOffset;
    std::optional<std::string> location;
    std::optional<std::string> url;
    std::optional<std::string> notes;
    // The identity a new event is saved under, the same at every attempt to
    // save it: a save retried after one that failed (one that timed out may
    // still have been stored) changes what the earlier attempt stored instead
    // of adding a second copy. Chosen by whoever saves a new event, at its
    // first attempt; none before. A change to an existing event uses it only
    // for the new series a change to an occurrence and all later ones
    // splits off. Not an event field: eventFieldsHash() leaves it out.
    std::optional<std::string> newItemIdentity;

    // A new timed draft on a day: today at the next whole hour, any other day
    // at 09:00, lasting the default duration, with the default timed alert.
    static EventDraft newDraft(DayDate day, Instant now, const PlatformCalendar& calendar, const Defaults& defaults);
    // The draft a quick-entry line describes.
    static EventDraft fromParsed(const ParsedEvent& parsed, const std::optional<std::string>& calendarIdentifier,
                                 const PlatformCalendar& calendar, const Defaults& defaults);
    // The calendar a "/" hint names: an equal title first, else the only title
    // starting with it (case and diacritics ignored).
    static std::optional<std::size_t> calendarIndex(std::string_view hint, const std::vector<std::string>& titles);

    // end - start in seconds (negative when the end lies before the start).
    double duration() const noexcept;
    DayDate startDay(const PlatformCalendar& calendar) const;
    // The last day covered: the day of (end - 1 s), never before the start day.
    DayDate lastDay(const PlatformCalendar& calendar) const;
    // The zone named by timeZoneIdentifier; none when absent or unknown.
    std::optional<PlatformTimeZone> timeZone() const;

    // Moves the start, keeping the duration.
    void moveStart(Instant newStart);
    void setEnd(Instant newEnd, const PlatformCalendar& calendar);
    void setLastDay(DayDate day, const PlatformCalendar& calendar);

    struct TimeRange {
        Instant start;
        Instant end;
        friend bool operator==(const TimeRange&, const TimeRange&) = default;
    };
    // An all-day event's end comes in two forms that name the same last day
    // (the day of one second before an end on a start of day, as
    // DayItem::coveredDays reads every item): a draft ends at the start of
    // the day after its last day (exclusive); a write request and a stored
    // record end at the last second of their last day, inside it (the
    // calendar store keeps the next day as the exclusive DTEND). These two
    // convert between the forms and are the only places that do.
    //
    // The end a write request takes for an all-day draft's span: one second
    // earlier when the end lies exactly on a start of day after the start;
    // unchanged otherwise.
    static Instant endInsideLastDay(Instant start, Instant end, const PlatformCalendar& calendar);
    // The span a draft takes for a stored all-day event: from the start of
    // its first covered day to the start of the day after its last one.
    static TimeRange allDaySpan(Instant start, Instant end, const PlatformCalendar& calendar);

    // Switching on covers whole days; switching off restores the remembered
    // times when they are on the same start day, else 09:00 plus `duration`.
    void setAllDay(bool on, const PlatformCalendar& calendar, const std::optional<TimeRange>& restoring,
                   double duration, const std::optional<std::string>& timeZoneIdentifier);

    // The copy that is saved: texts trimmed, all-day spans on day bounds, a
    // timed draft's zone filled in, the rule's interval at least 1.
    EventDraft normalised(const PlatformCalendar& calendar) const;
    std::vector<Issue> issues(const PlatformCalendar& calendar) const;
    bool isValid(const PlatformCalendar& calendar) const;

    // The link in a typed link text: an address with a scheme and a host as
    // typed (any scheme but javascript, data, file and vbscript), a mailto,
    // tel or sms address as typed, or a bare host name ("example.com/x") as
    // https. None for anything else. Keeping a link is not opening it: an
    // event's link opens only when NotesHTML::isAllowedLink() allows it or
    // it is the meeting detector's own link.
    static std::optional<std::string> urlFromText(std::string_view text);
    // Blank text, or text that urlFromText() accepts.
    static bool isAcceptableURLText(std::string_view text);

    // Repeat menu.
    static std::string_view rawValue(RecurrencePreset preset) noexcept;
    static std::optional<RecurrencePreset> recurrencePresetFromRawValue(std::string_view raw) noexcept;
    static std::string_view label(RecurrencePreset preset) noexcept;
    // The plain rule of a preset (Monday weeks, no lists) with that end; none
    // for never and custom.
    static std::optional<RecurrenceRule> rule(RecurrencePreset preset, RecurrenceRule::End end);
    // The rule the custom rows start from: the rule itself, else weekly on
    // the day's weekday with that end.
    static RecurrenceRule customStartingPoint(const std::optional<RecurrenceRule>& rule, DayDate day,
                                              RecurrenceRule::End end);
    // The menu choice a rule amounts to for events starting on `day`.
    static RecurrencePreset recurrencePreset(const std::optional<RecurrenceRule>& rule, DayDate day);
    RecurrencePreset recurrencePreset(const PlatformCalendar& calendar) const;
    void setRecurrencePreset(RecurrencePreset preset, const PlatformCalendar& calendar);

    // The English text naming an alert offset ("10 minutes before",
    // "On the day (09:00)").
    static std::string alertLabel(std::optional<double> offset, bool isAllDay);

    friend bool operator==(const EventDraft&, const EventDraft&) = default;
    // eventFieldsHash() of the draft.
    std::size_t hash() const noexcept;
};

// The one hash of an event's eleven fields (title, calendar, start, end,
// all-day flag, zone, repeat rule, alert, location, link, notes) in their
// order: of a draft, and of the write request built from it, which holds the
// same fields (its calendar chosen: a text, not an optional one).
template <typename Event>
std::size_t eventFieldsHash(const Event& event) noexcept
{
    std::size_t seed = 0;
    modelhash::add(seed, event.title);
    if constexpr (requires { event.calendarIdentifier.has_value(); })
        modelhash::addOptional(seed, event.calendarIdentifier);
    else
        modelhash::add(seed, event.calendarIdentifier);
    modelhash::add(seed, millisecondsSince1970(event.start));
    modelhash::add(seed, millisecondsSince1970(event.end));
    modelhash::add(seed, event.isAllDay);
    modelhash::addOptional(seed, event.timeZoneIdentifier);
    modelhash::addOptional(seed, event.recurrence);
    modelhash::addOptionalDouble(seed, event.alertOffset);
    modelhash::addOptional(seed, event.location);
    modelhash::addOptional(seed, event.url);
    modelhash::addOptional(seed, event.notes);
    return seed;
}

} // namespace vantrel

template <>
struct std::hash<vantrel::EventDraft> {
    std::size_t operator()(const vantrel::EventDraft& draft) const noexcept { return draft.hash(); }
};

template <>
struct std::hash<vantrel::EventDraft::Defaults> {
    std::size_t operator()(const vantrel::EventDraft::Defaults& defaults) const noexcept { return defaults.hash(); }
};
