/*
 * Runs the plain-text event report end to end and checks it line by line. The dump() helper seeds
 * an in-memory store with a small fixed world, builds a service over it, asks the service for its
 * report and hands the text back, which the tests cut up with split(). The zone test builds a
 * world of its own for each time zone, while the session-bus and terminalSafe tests call
 * EventDumpReport directly with no service. Service work is queued, so a report exists once the
 * service queue has been run until idle, and not before.
 */
#include "EventService/Service/EventDumpReport.h"

#include "EventService/Service/EventService.h"
#include "support/EventRecords.h"
#include "support/InMemoryEventService.h"
#include "support/ReminderDueDates.h"
#include "support/UtcTime.h"

#include <gtest/gtest.h>

#include <random>

using namespace vantrel;
using AccessState = EventSnapshot::AccessState;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::at;
using testsupport::dueOn;
using testsupport::event;
using testsupport::utc;
using testsupport::withTime;

// Keeps empty pieces: "a\n" gives {"a", ""} and an empty text gives one empty string. A comparison
// with the full expected list therefore also fails when the report gains a blank line or a
// trailing newline.
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// The day is one in March 2026. Without an hour the due date has no time of day; with one the
// minute is fixed at 30, so reminder("Call Ana", 10, 17) is due on 10 March at 17:30.
ReminderRecord reminder(std::string title, int d, std::optional<int> hour)
{
    ReminderRecord r;
    r.title = std::move(title);
    r.calendarIdentifier = "list";
    r.dueDate = hour ? withTime(dueOn(2026, 3, d), *hour, 30) : dueOn(2026, 3, d);
    return r;
}

// Today is Tuesday 2026-03-10, 08:00 UTC.
std::string dump(std::int64_t days, const char* locale, AccessState events = AccessState::fullAccess,
                 AccessState reminders = AccessState::fullAccess)
{
    // Home and work are the selected calendars, so holidays stays unselected and shows how a
    // hidden calendar and its events are treated. It also has an empty account name, which the
    // report prints as "(no account)". Reminders are switched on here because they are off by
    // default, and the overdue part would otherwise have nothing to list.
    testsupport::InMemoryEventService world(
        at(2026, 3, 10, 8),
        {utc(),
         {
             CalendarInfo{"work", "Work", RGBAColor::make(1, 0, 0), "Local", CalendarInfo::SourceKind::local, true,
                          false},
             CalendarInfo{"home", "Home", *RGBAColor::fromHex("#336699"), "Local", CalendarInfo::SourceKind::local,
                          true, false},
             CalendarInfo{"holidays", "Holidays", RGBAColor::make(0, 0.5, 0), "", CalendarInfo::SourceKind::subscribed,
                          false, false},
             CalendarInfo{"list", "Errands", RGBAColor::make(1, 1, 0), "Local", CalendarInfo::SourceKind::local, true,
                          true},
         },
         events,
         reminders},
        nlohmann::json{{"calendars.selected", {"home", "work"}}, {"calendars.showReminders", true}});
    InMemoryEventStore* store = world.store.get();
    auto standup = event("Standup", at(2026, 3, 10, 9), at(2026, 3, 10, 10), "work");
    standup.location = "https://zoom.us/j/123456789";
    store->seedEvent(standup);
    // The escape character and the newline in the title, and the tab in the location below, must
    // each come out as U+FFFD. A newline that got through would split the event over two report
    // lines and shift the lines after it.
    auto review = event("Design\x1b[31m review\n", at(2026, 3, 10, 14), at(2026, 3, 10, 15), "home");
    review.location = "Room\t4";
    review.notes = "Join at https://meet.google.com/abc-defg-hij";
    // An attendee who is the current user and still pending is what puts "needs reply" in the
    // brackets after the title.
    EventRecord::Attendee me;
    me.isCurrentUser = true;
    me.status = DayItem::ParticipationStatus::pending;
    review.attendees.push_back(me);
    store->seedEvent(review);
    // Crosses midnight, so it is listed twice: as "22:00 onwards" on the 10th and as "until 06:00"
    // on the 11th.
    store->seedEvent(event("Night shift", at(2026, 3, 10, 22), at(2026, 3, 11, 6), "work"));
    // The end of an all-day event is exclusive: from midnight on the 11th to midnight on the 12th
    // is one day, so the 12th must still read "(nothing)".
    auto offsite = event("Offsite", at(2026, 3, 11), at(2026, 3, 12), "home");
    offsite.isAllDay = true;
    store->seedEvent(offsite);
    // Falls inside the listed days but in a calendar that is not selected, so no line of the
    // expected listing names it.
    store->seedEvent(event("Hidden holiday", at(2026, 3, 10, 12), at(2026, 3, 10, 13), "holidays"));
    // Due two days before today, which puts it under "overdue" above the first day, while the next
    // reminder is due today and is sorted among the events by its time.
    store->seedReminder(reminder("Pay rent", 8, std::nullopt));
    store->seedReminder(reminder("Call Ana", 10, 17));

    // Completions are sent to the service queue as well, so running that one queue both builds the
    // report and calls the callback that stores it. With another executor here the report would
    // still be empty on return.
    EventService& service =
        world.makeService(world.configuration([] { return utc(); }, nullptr, world.serviceQueue.get()));
    std::string report;
    service.dump(days, locale, [&](std::string text) { report = std::move(text); });
    world.serviceQueue->runUntilIdle();
    EXPECT_TRUE(store->accessRequests().empty()); // never asks
    return report;
}

