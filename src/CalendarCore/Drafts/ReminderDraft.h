#pragma once
// The editable reminder that the composer and quick entry share: a title, a
// list, an optional due day with an optional time of day, and notes. A plain
// value; the calendar is passed to whatever needs days or times.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/QuickEntry/ParsedEvent.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {

struct ReminderDraft {
    // A wall-clock time on the due day. Not checked on construction.
    struct TimeOfDay {
        std::int64_t hour = 0;   // valid 0...23
        std::int64_t minute = 0; // valid 0...59

        // The hour and minute of the instant in the calendar's zone (0 for a
        // field the calendar cannot give).
        static TimeOfDay of(Instant instant, const PlatformCalendar& calendar);
        // This time on the day in the calendar's zone, by the one rule for
        // local times (WallTime.h): a time skipped by a clock change moves
        // forward by the gap (02:30 on a night the clocks go from 02:00 to
        // 03:00 is 03:30), a repeated time takes its first occurrence; the
        // start of the day plus the hours and minutes when the calendar has
        // no such time.
        Instant date(DayDate day, const PlatformCalendar& calendar) const;
        bool isValid() const noexcept;

        friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
        friend auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default; // hour, then minute
    };

    enum class Issue { titleMissing, listMissing, invalidTime };
    static constexpr std::array<Issue, 3> allIssues{Issue::titleMissing, Issue::listMissing, Issue::invalidTime};

    std::string title;
    // None: no list chosen (an empty identifier counts as chosen).
    std::optional<std::string> listIdentifier;
    std::optional<DayDate> dueDay;
    // Meaningful only with a due day.
    std::optional<TimeOfDay> dueTime;
    std::optional<std::string> notes;
    // The identity the new reminder is saved under, the same at every
    // attempt (EventDraft::newItemIdentity says why). Not hashed.
    std::optional<std::string> newItemIdentity;

    // An untitled reminder for a day and list.
    static ReminderDraft newDraft(std::optional<DayDate> day, std::optional<std::string> listIdentifier);
    // The reminder a quick-entry line describes: due on the day it names, else
    // on the reference day; at its time when it names one.
    static ReminderDraft fromParsed(const ParsedEvent& parsed, std::optional<std::string> listIdentifier,
                                    std::optional<DayDate> referenceDay, const PlatformCalendar& calendar);
    // The event's title and notes, due when it starts (on its day only for an
    // all-day event).
    static ReminderDraft carrying(const EventDraft& draft, std::optional<std::string> listIdentifier,
                                  const PlatformCalendar& calendar);

    // Title trimmed, blank notes dropped (other notes kept exactly), no time
    // without a day.
    ReminderDraft normalised() const;
    std::vector<Issue> issues() const;
    bool isValid() const;
    // The due time on the due day (the start of the day without a time).
    std::optional<Instant> dueDate(const PlatformCalendar& calendar) const;

    friend bool operator==(const ReminderDraft&, const ReminderDraft&) = default;
    std::size_t hash() const noexcept;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::ReminderDraft::TimeOfDay> {
    std::size_t operator()(const vantrel::ReminderDraft::TimeOfDay& time) const noexcept;
};

template <>
struct std::hash<vantrel::ReminderDraft> {
    std::size_t operator()(const vantrel::ReminderDraft& draft) const noexcept { return draft.hash(); }
};
