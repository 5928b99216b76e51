/*
 * Builds fixed day items at set distances in seconds from one base instant, so that the next-event
 * display can run without real calendar data.
 */
#include "Vantrel/MenuBar/NextEventSource.h"

#include "CalendarCore/Time/DayDate.h"

namespace vantrel {

SampleNextEvents::SampleNextEvents(Instant standup, PlatformCalendar calendar)
    : standup_(standup), calendar_(std::move(calendar))
{}

std::vector<DayItem> SampleNextEvents::items() const
{
    const MeetingLink link{"https://zoom.us/j/123456789", "zoom", "Zoom", std::nullopt, MeetingLink::Source::location};
    // Offset and length are seconds: 9000 and 3600 give a start 2 h 30 min after the stand-up and
    // an end one hour later.
    const auto make = [&](const std::string& title, std::int64_t offset, std::int64_t length, bool hasLink) {
        DayItem item;
        item.sourceIdentifier = "sample-" + title;
        item.title = title;
        item.calendarIdentifier = "sample";
        item.calendarTitle = "Work";
        item.calendarColor = RGBAColor::neutral;
        item.start = addingSeconds(standup_, offset);
        item.end = addingSeconds(item.start, length);
        // The day follows each item's own start: with a stand-up at 23:30, the review 50 min later
        // gets the next day's date.
        item.day = DayDate::containing(item.start, calendar_);
        item.startsToday = true;
        item.endsToday = true;
        if (hasLink)
            item.meetingLink = link;
        return item;
    };
    return {make("Standup", 0, 1800, true),
            make("Design review with the whole platform team and guests", 3000, 3600, false),
            make("Planning", 9000, 3600, true)};
}

} // namespace vantrel
