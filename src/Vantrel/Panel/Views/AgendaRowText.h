#pragma once
// The texts and derived values of the agenda's rows, apart from drawing:
// titles, subtitles, time lines, heading names, placeholder texts, the
// spoken labels, the days an item covers and whether its Join button shows.
// Pure functions of their arguments; the delegate draws what they return.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Planning/AgendaRow.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/Instant.h"

namespace vantrel {

struct AgendaRowText {
    // One line of the time column and how it is coloured.
    struct TimeLine {
        enum class Tone { primary, secondary, titleTone, red };
        std::string text;
        bool usesPrimaryFont = true;
        Tone tone = Tone::primary;
        // A shorter form for a column too narrow for the text even at a
        // fifth smaller ("until Sun" for "until Sun 10:00 AM"); empty: none.
        std::string shorter;
        friend bool operator==(const TimeLine&, const TimeLine&) = default;
    };

    // The text without white space and line breaks at either end (shared by the detail popover).
    static std::string trimmed(const std::string& text);
    // Texts of the item's own (title, location, notes, calendar name) come
    // through isolatedText(), so their directional controls cannot reorder
    // or disguise the row's text.
    // The title on one line, "Untitled" when empty.
    static std::string title(const DayItem& item);
    // The subtitle: a reminder's notes; for a timed event the meeting
    // provider and (when shown) the location, joined by " · ". None when empty.
    static std::optional<std::string> subtitle(const DayItem& item, bool showsLocations);
    // The location as shown: trimmed, lines joined by ", ", none when empty or
    // when it duplicates the meeting link (its address, or only the provider's
    // name with at most one word after it, as "Microsoft Teams Meeting").
    static std::optional<std::string> location(const DayItem& item);
    static std::vector<TimeLine> timeLines(const DayItem& item, bool isOverdueRow, bool isOverdue,
                                           const DateRangeFormatting& formatting);
    // The days from the start's day to the day of the last instant before the end.
    static DayRange span(const DayItem& item, const PlatformCalendar& calendar);
    // A meeting that starts within ten minutes or is under way.
    static bool isJoinable(const DayItem& item, Instant now);
    // Ended events and projected occurrences of repeating reminders are dimmed.
    static bool isDimmed(const DayItem& item, bool hasEnded) { return hasEnded || item.isFutureOccurrence; }
    static std::string accessibilityLabel(const DayItem& item, bool isOverdue, bool hasEnded,
                                          const DateRangeFormatting& formatting);

    // Yesterday, Today, Tomorrow, the weekday 2 to 6 days ahead, else none.
    static std::optional<std::string> relativeName(DayDate day, DayDate today, const DateRangeFormatting& formatting);
    static std::string dayHeadingAccessibilityLabel(DayDate day, DayDate today, const DateRangeFormatting& formatting);
    // The placeholders of a day and of a range whose events could not be
    // read: not known to be empty, and read again once the calendar service
    // answers.
    static constexpr std::string_view unreadDay = "Could not be read";
    static constexpr std::string_view unreadRange = "Events could not be read; trying again";
    // The placeholders of a day and of a range whose events are still being
    // read.
    static constexpr std::string_view readingDay = "Reading\u2026";
    static constexpr std::string_view readingRange = "Reading events\u2026";
    // The placeholder of a day without rows: "Nothing scheduled", or
    // unreadDay.
    static std::string emptyDay(bool unread);
    // The placeholder of a day without rows: readingDay, unreadDay or
    // "Nothing scheduled".
    static std::string emptyDay(const AgendaRow::EmptyDay& row);
    // The placeholder of a range without rows: readingRange, unreadRange or
    // nothingInRange().
    static std::string nothing(const AgendaRow::NothingInRange& row, DayDate start, DayDate today,
                               const DateRangeFormatting& formatting);
    // The placeholder of a range without rows. One day reads "today" only
    // when that day is today; another single day is named.
    static std::string nothingInRange(std::int64_t dayCount, DayDate start, DayDate today,
                                      const DateRangeFormatting& formatting);
    // The spoken label of any row.
    static std::string rowAccessibilityLabel(const AgendaRow& row, DayDate start, DayDate today, Instant now,
                                             const DateRangeFormatting& formatting);
};

} // namespace vantrel
