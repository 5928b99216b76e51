#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CalendarCore/Items/RGBAColor.h"
#include "CalendarCore/Links/MeetingLink.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/Instant.h"

namespace vantrel {

class PlatformCalendar;

// One event or reminder as shown on one calendar day.
//
// Built memberwise (aggregate initialisation, all 21 fields in order);
// nothing is validated. Equality and hashing cover every field.
struct DayItem {
    enum class ParticipationStatus { unknown, pending, accepted, declined, tentative, delegated, completed, inProcess };

    static constexpr std::array<ParticipationStatus, 8> allParticipationStatuses{
        ParticipationStatus::unknown,   ParticipationStatus::pending,   ParticipationStatus::accepted,
        ParticipationStatus::declined,  ParticipationStatus::tentative, ParticipationStatus::delegated,
        ParticipationStatus::completed, ParticipationStatus::inProcess};
    static std::string_view rawValue(ParticipationStatus status);
    // The case name exactly (case-sensitive); nothing otherwise.
    static std::optional<ParticipationStatus> participationStatusFromRawValue(std::string_view raw);

    std::string sourceIdentifier; // the occurrence or reminder in the store; same in every day piece
    std::string title;
    std::string calendarIdentifier;
    std::string calendarTitle; // empty when the calendar is unknown
    RGBAColor calendarColor = RGBAColor::neutral;
    DayDate day = DayDate::minimum; // the day this piece is shown on
    Instant start{};                // the source item's start, not clipped to day
    Instant end{};                  // the source item's end, not clipped to day
    bool isAllDay = false;
    bool spansDay = false; // timed, neither starts nor ends on day
    bool startsToday = false;
    bool endsToday = false;
    bool isReminder = false;
    bool isCompleted = false;
    bool isFutureOccurrence = false; // a computed later occurrence of a repeating reminder
    ParticipationStatus participationStatus = ParticipationStatus::unknown;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<std::string> url;
    std::optional<MeetingLink> meetingLink;
    std::vector<RGBAColor> mergedCalendarColors; // set only by the duplicate merger

    // makeID(sourceIdentifier, day).
    std::string id() const;

    // The identifier of an item on a day, the one format every layer uses
    // (the panel's rows and the composer store's item ids): the source
    // identifier, "#", the day's Julian day number in decimal.
    static constexpr char idSeparator = '#';
    static std::string makeID(std::string_view sourceIdentifier, DayDate day);
    struct IDParts {
        std::string_view sourceIdentifier;
        std::int64_t julianDay = 0;
        friend bool operator==(const IDParts&, const IDParts&) = default;
    };
    // The parts of a text that makeID made: the text before the last "#" and
    // the number after it. None when the text does not end in "#" and a
    // decimal number (a bare source identifier, such as an undated
    // reminder's).
    static std::optional<IDParts> parseID(std::string_view id);
    bool isDeclined() const { return participationStatus == ParticipationStatus::declined; }
    bool isTimed() const { return !isAllDay && !spansDay; }
    // calendarColor followed by mergedCalendarColors.
    std::vector<RGBAColor> allCalendarColors() const;
    // All-day items: endOfDay is at or before now; other items: end is at or before now.
    bool hasEnded(Instant now, Instant endOfDay) const { return isAllDay ? endOfDay <= now : end <= now; }
    bool isInProgress(Instant now) const { return start <= now && now < end; }

    // The order within one day's list: all-day items, then items carried over
    // from an earlier day, then items that start on the day; incomplete before
    // completed; then start and end (not for all-day items); then title and
    // calendar title (locale-aware, case-insensitive); then id (ordinal).
    // A strict total order.
    static bool precedesInDay(const DayItem& a, const DayItem& b);
    // A stable sort by precedesInDay.
    static std::vector<DayItem> sortedForDay(std::vector<DayItem> items);

    // The first and last day an item covers in the calendar (in its own
    // zone): the day of start; the day of end, or of one second before an end
    // that falls exactly on a start of day; never before the first day.
    static DayRange coveredDays(Instant start, Instant end, const PlatformCalendar& calendar);

    // One piece per covered day, in ascending day order, with day,
    // startsToday, endsToday and spansDay set for that day; every other field
    // copied. Never empty.
    static std::vector<DayItem> splitAcrossDays(const DayItem& item, const PlatformCalendar& calendar);
    // The same pieces, but only those whose day lies inside `within` (may be
    // empty). Use this for data from outside: an item whose end lies centuries
    // after its start makes only the pieces that are wanted.
    static std::vector<DayItem> splitAcrossDays(const DayItem& item, const PlatformCalendar& calendar,
                                                const DayRange& within);

    friend bool operator==(const DayItem&, const DayItem&) = default;
    std::size_t hash() const;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::DayItem> {
    std::size_t operator()(const vantrel::DayItem& i) const noexcept { return i.hash(); }
};
