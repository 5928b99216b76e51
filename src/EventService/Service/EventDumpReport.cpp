/*
 * Builds a plain-text report of access, calendars, overdue items and each day's items as a vector
 * of lines joined at the end. Without full event access it stops after three lines. Other
 * functions read a finished report back line by line, to see whether a calendar was unread or to
 * swap the no-access line, so the exact wording and the start of those lines matter. Titles,
 * locations and link texts pass through terminalSafe() before they enter a line.
 */
#include "EventService/Service/EventDumpReport.h"

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Support/UntrustedText.h"
#include "CalendarCore/Time/DateRangeFormatting.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel {

namespace {

std::string join(const std::vector<std::string>& lines)
{
    // The break goes before each line but the first, so the text ends without one and an empty
    // vector gives an empty string.
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

// Exactly `width` characters (code points): cut after the width-th, or padded
// with spaces.
std::string fitted(const std::string& text, std::size_t width)
{
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The first byte of a UTF-8 character tells its length: below 0x80 one byte, below 0xE0
        // two, below 0xF0 three, otherwise four. The text must therefore be valid UTF-8.
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (count == width) {
            break;
        }
        out.append(text, i, length);
        i += length;
        ++count;
    }
    // The loop stops at width, so count cannot exceed it and the subtraction cannot wrap.
    // "all-day" has 7 characters and gets 9 spaces at width 16.
    out.append(width - count, ' ');
    return out;
}

// Formats clock times in the short style of a locale and in the calendar's time zone. One instance
// serves a whole report.
class TimeFormatter {
public:
    TimeFormatter(std::string_view localeId, const PlatformCalendar& calendar)
    {
        format_.reset(
            icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, PlatformCalendar::gregorianLocale(localeId)));
        // ICU can return null here; text() then gives an empty string instead of failing.
        if (format_) {
            format_->setTimeZone(calendar.timeZone().icuZone());
        }
    }

    std::string text(Instant at) const
    {
        if (!format_) {
            return std::string();
        }
        icu::UnicodeString formatted;
        format_->format(toUDate(at), formatted);
        std::string out;
        formatted.toUTF8String(out);
        return out;
    }

private:
    std::unique_ptr<icu::DateFormat> format_;
};

void appendTag(std::vector<std::string>& tags, std::string tag)
{
    tags.push_back(std::move(tag));
}

} // namespace

std::string EventDumpReport::terminalSafe(std::string_view text)
{
    return neutralisedText(text);
}

bool EventDumpReport::isIncomplete(std::string_view report)
{
    constexpr std::string_view start = "(calendar \"";
    for (std::size_t from = 0; from <= report.size();) {
        // Without a further line break, find() gives npos, which min() turns into the end of the
        // report. The next start is then one past the size, which ends the loop.
        const std::size_t end = std::min(report.find('\n', from), report.size());
        const std::string_view line = report.substr(from, end - from);
        // The length test comes first, so the prefix and the ending cannot overlap in a short line
        // and the second substr() cannot start before the line does. Calendar and item lines are
        // indented, so a title inside them cannot pass for this line.
        if (line.size() >= start.size() + unreadLineEnd.size() && line.substr(0, start.size()) == start &&
            line.substr(line.size() - unreadLineEnd.size()) == unreadLineEnd) {
            return true;
        }
        from = end + 1;
    }
    return false;
}

std::string EventDumpReport::statusText(EventSnapshot::AccessState state)
{
    // Only denied is reworded; other states keep their raw name.
    return std::string(state == EventSnapshot::AccessState::denied ? unavailableStatus
                                                                   : EventSnapshot::rawValue(state));
}

std::string EventDumpReport::noAccess(const EventSnapshot::Authorization& authorization)
{
    return join({"events: " + statusText(authorization.events), "reminders: " + statusText(authorization.reminders),
                 std::string(noAccessLine)});
}

std::string EventDumpReport::withoutSessionBus(std::string report)
{
    for (std::size_t start = 0; start <= report.size();) {
        const std::size_t end = std::min(report.find('\n', start), report.size());
        // Compares the whole line, so a longer line that merely contains the words is left alone.
        if (std::string_view(report).substr(start, end - start) == noAccessLine) {
            // The new text can differ in length, which makes end out of date; the loop is left
            // right after.
            report.replace(start, end - start, noSessionBusLine);
            break;
        }
        start = end + 1;
    }
    return report;
}

bool EventDumpReport::isNoAccessLine(std::string_view line)
{
    // Accepts both forms, since the report may already have gone through withoutSessionBus().
    return line == noAccessLine || line == noSessionBusLine;
}