// Three days from today means 10 to 12 March. A day without events still gets its header and a
// "(nothing)" line, and calendars are grouped by account, with Home ahead of Work although Work
// was seeded first.
TEST(EventDumpReportTest, TwentyFourHourLocale)
{
    // The holiday colour's green of 0.5 becomes 80 in hex, since 0.5 * 255 = 127.5 is rounded up
    // to 128. The literal with the room is broken before the 4 because a hex escape takes in all
    // the hex digits that follow it, so the 4 would otherwise become part of the last byte.
    const std::vector<std::string> expected = {
        "events: fullAccess",
        "reminders: fullAccess",
        "calendars: 3 event, 1 reminder lists; 2 selected",
        "  Local calendars:",
        "    Home #336699 [selected]",
        "    Work #FF0000 [selected]",
        "  (no account) calendars:",
        "    Holidays #008000 [hidden, read-only]",
        "  Local reminder lists:",
        "    Errands #FFFF00 [selected]",
        "overdue (1):",
        "  Sun, 8 Mar  Pay rent  (Errands)",
        "2026-03-10 Tue, 10 Mar  today",
        "  09:00 to 10:00   Standup  (Work)  [Zoom https://zoom.us/j/123456789]",
        "  14:00 to 15:00   Design\xEF\xBF\xBD[31m review\xEF\xBF\xBD  (Home)  [needs reply; Google Meet "
        "https://meet.google.com/abc-defg-hij; Room\xEF\xBF\xBD"
        "4]",
        "  17:30            Call Ana  (Errands)  [open]",
        "  22:00 onwards    Night shift  (Work)",
        "2026-03-11 Wed, 11 Mar",
        "  all-day          Offsite  (Home)",
        "  until 06:00      Night shift  (Work)",
        "2026-03-12 Thu, 12 Mar",
        "  (nothing)",
    };
    EXPECT_EQ(split(dump(3, "en_GB")), expected);
}

// Locale en_US puts U+202F, a narrow no-break space, between the time and AM or PM. It takes three
// bytes in UTF-8, so the width of 16 must be counted in characters: "10:00 PM onwards" is exactly
// 16 characters and comes through uncut, though it is 18 bytes long.
TEST(EventDumpReportTest, TwelveHourLocaleCutsTimesToSixteenCharacters)
{
    const auto lines = split(dump(1, "en_US"));
    // Guards the fixed indexes below. Ten lines of access and calendars come first (0 to 9), then
    // the overdue heading (10), the overdue reminder (11), the header of the day (12) and its
    // first event (13).
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[11], "  Sun, Mar 8  Pay rent  (Errands)");
    EXPECT_EQ(lines[12], "2026-03-10 Tue, Mar 10  today");
    // "9:00 AM to 10:00 AM" is 19 characters: the first 16 are kept.
    EXPECT_EQ(lines[13], "  9:00\u202f"
                         "AM to 10:00 Standup  (Work)  [Zoom https://zoom.us/j/123456789]");
    EXPECT_EQ(lines.back(), "  10:00\u202fPM onwards Night shift  (Work)");
}

