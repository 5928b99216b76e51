// What a saved draft may hold, the write request must accept: a zero-length
// event typed in quick entry passes both the draft's checks and the
// request's validation, and an end before the start fails both.

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "EventService/Records/EventWriteRequest.h"
#include "EventService/Service/EventServiceError.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

EventWriteRequest requestFrom(const EventDraft& draft)
{
    EventWriteRequest request;
    request.title = draft.title;
    request.calendarIdentifier = draft.calendarIdentifier.value_or("cal");
    request.start = draft.start;
    request.end = draft.end;
    request.isAllDay = draft.isAllDay;
    request.timeZoneIdentifier = draft.timeZoneIdentifier;
    request.recurrence = draft.recurrence;
    request.alertOffset = draft.alertOffset;
    request.location = draft.location;
    request.url = draft.url;
    request.notes = draft.notes;
    return request;
}

TEST(DraftWriteAgreementTest, ZeroLengthEventsPassBothChecks)
{
    const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian");
    const QuickEntryParser parser(calendar, {3600, 300, std::nullopt});
    const auto parsed = parser.parse("Sleep 11pm for 0h", *calendar.instant(2024, 3, 20, 10, 20));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->start, parsed->end);

    const EventDraft::Defaults defaults(60, -600.0, 32400.0);
    const EventDraft draft = EventDraft::fromParsed(*parsed, std::nullopt, calendar, defaults).normalised(calendar);
    EXPECT_TRUE(draft.isValid(calendar));
    EXPECT_NO_THROW(requestFrom(draft).validate());
}

TEST(DraftWriteAgreementTest, AnEndBeforeTheStartFailsBothChecks)
{
    const PlatformCalendar calendar = PlatformCalendar::gregorian();
    EventDraft draft;
    draft.title = "Backwards";
    draft.start = instantFromWholeSeconds(1'700'003'600);
    draft.end = instantFromWholeSeconds(1'700'000'000);
    EXPECT_EQ(draft.issues(calendar), std::vector<EventDraft::Issue>{EventDraft::Issue::endBeforeStart});
    try {
        requestFrom(draft.normalised(calendar)).validate();
        FAIL() << "validation passed";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.errorDescription(), "The event ends before it starts.");
    }
}

} // namespace