std::string EventDumpReport::make(const EventSnapshot::Authorization& authorization, const EventSnapshot& snapshot,
                                  DayDate today, DayDate lastDay, const PlatformCalendar& calendar,
                                  std::string_view localeId, const std::set<std::string>& unreadCalendarIDs)
{
    // Any state but full access ends here, whatever the snapshot holds. Access to reminders alone
    // is not enough.
    if (authorization.events != EventSnapshot::AccessState::fullAccess) {
        return noAccess(authorization);
    }
    std::vector<std::string> lines;
    lines.push_back("events: " + statusText(authorization.events));
    lines.push_back("reminders: " + statusText(authorization.reminders));

    const auto& calendars = snapshot.calendars();
    lines.push_back("calendars: " + std::to_string(CalendarInfo::eventCalendars(calendars).size()) + " event, " +
                    std::to_string(CalendarInfo::reminderLists(calendars).size()) + " reminder lists; " +
                    std::to_string(snapshot.selectedCalendarIDs().size()) + " selected");
    for (const auto& group : CalendarInfo::groups(calendars)) {
        lines.push_back("  " +
                        (group.sourceTitle.empty() ? std::string("(no account)") : terminalSafe(group.sourceTitle)) +
                        (group.isReminderList ? " reminder lists:" : " calendars:"));
        for (const auto& info : group.calendars) {
            // Reminder lists and event calendars have separate selections, so each id is looked up
            // in the set of its own kind.
            const auto& selected =
                info.isReminderList ? snapshot.selectedReminderListIDs() : snapshot.selectedCalendarIDs();
            std::string tags = selected.count(info.id) > 0 ? "selected" : "hidden";
            if (!info.allowsModifications) {
                tags += ", read-only";
            }
            if (!info.isReminderList && unreadCalendarIDs.count(info.id) > 0) {
                tags += ", ";
                tags += unreadTag;
            }
            lines.push_back("    " + terminalSafe(info.title) + " " + info.color.hex() + " [" + tags + "]");
        }
    }
    // A second pass puts these lines after all the groups and without indentation, the form
    // isIncomplete() looks for.
    for (const auto& info : CalendarInfo::eventCalendars(calendars)) {
        if (unreadCalendarIDs.count(info.id) > 0) {
            // The ending brings its own closing quote: the title Work gives (calendar "Work" could
            // not be read, and so on.
            lines.push_back("(calendar \"" + terminalSafe(info.title) + std::string(unreadLineEnd));
        }
    }

    const DateRangeFormatting formatting(localeId, calendar.timeZone(), calendar);
    const TimeFormatter time(localeId, calendar);
    const auto dayText = [&](Instant at) { return formatting.format(at, "EEEdMMM"); };

    if (!snapshot.overdue().empty()) {
        lines.push_back("overdue (" + std::to_string(snapshot.overdue().size()) + "):");
        for (const DayItem& item : snapshot.overdue()) {
            lines.push_back("  " + dayText(item.start) + "  " + terminalSafe(item.title) + "  (" +
                            terminalSafe(item.calendarTitle) + ")");
        }
    }

    // The end is tested at the bottom, so today is printed even when lastDay is earlier.
    for (DayDate day = today;; day = day.addingDays(1)) {
        // Noon lies well inside the day, so the day text does not slip to a neighbouring date.
        std::string header = day.description() + " " + dayText(day.noon(calendar));
        if (day == today) {
            header += "  today";
        }
        lines.push_back(std::move(header));
        const auto& items = snapshot.items(day);
        if (items.empty()) {
            lines.push_back("  (nothing)");
        }
        for (const DayItem& item : items) {
            std::string timeText;
            std::vector<std::string> tags;
            if (item.isReminder) {
                timeText = item.isAllDay ? std::string("reminder") : time.text(item.start);
                // Completed is tested first, so a completed future occurrence is tagged as
                // completed.
                appendTag(tags, item.isCompleted          ? "completed"
                                : item.isFutureOccurrence ? "future occurrence"
                                                          : "open");
            } else if (item.isAllDay || item.spansDay) {
                // The order of these cases matters. An event from Monday 22:00 to Wednesday 09:00
                // reads "22:00 onwards" on Monday, "all-day" on Tuesday if marked as spanning that
                // day, and "until 09:00" on Wednesday.
                timeText = "all-day";
            } else if (item.startsToday && item.endsToday) {
                timeText = time.text(item.start) + " to " + time.text(item.end);
            } else if (item.startsToday) {
                timeText = time.text(item.start) + " onwards";
            } else {
                timeText = "until " + time.text(item.end);
            }
            switch (item.participationStatus) {
            case DayItem::ParticipationStatus::pending:
                appendTag(tags, "needs reply");
                break;
            case DayItem::ParticipationStatus::tentative:
                appendTag(tags, "tentative");
                break;
            case DayItem::ParticipationStatus::declined:
                appendTag(tags, "declined");
                break;
            // Any other status goes without a tag.
            default:
                break;
            }
            if (item.meetingLink) {
                appendTag(tags,
                          terminalSafe(item.meetingLink->providerName) + " " + terminalSafe(item.meetingLink->url));
            }
            // A location that the meeting link was found in is left out, as the link tag already
            // covers it.
            if (item.location && !item.location->empty() &&
                !(item.meetingLink && item.meetingLink->source == MeetingLink::Source::location)) {
                appendTag(tags, terminalSafe(*item.location));
            }
            // The time column is 16 characters wide, so the titles line up: "10:00 to 11:30" has
            // 14 and gets two spaces. Only this fixed text is fitted; titles keep their full
            // length.
            std::string line = "  " + fitted(timeText, 16) + " " + terminalSafe(item.title) + "  (" +
                               terminalSafe(item.calendarTitle) + ")";
            // Tags share one pair of brackets, as in [tentative; Room 4], and an item without tags
            // gets no brackets.
            if (!tags.empty()) {
                line += "  [";
                for (std::size_t i = 0; i < tags.size(); ++i) {
                    if (i > 0) {
                        line += "; ";
                    }
                    line += tags[i];
                }
                line += "]";
            }
            lines.push_back(std::move(line));
        }
        // The test for the largest date stops the loop before addingDays() would have to step past
        // it.
        if (day >= lastDay || day == DayDate::maximum) {
            break;
        }
    }
    return join(lines);
}

} // namespace vantrel