// Without full access to events the report stops after the two access lines and a closing line,
// even though reminders could be read.
TEST(EventDumpReportTest, WithoutEventAccessOnlyThreeLines)
{
    // The undecided state belongs in this list because dump() also expects that no access request
    // was made: printing a report must not bring up a question to the user.
    for (const auto state :
         {AccessState::denied, AccessState::writeOnly, AccessState::restricted, AccessState::notDetermined}) {
        const auto lines = split(dump(7, "en_GB", state, AccessState::fullAccess));
        ASSERT_EQ(lines.size(), 3u);
        // Denied is the calendar store's answer while the calendar service
        // cannot be reached: the line says so in the windows' words.
        EXPECT_EQ(lines[0], state == AccessState::denied ? std::string("events: calendar service not available")
                                                         : "events: " + std::string(EventSnapshot::rawValue(state)));
        EXPECT_EQ(lines[1], "reminders: fullAccess");
        EXPECT_EQ(lines[2], EventDumpReport::noAccessLine);
    }
}

// Without a session bus the calendar service is out of reach for that
// reason: the last line names it instead of the service.
TEST(EventDumpReportTest, WithoutASessionBusTheLastLineSaysSo)
{
    const std::string denied = EventDumpReport::noAccess({AccessState::denied, AccessState::denied});
    // The two access lines stay as they were and the closing line alone is exchanged for the one
    // about the session bus.
    EXPECT_EQ(EventDumpReport::withoutSessionBus(denied),
              "events: calendar service not available\nreminders: calendar service not available\n(the calendar "
              "service is not available; this session has no D-Bus session bus, so start Vantrel in a session with "
              "one)");
    // A report with access is left as it is, also one that quotes the line
    // in a title (indented).
    const std::string quoted = "events: fullAccess\n  " + std::string(EventDumpReport::noAccessLine);
    EXPECT_EQ(EventDumpReport::withoutSessionBus(quoted), quoted);
    // Both closing lines count as a no-access line, so the check gives the same answer before and
    // after withoutSessionBus() has run.
    for (const std::string_view line : {EventDumpReport::noAccessLine, EventDumpReport::noSessionBusLine})
        EXPECT_TRUE(EventDumpReport::isNoAccessLine(line)) << line;
    EXPECT_FALSE(EventDumpReport::isNoAccessLine("  (nothing)"));
}

// A day count below 1 is raised to 1, so -5 gives today alone, and a count that would run past the
// last supported day stops there.
TEST(EventDumpReportTest, DayCountsAndTheLastDayClamp)
{
    // Counts the lines that start with "2026-": rfind with position 0 can match at the very start
    // and nowhere else, so an indented item never counts. It works for reports that stay within
    // 2026, which is why the huge count below is checked in another way.
    auto countHeaders = [](const std::string& report) {
        int headers = 0;
        for (const auto& line : split(report)) {
            headers += line.rfind("2026-", 0) == 0 ? 1 : 0;
        }
        return headers;
    };
    EXPECT_EQ(countHeaders(dump(1, "en_GB")), 1);
    EXPECT_EQ(countHeaders(dump(-5, "en_GB")), 1);
    EXPECT_EQ(countHeaders(dump(7, "en_GB")), 7);
    // Adding this count to today would overflow, so it has to be limited before the last day is
    // worked out. The listing must reach 31 December 3333 and end with that empty day.
    const std::string report = dump(std::numeric_limits<std::int64_t>::max(), "en_GB");
    EXPECT_EQ(split(report).back(), "  (nothing)");
    EXPECT_NE(report.find("3333-12-31 "), std::string::npos);
}

