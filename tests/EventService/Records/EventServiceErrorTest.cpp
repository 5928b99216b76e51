/*
 * Checks the error type that the calendar service reports failures with. An error is a kind plus a
 * payload; the two together give the message text and decide equality. It is thrown like a
 * standard exception, and a handler can recover the kind and payload from it.
 */
#include "EventService/Records/EventServiceError.h"

#include <gtest/gtest.h>

using vantrel::EventEntity;
using vantrel::EventServiceError;

TEST(EventServiceErrorTest, Descriptions)
{
    struct Case {
        EventServiceError error;
        const char* text;
    };
    // The payload is put into the text as it is, so an empty one leaves a gap, as in \"()\" or a
    // leading space, and for invalidRequest and store it leaves no text at all. For itemNotFound
    // the payload does not appear in the message.
    const Case cases[] = {
        {EventServiceError::accessNotGranted(EventEntity::event), "Calendar access is off."},
        {EventServiceError::accessNotGranted(EventEntity::reminder), "Reminders access is off."},
        {EventServiceError::calendarNotFound("cal-9"), "That calendar no longer exists (cal-9)."},
        {EventServiceError::calendarNotFound(""), "That calendar no longer exists ()."},
        {EventServiceError::calendarReadOnly("Holidays"), "Holidays is read-only."},
        {EventServiceError::calendarReadOnly(""), " is read-only."},
        {EventServiceError::itemNotFound("E1@600"), "That item no longer exists."},
        {EventServiceError::invalidRequest("Give the event a title."), "Give the event a title."},
        {EventServiceError::invalidRequest(""), ""},
        {EventServiceError::store("Disk full"), "Disk full"},
        {EventServiceError::store(""), ""},
        {EventServiceError::notSupported("Moving a reminder"),
         "Moving a reminder is not something the calendar store allows."},
        {EventServiceError::stale(), "That item changed since, so nothing was undone."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.text);
        // what() gives a C string, so the characters have to be compared; a plain equality check
        // would compare two addresses.
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

TEST(EventServiceErrorTest, EqualityIsKindAndPayload)
{
    // These two errors read the same to the user, yet differ because their payloads do.
    EXPECT_NE(EventServiceError::itemNotFound("a"), EventServiceError::itemNotFound("b"));
    EXPECT_EQ(EventServiceError::itemNotFound("a"), EventServiceError::itemNotFound("a"));
    EXPECT_EQ(EventServiceError::stale(), EventServiceError::stale());
    EXPECT_NE(EventServiceError::accessNotGranted(EventEntity::event),
              EventServiceError::accessNotGranted(EventEntity::reminder));
    // Here payload and message are both \"x\", so only the kind can tell the errors apart.
    EXPECT_NE(EventServiceError::invalidRequest("x"), EventServiceError::store("x"));
}

TEST(EventServiceErrorTest, ThrowsAndCatchesAsItself)
{
    try {
        throw EventServiceError::calendarReadOnly("Work");
    } catch (const std::exception& error) {
        // A cast on the pointer yields null when the type does not match, which the next check
        // reports; a cast on the reference would throw instead.
        const auto* serviceError = dynamic_cast<const EventServiceError*>(&error);
        ASSERT_NE(serviceError, nullptr);
        EXPECT_EQ(serviceError->kind(), EventServiceError::Kind::calendarReadOnly);
        EXPECT_EQ(serviceError->payload(), "Work");
    }
}
