/*
 * Turns agenda items and rows into the strings, time lines and day ranges that are shown or spoken
 * for them. No result depends on an earlier call, and dates and times are worded through the
 * formatting passed in. The smaller functions feed the larger ones: location() serves both the
 * subtitle and the spoken label, so a change there shows in both. rowAccessibilityLabel() picks by
 * row kind which of the others to call.
 */
#include "Vantrel/Panel/Views/AgendaRowText.h"

#include "CalendarCore/Support/UnicodeSpaces.h"
#include "CalendarCore/Support/UntrustedText.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace vantrel {

namespace {

// Empty parts are not skipped, so callers add only the parts they want; an empty list gives an
// empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

// Whether a location names the meeting's provider and nothing more: its
// words are the provider's, with at most one more after them ("Microsoft
// Teams Meeting", "Zoom Meeting", "Microsoft Teams-Besprechung"), compared
// without regard to case. The subtitle shows the provider already.
bool namesOnlyTheProvider(const std::string& location, const std::string& provider)
{
    // Splits at each run of characters that are neither letters nor digits in any script, so the
    // hyphen in "Teams-Besprechung" divides two words.
    static const QRegularExpression apart(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const QStringList providerWords = QString::fromStdString(provider).split(apart, Qt::SkipEmptyParts);
    const QStringList words = QString::fromStdString(location).split(apart, Qt::SkipEmptyParts);
    // Keeps the index below inside both lists. With the provider "Zoom", "Zoom Meeting" has 2
    // words and passes, while "Zoom Room 5" has 3, more than 1 + 1, and stays visible. A provider
    // without words must not match, or a one-word location would be hidden.
    if (providerWords.isEmpty() || words.size() < providerWords.size() || words.size() > providerWords.size() + 1)
        return false;
    for (qsizetype i = 0; i < providerWords.size(); ++i) {
        if (words[i].compare(providerWords[i], Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

} // namespace

std::string AgendaRowText::trimmed(const std::string& text)
{
    return std::string(unicode_spaces::trimmedText(text));
}

std::string AgendaRowText::title(const DayItem& item)
{
    if (item.title.empty())
        return "Untitled";
    return isolatedText(unicode_spaces::linesJoined(item.title, " "));
}

std::optional<std::string> AgendaRowText::location(const DayItem& item)
{
    if (!item.location)
        return std::nullopt;
    const std::string loc = trimmed(*item.location);
    if (loc.empty())
        return std::nullopt;
    if (item.meetingLink) {
        const std::string& url = item.meetingLink->url;
        // Looks both ways, since the location may hold the address among other text or be only a
        // piece of it, such as the address without its scheme.
        if (loc.find(url) != std::string::npos || url.find(loc) != std::string::npos ||
            namesOnlyTheProvider(loc, item.meetingLink->providerName))
            return std::nullopt;
    }
    return isolatedText(unicode_spaces::linesJoined(loc, ", "));
}

std::optional<std::string> AgendaRowText::subtitle(const DayItem& item, bool showsLocations)
{
    if (item.isReminder) {
        if (!item.notes)
            return std::nullopt;
        // Trimming comes before joining, so that line breaks at the ends do not turn into spaces.
        const std::string notes = unicode_spaces::linesJoined(trimmed(*item.notes), " ");
        return notes.empty() ? std::nullopt : std::optional<std::string>(isolatedText(notes));
    }
    if (item.isAllDay || item.spansDay)
        return std::nullopt;
    std::vector<std::string> parts;
    if (item.meetingLink)
        parts.push_back(item.meetingLink->providerName);
    if (showsLocations)
        if (auto loc = location(item))
            parts.push_back(*loc);
    if (parts.empty())
        return std::nullopt;
    std::string s = joined(parts, " · ");
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

// The first case that fits decides, so the order of the tests matters. An empty list means that
// the item has no time to show.
std::vector<AgendaRowText::TimeLine> AgendaRowText::timeLines(const DayItem& item, bool isOverdueRow, bool isOverdue,
                                                              const DateRangeFormatting& formatting)
{
    using Tone = TimeLine::Tone;
    if (item.isReminder) {
        // Tested before isAllDay, so that an all-day reminder in an overdue row still gets its
        // date.
        if (isOverdueRow)
            return {{formatting.format(item.start, "dMMM"), true, Tone::red}};
        if (item.isAllDay)
            return {};
        return {{formatting.timeString(item.start, false), true,
                 isOverdue && !item.isCompleted ? Tone::red : Tone::titleTone}};
    }
    if (item.isAllDay || item.spansDay)
        return {{"all-day", true, Tone::secondary}};
    if (item.startsToday) {
        TimeLine first{formatting.timeString(item.start, false), true, Tone::titleTone};
        if (item.endsToday)
            return {first, {formatting.timeString(item.end, false), false, Tone::secondary}};
        // Its end's day alone when the end does not fit: the weekday within
        // the week, else day and month. The row on that day shows the time.
        const DayDate last = DayDate::containing(item.end, formatting.calendar());
        // From a Monday, the coming Sunday is 6 days away and gives "EEE"; the next Monday is 7
        // away and would read like the row's own day, so it gets "dMMM".
        const char* day = item.day.daysTo(last) < 7 ? "EEE" : "dMMM";
        return {first,
                {"until " + formatting.format(item.end, "EEEjm"), false, Tone::secondary,
                 "until " + formatting.format(item.end, day)}};
    }
    // Reached by events that did not start on this day, so the end is the time that carries the
    // title's tone.
    return {{"until", true, Tone::secondary}, {formatting.timeString(item.end, false), false, Tone::titleTone}};
}

DayRange AgendaRowText::span(const DayItem& item, const PlatformCalendar& calendar)
{
    const DayDate first = DayDate::containing(item.start, calendar);
    // The end is exclusive: an event from 22:00 to 00:00 has its last instant at 23:59:59 and
    // covers one day, not two. When the end is not after the start, the start stands in for it,
    // which keeps the range from running backwards.
    const Instant lastInstant = item.end > item.start ? item.end - std::chrono::seconds(1) : item.start;
    const DayDate last = DayDate::containing(lastInstant, calendar);
    return DayRange::spanning(first, last);
}

// A meeting from 10:00 to 10:30 can be joined from 9:50 (600 seconds before) and no longer at
// 10:30 itself. Reminders do not qualify, even with a link.
bool AgendaRowText::isJoinable(const DayItem& item, Instant now)
{
    return item.meetingLink && !item.isReminder && now >= item.start - std::chrono::seconds(600) && now < item.end;
}

// The parts are spoken in the order they are added, with states last: an overdue all-day reminder
// reads like "Reminder, Buy milk, Home list, overdue".
std::string AgendaRowText::accessibilityLabel(const DayItem& item, bool isOverdue, bool hasEnded,
                                              const DateRangeFormatting& formatting)
{
    std::vector<std::string> parts;
    if (item.isReminder)
        parts.push_back(item.isAllDay ? "Reminder" : formatting.timeString(item.start, false));
    else if (item.isAllDay || item.spansDay)
        parts.push_back("All day");
    else
        parts.push_back(formatting.timeString(item.start, false) + " to " + formatting.timeString(item.end, false));
    parts.push_back(title(item));
    if (item.meetingLink)
        parts.push_back(item.meetingLink->providerName);
    // Spoken even where the subtitle leaves the location out because showsLocations is off.
    if (auto loc = location(item))
        parts.push_back(*loc);
    if (!item.calendarTitle.empty())
        parts.push_back(isolatedText(item.calendarTitle) + (item.isReminder ? " list" : " calendar"));
    if (!item.mergedCalendarColors.empty())
        parts.push_back("also on other calendars");
    if (item.participationStatus == DayItem::ParticipationStatus::pending)
        parts.push_back("invitation, needs a reply");
    else if (item.participationStatus == DayItem::ParticipationStatus::tentative)
        parts.push_back("tentative");
    if (hasEnded)
        parts.push_back("ended");
    if (isOverdue)
        parts.push_back("overdue");
    return joined(parts, ", ");
}

std::optional<std::string> AgendaRowText::relativeName(DayDate day, DayDate today,
                                                       const DateRangeFormatting& formatting)
{
    // The count is signed, so yesterday is -1. The names stop at 6 days ahead because the day 7
    // ahead has the same weekday as today.
    const std::int64_t d = today.daysTo(day);
    if (d == -1)
        return "Yesterday";
    if (d == 0)
        return "Today";
    if (d == 1)
        return "Tomorrow";
    if (d >= 2 && d <= 6)
        return formatting.relativeDayName(day, today, DateRangeFormatting::RelativeDayLabels::english);
    return std::nullopt;
}

std::string AgendaRowText::dayHeadingAccessibilityLabel(DayDate day, DayDate today,
                                                        const DateRangeFormatting& formatting)
{
    const auto name = relativeName(day, today, formatting);
    return name ? *name + ", " + formatting.longDateString(day) : formatting.longDateString(day);
}

std::string AgendaRowText::emptyDay(bool unread)
{
    return std::string(unread ? unreadDay : "Nothing scheduled");
}

// A read still under way wins over unread; nothing() keeps the same order.
std::string AgendaRowText::emptyDay(const AgendaRow::EmptyDay& row)
{
    return row.reading ? std::string(readingDay) : emptyDay(row.unread);
}

std::string AgendaRowText::nothing(const AgendaRow::NothingInRange& row, DayDate start, DayDate today,
                                   const DateRangeFormatting& formatting)
{
    if (row.reading)
        return std::string(readingRange);
    if (row.unread)
        return std::string(unreadRange);
    return nothingInRange(row.dayCount, start, today, formatting);
}

std::string AgendaRowText::nothingInRange(std::int64_t dayCount, DayDate start, DayDate today,
                                          const DateRangeFormatting& formatting)
{
    // The start and today matter only for a single day; 7 days read "for the next 7 days" whatever
    // the start.
    if (dayCount != 1)
        return "Nothing scheduled for the next " + std::to_string(dayCount) + " days";
    const std::int64_t d = today.daysTo(start);
    if (d == 0)
        return "Nothing scheduled today";
    if (d == 1)
        return "Nothing scheduled tomorrow";
    if (d == -1)
        return "Nothing scheduled yesterday";
    return "Nothing scheduled on " + formatting.shortDateString(start, today);
}

std::string AgendaRowText::rowAccessibilityLabel(const AgendaRow& row, DayDate start, DayDate today, Instant now,
                                                 const DateRangeFormatting& formatting)
{
    // The branch is chosen at compile time. The last one takes whatever is left and expects a
    // NothingInRange, so a kind added to AgendaRow needs its own branch before it.
    return std::visit(
        [&](const auto& kind) -> std::string {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, AgendaRow::OverdueHeading>) {
                return "Overdue reminders, " + std::to_string(kind.count) + ", " +
                       (kind.isExpanded ? "expanded" : "collapsed");
            } else if constexpr (std::is_same_v<K, AgendaRow::DayHeading>) {
                return dayHeadingAccessibilityLabel(kind.day, today, formatting);
            } else if constexpr (std::is_same_v<K, AgendaRow::Item>) {
                return accessibilityLabel(kind.item, kind.isOverdue, kind.hasEnded, formatting);
            } else if constexpr (std::is_same_v<K, AgendaRow::NowLine>) {
                return "Now, " + formatting.timeString(now, false);
            } else if constexpr (std::is_same_v<K, AgendaRow::EmptyDay>) {
                return emptyDay(kind);
            } else {
                return nothing(kind, start, today, formatting);
            }
        },
        row.kind());
}

} // namespace vantrel