// Zones whose rules changed after ICU's own copy of the database was made:
// the listing's times are those of the system's rules.
TEST(EventDumpReportTest, TimesFollowTheSystemsZoneRules)
{
    // Each event starts at 13:00 local time under the expected rules: 14:00 UTC less 1 hour in
    // Nuuk, 08:00 UTC plus 5 hours in Almaty, 19:00 UTC less 6 hours in Mexico City. An offset
    // from other rules would move the printed hour.
    const struct {
        const char* zone;
        Instant now, start; // UTC
        const char* header;
    } cases[] = {
        {"America/Nuuk", at(2025, 7, 2, 8), at(2025, 7, 2, 14), "2025-07-02 Wed, 2 Jul  today"},
        {"Asia/Almaty", at(2025, 6, 2, 2), at(2025, 6, 2, 8), "2025-06-02 Mon, 2 Jun  today"},
        {"America/Mexico_City", at(2025, 7, 2, 12), at(2025, 7, 2, 19), "2025-07-02 Wed, 2 Jul  today"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const PlatformCalendar calendar("en_GB", PlatformTimeZone::named(c.zone).value());
        testsupport::InMemoryEventService world(c.now,
                                                {calendar,
                                                 {CalendarInfo{"work", "Work", RGBAColor::make(1, 0, 0), "Local",
                                                               CalendarInfo::SourceKind::local, true, false}},
                                                 AccessState::fullAccess,
                                                 AccessState::fullAccess},
                                                nlohmann::json{{"calendars.selected", {"work"}}});
        world.store->seedEvent(event("Lunch", c.start, addingSeconds(c.start, std::int64_t{3600}), "work"));
        EventService& service =
            world.makeService(world.configuration([calendar] { return calendar; }, nullptr, world.serviceQueue.get()));
        std::string report;
        service.dump(1, "en_GB", [&](std::string text) { report = std::move(text); });
        world.serviceQueue->runUntilIdle();
        const auto lines = split(report);
        ASSERT_GE(lines.size(), 2u) << report;
        // One day with one event leaves the day header as the last line but one and the event as
        // the last. Counting from the end keeps the check free of how many access and calendar
        // lines come before.
        EXPECT_EQ(lines[lines.size() - 2], c.header) << report;
        EXPECT_EQ(lines.back(), "  13:00 to 14:00   Lunch  (Work)") << report;
    }
}

TEST(EventDumpReportTest, TerminalSafeReplacesControlsAndBrokenBytes)
{
    // Valid multi-byte characters pass unchanged, among them U+202F, which the report itself
    // prints in 12-hour times.
    EXPECT_EQ(EventDumpReport::terminalSafe("plain caf\xC3\xA9 \xE2\x80\xAF ok"), "plain caf\xC3\xA9 \xE2\x80\xAF ok");
    // ESC, DEL and U+009B each give one U+FFFD, the last one although it takes two bytes. The
    // literals are split because b, c and d are hex digits and would be read as part of the escape
    // before them.
    EXPECT_EQ(EventDumpReport::terminalSafe("a\x1b"
                                            "b\x7f"
                                            "c\xC2\x9B"
                                            "d"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c\xEF\xBF\xBD"
              "d");
    // FF can never occur in UTF-8 and C3 lacks the byte that must follow it, so each of the two is
    // replaced on its own.
    EXPECT_EQ(EventDumpReport::terminalSafe("\xFF\xC3"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow, so they
    // count as three broken bytes and not as one character.
    EXPECT_EQ(EventDumpReport::terminalSafe("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // Seeded random bytes: the result never holds a control character.
    std::mt19937 random(1234);
    // Lengths run from 0 to 39 bytes, so the empty text is tried too. The seed is fixed, so a
    // round number printed by a failure leads to the same input on the next run.
    for (int round = 0; round < 2000; ++round) {
        std::string input(random() % 40, '\0');
        for (auto& c : input) {
            c = static_cast<char>(random() % 256);
        }
        const std::string out = EventDumpReport::terminalSafe(input);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto byte = static_cast<unsigned char>(out[i]);
            ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << round;
            // C2 followed by a byte below A0 is U+0080 to U+009F, the second range of control
            // characters. The pair has to be looked at together, since C2 also starts harmless
            // characters such as U+00A0.
            ASSERT_FALSE(byte == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0) << round;
        }
    }
}

// A title's directional controls would reorder the report's line in a
// terminal that applies them: they are neutralised as in the panel, and
// right-to-left text is isolated.
TEST(EventDumpReportTest, TerminalSafeNeutralisesDirectionalControls)
{
    // The override character is replaced and the Latin text around it gets no isolating marks,
    // because nothing in it is written from right to left.
    const std::string reversed = EventDumpReport::terminalSafe("Invoice \u202Egnp.exe");
    EXPECT_EQ(reversed, "Invoice \uFFFDgnp.exe");
    EXPECT_EQ(EventDumpReport::terminalSafe("a\u2066b\u2069c\u202Ad"), "a\uFFFDb\uFFFDc\uFFFDd");
    // Hebrew between the report's own words reads in its own direction.
    EXPECT_EQ(EventDumpReport::terminalSafe("\u05E9\u05DC\u05D5\u05DD 1"),
              "\u200E\u2068\u05E9\u05DC\u05D5\u05DD 1\u2069");
    // Controls and bidi at once: nothing raw remains.
    EXPECT_EQ(EventDumpReport::terminalSafe("\u05D0\x1b\u202E"), "\u200E\u2068\u05D0\uFFFD\uFFFD\u2069");
}

} // namespace VANTREL_TEST_FILE
} // namespace
