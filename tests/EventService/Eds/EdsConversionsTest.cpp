// The iCalendar conversions of the EDS store, without EDS: identifiers,
// rules, attendees, colours, and reading back what was written.
#include "EventService/Eds/EdsConversions.h"

#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/SystemZoneDatabase.h"
#include "support/CLibraryLocale.h"
#include "support/ReminderDueDates.h"
#include "support/TestDates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace vantrel;
using namespace vantrel::eds;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::day;
using testsupport::dueOn;
using testsupport::withCalendarAndZone;

// Dereferences the named zone without a check, so the platform must know Europe/Berlin. Expected
// UTC values in these tests rest on its offsets: one hour ahead in winter, two in summer, so 09:30
// on 5 January is 08:30 UTC.
PlatformCalendar berlin()
{
    return PlatformCalendar("en_US", *PlatformTimeZone::named("Europe/Berlin"));
}

// Owns the parsed tree and frees it at the end of the scope. Tests hand out `component` as a
// borrowed pointer, so neither the conversions nor the tests may free it or keep it longer than
// the Parsed object.
struct Parsed {
    icalcomponent* component;
    explicit Parsed(const std::string& text) : component(icalparser_parse_string(text.c_str())) {}
    ~Parsed() { icalcomponent_free(component); }
    // Serialises the tree as it stands now, so a text taken before a later applyEvent is out of
    // date and must be fetched again.
    std::string text() const
    {
        // The `_r` variant returns a buffer that belongs to the caller, which is why it is copied
        // into a std::string and then released with free.
        char* raw = icalcomponent_as_ical_string_r(component);
        std::string result = raw;
        free(raw);
        // iCalendar folds long lines by inserting CRLF and a space. Removing those three bytes
        // rejoins them, so a search for a whole property cannot fail at a fold. Real line ends
        // stay, and searches ending in "\r\n" rely on that to prove that nothing follows the
        // value.
        for (std::size_t at = result.find("\r\n "); at != std::string::npos; at = result.find("\r\n "))
            result.erase(at, 3);
        return result;
    }
};

// The reading context used by default: calendar "cal", Berlin as the zone for times that name
// none, one address for the current user in lower case, and an empty zone resolver, which leaves
// zone names to the conversions themselves.
ReadContext context()
{
    return ReadContext{"cal", berlin(), {"me@example.com"}, {}};
}

TEST(EdsConversionsTest, IdentifiersNeverHoldARawAtAndSplitBack)
{
    // Both parts are percent-escaped before being joined by a slash, so the one raw slash left is
    // the separator. The percent sign has to be escaped too: a UID that really contains "%40"
    // would otherwise come back as "@".
    const std::string id = itemIdentifier("source/one", "abc@google.com%x");
    EXPECT_EQ(id, "source%2Fone/abc%40google.com%25x");
    EXPECT_EQ(id.find('@'), std::string::npos);
    const auto parts = splitItemIdentifier(id);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->first, "source/one");
    EXPECT_EQ(parts->second, "abc@google.com%x");
    // An identifier is also carried inside an ItemKey together with an instant. Parsing the key's
    // string must return the identifier still escaped, exactly as it went in.
    EXPECT_EQ(ItemKey::parse(ItemKey(id, instantFromWholeSeconds(1000)).string()).identifier, id);

    // A valid identifier has exactly one separator with text on both sides. "a/b/c" is refused
    // because a slash inside a part would have been written as %2F.
    for (const char* bad : {"", "no-separator", "a/b/c", "/uid", "source/"})
        EXPECT_FALSE(splitItemIdentifier(bad)) << bad;
}

TEST(EdsConversionsTest, RandomIdentifierPartsRoundTrip)
{
    // The seed is fixed and the numbers are reduced with % instead of a library distribution, so
    // every platform tries the same strings and a failure can be repeated.
    std::mt19937 random(7);
    // The letters are chosen to collide with the escaping: "%", "2", "F", "4", "0" and "5" can
    // line up as "%2F", "%40" or "%25" in the raw text. The two bytes of the accented letter are
    // drawn separately, so parts may also hold broken UTF-8.
    const std::string alphabet = "ab%@/2F4025 \xc3\xa9-";
    for (int i = 0; i < 2000; ++i) {
        std::string source;
        std::string uid;
        // Lengths run from 1 to 12. Zero is left out because an identifier with an empty part does
        // not split, as the test above shows.
        for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n)
            source += alphabet[random() % alphabet.size()];
        for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n)
            uid += alphabet[random() % alphabet.size()];
        const auto parts = splitItemIdentifier(itemIdentifier(source, uid));
        ASSERT_TRUE(parts) << source << " " << uid;
        EXPECT_EQ(parts->first, source);
        EXPECT_EQ(parts->second, uid);
        // Any text at all splits or not without harm.
        std::string noise;
        // Here the length may be 0 to 19 and the text need not be an identifier. The result is
        // dropped, since either answer is acceptable as long as the call returns.
        for (int n = static_cast<int>(random() % 20); n > 0; --n)
            noise += alphabet[random() % alphabet.size()];
        (void)splitItemIdentifier(noise);
    }
}

TEST(EdsConversionsTest, BackendsAndColours)
{
    using Kind = CalendarInfo::SourceKind;
    // Several backend names share one kind, and an empty or unfamiliar name must give `unknown`
    // instead of failing, so a new kind of backend still yields a usable calendar.
    const std::pair<const char*, Kind> rows[] = {
        {"local", Kind::local},        {"caldav", Kind::calDAV},         {"google", Kind::calDAV},
        {"ews", Kind::exchange},       {"microsoft365", Kind::exchange}, {"webcal", Kind::subscribed},
        {"contacts", Kind::birthdays}, {"weather", Kind::subscribed},    {"", Kind::unknown},
        {"other", Kind::unknown}};
    for (const auto& [name, kind] : rows)
        EXPECT_EQ(sourceKindForBackend(name), kind) << name;
    // Hex digits are read in either case and printed in upper case. In the short form each digit
    // is doubled: "#abc" becomes AA, BB, CC.
    EXPECT_EQ(colorFromSpec("#3366cc")->hex(), "#3366CC");
    EXPECT_EQ(colorFromSpec("#abc")->hex(), "#AABBCC");
    // Colour names are not looked up, and a single character that is no hex digit rejects the
    // whole text instead of giving a partial colour.
    EXPECT_FALSE(colorFromSpec("blue"));
    EXPECT_FALSE(colorFromSpec("#12345g"));
}

TEST(EdsConversionsTest, RulesConvertBothWays)
{
    using Frequency = RecurrenceRule::Frequency;
    const auto calendar = berlin();
    // Interval 0 and count 0 are written as 1.
    const RecurrenceRule odd{.frequency = Frequency::weekly, .interval = 0, .end = RecurrenceRule::End::count(0)};
    // The last argument says whether UNTIL is written as a date, for all-day events, or as a UTC
    // time. The count has to be raised because libical takes a count of 0 to mean that no COUNT is
    // set, which would make the series endless.
    const icalrecurrencetype written = makeRule(odd, calendar, false);
    EXPECT_EQ(written.interval, 1);
    EXPECT_EQ(written.count, 1);

    // Sets many fields at once so that a lost one shows up in the comparison. The number beside a
    // weekday is its position in the month: 0 is every Tuesday, -1 the last Friday, 2 the second
    // Monday.
    const RecurrenceRule rich{.frequency = Frequency::monthly,
                              .interval = 2,
                              .firstWeekday = Weekday::sunday,
                              .daysOfTheWeek = {{Weekday::tuesday, 0}, {Weekday::friday, -1}, {Weekday::monday, 2}},
                              .daysOfTheMonth = {1, -1},
                              .monthsOfTheYear = {3, 6},
                              .setPositions = {-1},
                              .end = RecurrenceRule::End::until(day(2026, 3, 31))};
    // The rule ends on a day, but a timed event needs an instant, so UNTIL is the last second of
    // that day in the calendar's zone. On 31 March 2026 Berlin is already on summer time, so
    // 23:59:59 there is 21:59:59 UTC.
    const icalrecurrencetype timed = makeRule(rich, calendar, false);
    // The cast is there because libical takes a non-const pointer. The returned text belongs to
    // the caller and is freed once compared.
    char* text = icalrecurrencetype_as_string_r(const_cast<icalrecurrencetype*>(&timed));
    EXPECT_STREQ(text, "FREQ=MONTHLY;UNTIL=20260331T215959Z;INTERVAL=2;BYDAY=TU,-1FR,2MO;BYMONTHDAY=1,-1;"
                       "BYMONTH=3,6;BYSETPOS=-1;WKST=SU");
    free(text);
    EXPECT_EQ(readRule(timed, calendar), rich);
    // For an all-day event the same end is written as a plain date. Reading either form must lead
    // back to the same day, so both comparisons use the same `rich`.
    const icalrecurrencetype dated = makeRule(rich, calendar, true);
    EXPECT_TRUE(dated.until.is_date);
    EXPECT_EQ(readRule(dated, calendar), rich);

    icalrecurrencetype foreign;
    // Clearing marks the BY arrays as empty with libical's end marker. Without it the unset arrays
    // would hold leftover stack contents that readRule could take for entries.
    icalrecurrencetype_clear(&foreign);
    foreign.freq = ICAL_DAILY_RECURRENCE;
    foreign.interval = 0;
    foreign.week_start = ICAL_NO_WEEKDAY;
    // Monday, Sunday, and two entries whose weekday is out of range.
    foreign.by_day[0] = 2;
    foreign.by_day[1] = 1;
    // libical packs a BYDAY entry as eight times the position plus the weekday, with Sunday as 1.
    // Here 0 has no position and weekday 0, while 8 is position 1 with weekday 0. Neither names a
    // day, so both must be dropped while the two entries before them are kept.
    foreign.by_day[2] = 0;
    foreign.by_day[3] = 8 + 0;
    // The end marker must follow the last entry, since the array carries no length of its own.
    foreign.by_day[4] = ICAL_RECURRENCE_ARRAY_MAX;
    const RecurrenceRule read = readRule(foreign, calendar);
    EXPECT_EQ(read.frequency, Frequency::daily);
    // Reading keeps the interval of 0 as found; it is makeRule that raises it to 1. A missing week
    // start does get a value here, Monday, which is iCalendar's default.
    EXPECT_EQ(read.interval, 0);
    EXPECT_EQ(read.firstWeekday, Weekday::monday);
    EXPECT_EQ(read.daysOfTheWeek.size(), 2u);
    EXPECT_EQ(read.end, RecurrenceRule::End::never());
}

// Rules the fields cannot hold are read as the nearest rule of whole days
// with the store's text beside it, and only that text is ever written back.
TEST(EdsConversionsTest, RulesTheFieldsCannotHoldAreKeptAsTheStoreHeldThem)
{
    using Period = RecurrenceRule::Unread::Period;
    const auto calendar = berlin();
    // Puts the given lines into an event with a fixed start. Each line must bring its own "\r\n",
    // because END:VEVENT is appended directly. value() throws if the event yields no rule, so a
    // lost rule cannot pass unnoticed.
    const auto read = [&](const char* text) {
        Parsed event(std::string("BEGIN:VEVENT\r\nUID:x\r\nDTSTART;TZID=Europe/Berlin:20260601T090000\r\n") + text +
                     "END:VEVENT\r\n");
        return readEvent(event.component, context()).recurrenceRule.value();
    };
    // `unread` is what must be kept beside the readable rule, and `dailyInterval` is the interval
    // that rule must get. Short periods are turned into whole days and never fall below one: 48
    // hours give 2, 30 seconds give 1. Two RRULE lines also count as unreadable, even though
    // either alone would fit the fields.
    struct Case {
        const char* rrules;
        RecurrenceRule::Unread unread;
        std::int64_t dailyInterval;
    } cases[] = {
        {"RRULE:FREQ=MINUTELY;COUNT=1000000\r\n",
         {.storedTexts = {"FREQ=MINUTELY;COUNT=1000000"}, .period = Period::minute},
         1},
        {"RRULE:FREQ=HOURLY;INTERVAL=48\r\n",
         {.storedTexts = {"FREQ=HOURLY;INTERVAL=48"}, .period = Period::hour, .periodInterval = 48},
         2},
        {"RRULE:FREQ=SECONDLY;INTERVAL=30\r\n",
         {.storedTexts = {"FREQ=SECONDLY;INTERVAL=30"}, .period = Period::second, .periodInterval = 30},
         1},
        {"RRULE:FREQ=DAILY;BYHOUR=9,17\r\n", {.storedTexts = {"FREQ=DAILY;BYHOUR=9,17"}, .hasOtherParts = true}, 1},
        {"RRULE:FREQ=WEEKLY;BYDAY=MO\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=1\r\n",
         {.storedTexts = {"FREQ=WEEKLY;BYDAY=MO", "FREQ=MONTHLY;BYMONTHDAY=1"}},
         1},
        {"RRULE:RSCALE=HEBREW;FREQ=YEARLY;BYMONTH=5L\r\n",
         {.storedTexts = {"RSCALE=HEBREW;FREQ=YEARLY;BYMONTH=5L"}, .hasOtherParts = true},
         1},
    };
    // The substitute rule must itself be valid, since the rest of the program works with it like
    // any other rule.
    for (const auto& c : cases) {
        const RecurrenceRule rule = read(c.rrules);
        EXPECT_EQ(rule.unread, c.unread) << c.rrules;
        EXPECT_EQ(rule.interval, c.dailyInterval) << c.rrules;
        EXPECT_TRUE(rule.isValid()) << c.rrules;
    }
    // A rule that the fields can hold carries no stored text, so it takes the ordinary path when
    // written.
    EXPECT_FALSE(read("RRULE:FREQ=DAILY;COUNT=5\r\n").unread);
    // The count is kept as stored and is not scaled to days, although the substitute rule repeats
    // by days.
    EXPECT_EQ(read("RRULE:FREQ=MINUTELY;COUNT=1000000\r\n").end, RecurrenceRule::End::count(1000000));

    // Switching to all day rewrites no rule: each goes back as it was, its
    // UNTIL a date now, as it must be beside a date start.
    Parsed event("BEGIN:VEVENT\r\nUID:x\r\nDTSTART;TZID=Europe/Berlin:20260601T090000\r\n"
                 "DTEND;TZID=Europe/Berlin:20260601T090100\r\nRRULE:FREQ=MINUTELY;UNTIL=20260605T000000Z\r\n"
                 "RRULE:FREQ=WEEKLY;BYDAY=SA\r\nRRULE:RSCALE=HEBREW;FREQ=YEARLY;UNTIL=20300101T000000Z;BYMONTH=5L\r\n"
                 "END:VEVENT\r\n");
    // applyEvent takes the edited record and the record it was made from. `stored` is that second
    // one, and because `allDay` is copied from it, the recurrence rule is the same in both and its
    // stored texts remain in force.
    const EventRecord stored = readEvent(event.component, context());
    EventRecord allDay = stored;
    allDay.isAllDay = true;
    allDay.start = day(2026, 6, 1).startOfDay(calendar);
    // An all-day record ends at the last second of its last day, here 23:59:59 on 1 June.
    allDay.end = addingSeconds(day(2026, 6, 1).endOfDay(calendar), std::int64_t{-1});
    applyEvent(allDay, stored, event.component, calendar);
    std::string text = event.text();
    // The UNTIL of midnight UTC is 02:00 on 5 June in Berlin, so the date becomes 20260605. The
    // rule without an UNTIL is expected back letter for letter.
    EXPECT_NE(text.find("RRULE:FREQ=MINUTELY;UNTIL=20260605\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RRULE:FREQ=WEEKLY;BYDAY=SA\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RRULE:RSCALE=HEBREW;FREQ=YEARLY;UNTIL=20300101;BYMONTH=5L\r\n"), std::string::npos) << text;
    // The daily rule exists for display. Were it written, the store's minutely series would be
    // replaced by a daily one.
    EXPECT_EQ(text.find("FREQ=DAILY"), std::string::npos) << text;
    // The stored texts now end in dates, so the component is read again and `back` becomes the
    // base for the next edit.
    const EventRecord back = readEvent(event.component, context());
    EventRecord timedAgain = back;
    timedAgain.isAllDay = false;
    timedAgain.timeZone = stored.timeZone;
    timedAgain.start = stored.start;
    timedAgain.end = stored.end;
    applyEvent(timedAgain, back, event.component, calendar);
    text = event.text();
    // A date has no time of day to restore, so UNTIL becomes the last second of 5 June in Berlin,
    // 21:59:59 UTC, and not the midnight it once was. The last day is kept, the exact instant is
    // not.
    EXPECT_NE(text.find("RRULE:FREQ=MINUTELY;UNTIL=20260605T215959Z\r\n"), std::string::npos) << text;

    // Another preset chosen: the store's rules give way to it.
    EventRecord replaced = stored;
    // The new rule has no `unread` part, so nothing ties it to the stored texts and the three old
    // lines must all go.
    replaced.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly};
    applyEvent(replaced, stored, event.component, calendar);
    text = event.text();
    // The line end in the search matters: it tells the new plain weekly rule from the stored one,
    // which continued with BYDAY=SA.
    EXPECT_NE(text.find("RRULE:FREQ=WEEKLY\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("MINUTELY"), std::string::npos) << text;
}

TEST(EdsConversionsTest, AttendeesAndTheCurrentUser)
{
    Parsed event("BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20260105T090000Z\r\n"
                 "ATTENDEE;CN=Me;PARTSTAT=NEEDS-ACTION;ROLE=OPT-PARTICIPANT;CUTYPE=ROOM:MAILTO:Me@Example.com\r\n"
                 "ATTENDEE;PARTSTAT=DECLINED;ROLE=CHAIR:urn:uuid:1234\r\nEND:VEVENT\r\n");
    const EventRecord record = readEvent(event.component, context());
    ASSERT_EQ(record.attendees.size(), 2u);
    EXPECT_EQ(record.attendees[0].email, "Me@Example.com");
    EXPECT_EQ(record.attendees[0].name, "Me");
    EXPECT_TRUE(record.attendees[0].isCurrentUser);
    EXPECT_EQ(record.attendees[0].status, DayItem::ParticipationStatus::pending);
    EXPECT_EQ(record.attendees[0].role, EventRecord::Attendee::Role::optional);
    EXPECT_EQ(record.attendees[0].kind, EventRecord::Attendee::Kind::room);
    // An address that is not a mailto link gives no e-mail, yet the attendee stays in the list
    // with its status.
    EXPECT_FALSE(record.attendees[1].email);
    EXPECT_EQ(record.attendees[1].status, DayItem::ParticipationStatus::declined);
    // The event's status for the user is that of the attendee marked as the current user:
    // NEEDS-ACTION, read as pending, and not the other one's refusal.
    EXPECT_EQ(record.currentUserStatus(), DayItem::ParticipationStatus::pending);
    // A start written with "Z" gives the record the zone UTC. This differs from a floating start,
    // which leaves the zone empty.
    EXPECT_EQ(record.timeZone->identifier(), PlatformTimeZone::utc().identifier());
}

// iCalendar's words are read by ASCII's case rules whatever the locale: in
// Turkish the C library does not lower "MAILTO:" to "mailto:", nor
// "GREGORIAN" to "gregorian".
TEST(EdsConversionsTest, WordsOfAnyCaseReadTheSameInTurkish)
{
    // Set before anything is parsed and kept until the end of the test, so both loops below run
    // under the Turkish rules.
    testsupport::ScopedCLibraryLocale turkish("tr_TR.UTF-8");
    if (!turkish.installed())
        GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
    for (const char* scheme : {"MAILTO", "mailto", "MailTo", "mAILTO"}) {
        Parsed event(std::string("BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20260105T090000Z\r\n"
                                 "ATTENDEE;CN=Ida;PARTSTAT=NEEDS-ACTION:") +
                     scheme + ":IDA@EXAMPLE.COM\r\nATTENDEE;PARTSTAT=ACCEPTED:" + scheme +
                     ":Ivo@Example.com\r\nEND:VEVENT\r\n");
        const EventRecord record = readEvent(event.component, ReadContext{"cal", berlin(), {"ida@example.com"}, {}});
        ASSERT_EQ(record.attendees.size(), 2u) << scheme;
        EXPECT_EQ(record.attendees[0].email, "IDA@EXAMPLE.COM") << scheme;
        EXPECT_TRUE(record.attendees[0].isCurrentUser) << scheme;
        EXPECT_EQ(record.attendees[1].email, "Ivo@Example.com") << scheme;
        EXPECT_FALSE(record.attendees[1].isCurrentUser) << scheme;
        EXPECT_EQ(record.currentUserStatus(), DayItem::ParticipationStatus::pending) << scheme;
    }

    // RSCALE=GREGORIAN names the ordinary calendar, so such a rule fits the fields and needs no
    // stored text. HEBREW does need it, but its frequency and month are still read into the
    // substitute rule.
    struct Case {
        const char* rscale;
        bool otherCalendar;
    } cases[] = {{"GREGORIAN", false}, {"gregorian", false}, {"GregorIan", false}, {"HEBREW", true}};
    for (const auto& c : cases) {
        Parsed event(std::string("BEGIN:VEVENT\r\nUID:x\r\nDTSTART;TZID=Europe/Berlin:20260601T090000\r\n"
                                 "RRULE:RSCALE=") +
                     c.rscale + ";FREQ=YEARLY;BYMONTH=6\r\nEND:VEVENT\r\n");
        const RecurrenceRule rule = readEvent(event.component, context()).recurrenceRule.value();
        EXPECT_EQ(rule.unread.has_value(), c.otherCalendar) << c.rscale;
        EXPECT_EQ(rule.frequency, RecurrenceRule::Frequency::yearly) << c.rscale;
        EXPECT_EQ(rule.monthsOfTheYear, std::vector<std::int64_t>{6}) << c.rscale;
    }
}

TEST(EdsConversionsTest, WrittenEventsReadBackAndKeepTheRest)
{
    const auto calendar = berlin();
    EventRecord record;
    record.identifier = itemIdentifier("cal", "x");
    record.calendarIdentifier = "cal";
    record.title = "Holiday";
    record.isAllDay = true;
    record.start = DayDate::make(2026, 8, 3)->startOfDay(calendar);
    // 7 August is the last day of the holiday, and the record ends on its last second. iCalendar's
    // DTEND is exclusive, so the text must name 8 August.
    record.end = addingSeconds(DayDate::make(2026, 8, 7)->endOfDay(calendar), std::int64_t{-1});
    record.timeZone = PlatformTimeZone::named("America/New_York"); // not written for all-day events
    // Alarm offsets are seconds relative to the start: this one rings a day before.
    record.alarmOffsets = {-86'400};
    record.availability = EventRecord::Availability::free;

    Parsed event(
        "BEGIN:VEVENT\r\nUID:x\r\nX-KEEP:yes\r\nEXDATE;VALUE=DATE:20260101\r\n"
        "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;VALUE=DATE-TIME:20260802T080000Z\r\nEND:VALARM\r\nEND:VEVENT\r\n");
    // With no earlier record there is nothing to compare with, so the record's fields are written
    // out. What the record does not model, such as X-KEEP and the alarm at a fixed time, must
    // survive.
    applyEvent(record, std::nullopt, event.component, calendar);
    const std::string text = event.text();
    EXPECT_NE(text.find("DTSTART;VALUE=DATE:20260803"), std::string::npos) << text;
    EXPECT_NE(text.find("DTEND;VALUE=DATE:20260808"), std::string::npos) << text;
    EXPECT_NE(text.find("X-KEEP:yes"), std::string::npos) << text;
    EXPECT_NE(text.find("TRIGGER;VALUE=DATE-TIME:20260802T080000Z"), std::string::npos) << text;
    EXPECT_NE(text.find("TRANSP:TRANSPARENT"), std::string::npos) << text;

    EventRecord read = readEvent(event.component, context());
    EXPECT_EQ(read.start, record.start);
    EXPECT_EQ(read.end, record.end);
    EXPECT_TRUE(read.isAllDay);
    // Dates belong to no zone, so the New York zone given above is gone after reading.
    EXPECT_FALSE(read.timeZone);
    // The file now holds two alarms, but the one at a fixed time has no offset and must not appear
    // in this list.
    EXPECT_EQ(read.alarmOffsets, record.alarmOffsets);
    EXPECT_EQ(read.availability, EventRecord::Availability::free);

    // Nothing changed: nothing is rewritten.
    const std::string before = event.text();
    // The same record as both new and old means no difference. The whole text is compared, so even
    // a reordered or reformatted property would fail.
    applyEvent(read, read, event.component, calendar);
    EXPECT_EQ(event.text(), before);

    // A rule removed: repetition goes, the rest stays.
    EventRecord repeating = read;
    repeating.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::yearly};
    applyEvent(repeating, read, event.component, calendar);
    EXPECT_NE(event.text().find("RRULE:FREQ=YEARLY"), std::string::npos);
    // The arguments change places: the record without a rule is now the new one. EXDATE goes with
    // the rule, because excluded dates mean nothing without a repetition.
    applyEvent(read, repeating, event.component, calendar);
    EXPECT_EQ(event.text().find("RRULE"), std::string::npos);
    EXPECT_EQ(event.text().find("EXDATE"), std::string::npos);
    EXPECT_NE(event.text().find("X-KEEP:yes"), std::string::npos);
}

TEST(EdsConversionsTest, AllDayEndsAtTheLastSecondOrAtTheNextMidnightNameTheSameLastDay)
{
    const auto calendar = berlin();
    const DayDate first = day(2026, 5, 4);
    const DayDate last = day(2026, 5, 6);
    // Three ways to say that 6 May is the last day: its last second, the midnight that closes it,
    // and its noon. The midnight already belongs to 7 May, so it must be taken as the end of the
    // day before; otherwise DTEND would become 8 May.
    const Instant ends[] = {addingSeconds(last.endOfDay(calendar), std::int64_t{-1}), last.endOfDay(calendar),
                            last.noon(calendar)};
    for (const Instant end : ends) {
        EventRecord record;
        record.title = "Fair";
        record.isAllDay = true;
        record.start = first.startOfDay(calendar);
        record.end = end;
        Parsed event("BEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\n");
        applyEvent(record, std::nullopt, event.component, calendar);
        EXPECT_NE(event.text().find("DTEND;VALUE=DATE:20260507"), std::string::npos) << event.text();
    }
    EventRecord single;
    single.isAllDay = true;
    single.start = first.startOfDay(calendar);
    // Start and end are the same midnight. Counting that midnight as the end of the previous day
    // would put the end before the start, so the event must still cover its first day: DTEND is 5
    // May.
    single.end = single.start;
    Parsed event("BEGIN:VEVENT\r\nUID:b\r\nEND:VEVENT\r\n");
    applyEvent(single, std::nullopt, event.component, calendar);
    EXPECT_NE(event.text().find("DTEND;VALUE=DATE:20260505"), std::string::npos) << event.text();
}

TEST(EdsConversionsTest, TimedEventsWithAndWithoutZones)
{
    const auto calendar = berlin();
    EventRecord record;
    record.title = "Call";
    record.start = *calendar.instant(2026, 1, 5, 9, 30);
    record.end = *calendar.instant(2026, 1, 5, 10, 0);
    // The event's zone differs from the calendar's. 09:30 in Berlin is 08:30 UTC and 03:30 in New
    // York, and it is the New York time that must be written.
    record.timeZone = PlatformTimeZone::named("America/New_York");
    Parsed zoned("BEGIN:VEVENT\r\nUID:z\r\nEND:VEVENT\r\n");
    applyEvent(record, std::nullopt, zoned.component, calendar);
    EXPECT_NE(zoned.text().find("DTSTART;TZID=America/New_York:20260105T033000"), std::string::npos) << zoned.text();
    const EventRecord readZoned = readEvent(zoned.component, context());
    EXPECT_EQ(readZoned.start, record.start);
    EXPECT_EQ(readZoned.timeZone, record.timeZone);

    // Without a zone the time is written as the calendar's wall time, with neither TZID nor "Z".
    // Reading takes it in the context's calendar, so the instant returns only because both sides
    // use Berlin.
    record.timeZone.reset();
    Parsed floating("BEGIN:VEVENT\r\nUID:f\r\nEND:VEVENT\r\n");
    applyEvent(record, std::nullopt, floating.component, calendar);
    EXPECT_NE(floating.text().find("DTSTART:20260105T093000\r\n"), std::string::npos) << floating.text();
    const EventRecord readFloating = readEvent(floating.component, context());
    EXPECT_EQ(readFloating.start, record.start);
    EXPECT_FALSE(readFloating.timeZone);
}

// Another client's event at 13:00 in a zone whose rules changed after ICU's
// own copy of the database was made: it is read at the instant the system's
// rules give, and shown at 13:00 in its zone.
TEST(EdsConversionsTest, EventsInZonesTheSystemKnowsBetterReadAsWritten)
{
    // The expected instants imply these offsets: Nuuk one hour behind UTC, Almaty five ahead,
    // Mexico City six behind with no summer time. A table that still has Almaty at six ahead would
    // read 13:00 as 07:00 UTC instead of 08:00.
    const struct {
        const char* zone;
        const char* date;
        std::int64_t start; // whole seconds since 1970
    } cases[] = {
        {"America/Nuuk", "20250702", 1751464800},        // 14:00 UTC
        {"Asia/Almaty", "20250602", 1748851200},         // 08:00 UTC
        {"America/Mexico_City", "20250702", 1751482800}, // 19:00 UTC
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const PlatformTimeZone zone = *PlatformTimeZone::named(c.zone);
        const PlatformCalendar calendar("en_GB", zone);
        Parsed event(std::string("BEGIN:VEVENT\r\nUID:lunch\r\nDTSTART;TZID=") + c.zone + ":" + c.date +
                     "T130000\r\nDTEND;TZID=" + c.zone + ":" + c.date + "T140000\r\nSUMMARY:Lunch\r\nEND:VEVENT\r\n");
        const EventRecord read = readEvent(event.component, ReadContext{"cal", calendar, {}, {}});
        EXPECT_EQ(read.start, instantFromWholeSeconds(c.start));
        EXPECT_EQ(read.timeZone, zone);
        const DateRangeFormatting shown("en_GB", zone, calendar);
        std::string range = shown.timeRangeString(read.start, read.end);
        // Thin spaces around the dash depend on the locale data in use and are removed before
        // comparing. The character takes three bytes in UTF-8, hence the 3.
        for (std::size_t at = range.find("\u2009"); at != std::string::npos; at = range.find("\u2009"))
            range.erase(at, 3);
        EXPECT_EQ(range, "13:00–14:00");
        // Written back, it names the same wall time.
        EventRecord record = read;
        // Written into an empty event, so the time found below must come from the record and
        // cannot be left over from the parsed text.
        Parsed written("BEGIN:VEVENT\r\nUID:lunch\r\nEND:VEVENT\r\n");
        applyEvent(record, std::nullopt, written.component, calendar);
        EXPECT_NE(written.text().find(std::string("DTSTART;TZID=") + c.zone + ":" + c.date + "T130000"),
                  std::string::npos)
            << written.text();
    }
}

// Every Etc/GMT+-N zone and Easter Island around Chile's changes of 2019-2023
// read by the system's rules, whatever the calendar service or libical
// answer for the name (the service answers a zone at UTC for Etc/GMT-1).
TEST(EdsConversionsTest, EventsInEtcAndEasterIslandZonesReadByTheSystemsRules)
{
    // The expected values need the system's zone files. Where they are absent the test is skipped,
    // not failed.
    if (!SystemZoneDatabase::zone("Pacific/Easter").zone || !SystemZoneDatabase::zone("Etc/GMT-1").zone)
        GTEST_SKIP() << "no zone files on this system";
    struct Row {
        std::string zone;
        int year, month, day, hour;
    };
    std::vector<Row> rows;
    // Gives 27 zones, from Etc/GMT-14 to Etc/GMT+12, with zero written as Etc/GMT+0. The sign is
    // that of the name, which runs against the usual notation.
    for (int hours = -14; hours <= 12; ++hours)
        rows.push_back(
            {std::string("Etc/GMT") + (hours < 0 ? "-" : "+") + std::to_string(std::abs(hours)), 2020, 2, 29, 12});
    // Five years of twelve months with five days each make 300 rows. Most of the days lie early in
    // the month, so that rows fall on both sides of a change made there.
    for (int year = 2019; year <= 2023; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day : {1, 5, 9, 13, 20})
                rows.push_back({"Pacific/Easter", year, month, day, 12});
        }
    }
    // What the calendar service answers for a name it does not know: a zone
    // at UTC under that name.
    auto atUtc = [](const std::string& tzid) {
        // The definition carries the right name with the wrong offset. If it were believed, noon
        // in Etc/GMT-1 would be read as 12:00 UTC instead of 11:00.
        return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
               "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0000\r\n"
               "END:STANDARD\r\nEND:VTIMEZONE\r\n";
    };
    // This calendar is at UTC, so an event whose zone was dropped would be read as noon UTC and
    // fail in the rows whose zone has another offset.
    const PlatformCalendar calendar("en_GB", PlatformTimeZone::utc());
    std::size_t compared = 0;
    for (const auto& row : rows) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d0000", row.year, row.month, row.day, row.hour);
        SCOPED_TRACE(row.zone + " " + stamp);
        Parsed file("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + atUtc(row.zone) +
                    "BEGIN:VEVENT\r\nUID:e\r\nDTSTART;TZID=" + row.zone + ":" + stamp + "\r\nDTEND;TZID=" + row.zone +
                    ":" + stamp + "\r\nSUMMARY:E\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        // The event is a part of `file` and is freed with it, so it gets no Parsed of its own.
        icalcomponent* vevent = icalcomponent_get_first_component(file.component, ICAL_VEVENT_COMPONENT);
        ASSERT_NE(vevent, nullptr);
        // The resolver finds the misleading zone inside the same file. It holds `file` by
        // reference and must not be used after this pass of the loop.
        const ReadContext service{"cal", calendar, {}, [&file](const char* tzid) {
                                      return icalcomponent_get_timezone(file.component, tzid);
                                  }};
        const PlatformTimeZone zone = *PlatformTimeZone::named(row.zone);
        // The expected instant comes from the platform's calendar in the named zone and not from
        // libical, so it does not share the reader's route through the file.
        const Instant expected =
            PlatformCalendar::gregorian(zone).instant(row.year, row.month, row.day, row.hour, 0, 0).value();
        // Through the service's answer, and through libical's own zones.
        for (const ReadContext& context : {service, ReadContext{"cal", calendar, {}, {}}}) {
            const EventRecord read = readEvent(vevent, context);
            EXPECT_EQ(read.start, expected) << (context.resolveZone ? "service" : "libical");
            EXPECT_EQ(read.timeZone, zone);
            ++compared;
        }
    }
    // Guards against loops that silently run over nothing: 327 rows, read through two contexts
    // each, make 654 comparisons.
    EXPECT_EQ(compared, 2 * (27u + 300u));
    // Etc/GMT-1 is an hour ahead of UTC (the sign is POSIX's).
    Parsed one("BEGIN:VEVENT\r\nUID:o\r\nDTSTART;TZID=Etc/GMT-1:20200229T120000\r\nSUMMARY:O\r\nEND:VEVENT\r\n");
    // A fixed number, independent of the platform calendar that supplied the expected values
    // above, so an error shared by both sides would show here.
    EXPECT_EQ(readEvent(one.component, ReadContext{"cal", calendar, {}, {}}).start,
              instantFromWholeSeconds(1582974000)); // 11:00 UTC
}

// The nights the clocks change in 2027: Lord Howe goes back 02:00 -> 01:30
// on 4 April and forward 02:00 -> 02:30 on 3 October; Berlin goes forward
// 02:00 -> 03:00 on 28 March and back 03:00 -> 02:00 on 31 October.
TEST(EdsConversionsTest, TimesAroundClockChangesReadBackAsTheyWereShown)
{
    struct Case {
        const char* zone;
        int month, day, hour, minute;
        // Elapsed minutes, not the difference between the two clock readings, which may be more or
        // less when the clocks change in between.
        std::int64_t minutes; // the length
        std::int64_t start;   // whole seconds since 1970
        const char* dtstart;
        const char* dtend;
    };
    // In the first row 01:45 is still eleven hours ahead of UTC. Fifteen minutes later the clock
    // goes back to 01:30, and the other 45 minutes lead to 02:15, so DTEND shows half an hour more
    // than the start although a full hour passes. An end that a local time would name wrongly is
    // written in UTC instead.
    const Case cases[] = {
        {"Australia/Lord_Howe", 4, 4, 1, 45, 60, 1806763500, "DTSTART;TZID=Australia/Lord_Howe:20270404T014500",
         "DTEND;TZID=Australia/Lord_Howe:20270404T021500"},
        // The end is the second 02:30: no local time names it.
        {"Europe/Berlin", 10, 31, 2, 30, 60, 1824942600, "DTSTART;TZID=Europe/Berlin:20271031T023000",
         "DTEND:20271031T013000Z"},
        {"Europe/Berlin", 10, 31, 2, 30, 15, 1824942600, "DTSTART;TZID=Europe/Berlin:20271031T023000",
         "DTEND;TZID=Europe/Berlin:20271031T024500"},
        {"Europe/Berlin", 10, 31, 1, 30, 60, 1824939000, "DTSTART;TZID=Europe/Berlin:20271031T013000",
         "DTEND;TZID=Europe/Berlin:20271031T023000"},
        {"Europe/Berlin", 10, 31, 1, 30, 120, 1824939000, "DTSTART;TZID=Europe/Berlin:20271031T013000",
         "DTEND:20271031T013000Z"},
        // Skipped times move forward by the gap.
        {"Europe/Berlin", 3, 28, 2, 30, 60, 1806197400, "DTSTART;TZID=Europe/Berlin:20270328T033000",
         "DTEND;TZID=Europe/Berlin:20270328T043000"},
        {"Australia/Lord_Howe", 10, 3, 2, 15, 60, 1822491900, "DTSTART;TZID=Australia/Lord_Howe:20271003T024500",
         "DTEND;TZID=Australia/Lord_Howe:20271003T034500"},
        {"Europe/Berlin", 6, 15, 12, 0, 60, 1813053600, "DTSTART;TZID=Europe/Berlin:20270615T120000",
         "DTEND;TZID=Europe/Berlin:20270615T130000"},
    };
    for (const Case& c : cases) {
        const PlatformTimeZone zone = *PlatformTimeZone::named(c.zone);
        const PlatformCalendar calendar("en_US", zone);
        EventRecord record;
        record.title = "Call Vod";
        record.start = *calendar.instant(2027, c.month, c.day, c.hour, c.minute);
        // Checks the calendar before the conversion: for a repeated time it must pick the first
        // pass, and a skipped one must be moved forward. Stopping here keeps a wrong start from
        // looking like a writing error.
        ASSERT_EQ(record.start, instantFromWholeSeconds(c.start)) << c.dtstart;
        record.end = addingSeconds(record.start, c.minutes * 60);
        record.timeZone = zone;
        Parsed event("BEGIN:VEVENT\r\nUID:fold\r\nEND:VEVENT\r\n");
        applyEvent(record, std::nullopt, event.component, calendar);
        const std::string text = event.text();
        EXPECT_NE(text.find(std::string(c.dtstart) + "\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(c.dtend) + "\r\n"), std::string::npos) << text;
        const EventRecord read = readEvent(event.component, ReadContext{"cal", calendar, {}, {}});
        // Text and instants are both checked, because a DTEND in local time could look right and
        // still be read as the other pass of the repeated hour.
        EXPECT_EQ(read.start, record.start) << text;
        EXPECT_EQ(read.end, record.end) << text;
        EXPECT_EQ(read.timeZone, zone) << text;
    }
}

TEST(EdsConversionsTest, AStartInTheSecondPassOfTheRepeatedHourIsWrittenInUtcUnlessItStartsASeries)
{
    const PlatformTimeZone zone = *PlatformTimeZone::named("Europe/Berlin");
    const PlatformCalendar calendar("en_US", zone);
    EventRecord record;
    record.title = "Second round";
    record.start = instantFromWholeSeconds(1824946200); // 01:30 UTC, the second 02:30
    // 45 minutes after the second 02:30 is 03:15 winter time, which occurs once that night. Start
    // and end are therefore written in different forms: UTC for the ambiguous one, local time for
    // the other.
    record.end = addingSeconds(record.start, std::int64_t{45 * 60});
    record.timeZone = zone;
    Parsed single("BEGIN:VEVENT\r\nUID:s\r\nEND:VEVENT\r\n");
    applyEvent(record, std::nullopt, single.component, calendar);
    EXPECT_NE(single.text().find("DTSTART:20271031T013000Z\r\n"), std::string::npos) << single.text();
    EXPECT_NE(single.text().find("DTEND;TZID=Europe/Berlin:20271031T031500\r\n"), std::string::npos) << single.text();
    const EventRecord read = readEvent(single.component, ReadContext{"cal", calendar, {}, {}});
    EXPECT_EQ(read.start, record.start);
    EXPECT_EQ(read.end, record.end);

    // A series keeps the local time that every later occurrence repeats.
    record.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily};
    Parsed series("BEGIN:VEVENT\r\nUID:r\r\nEND:VEVENT\r\n");
    applyEvent(record, std::nullopt, series.component, calendar);
    // A start in UTC would fix the series to 01:30 UTC, and occurrences in summer would then be
    // shown at 03:30 instead of 02:30.
    EXPECT_NE(series.text().find("DTSTART;TZID=Europe/Berlin:20271031T023000\r\n"), std::string::npos) << series.text();
}

TEST(EdsConversionsTest, TimesInTheRepeatedHourStoredElsewhereReadAtTheirFirstOccurrence)
{
    const PlatformCalendar calendar("en_US", *PlatformTimeZone::named("Europe/Berlin"));
    Parsed builtin("BEGIN:VEVENT\r\nUID:o\r\nDTSTART;TZID=Europe/Berlin:20271031T023000\r\n"
                   "DTEND;TZID=Europe/Berlin:20271031T040000\r\nSUMMARY:Night train\r\nEND:VEVENT\r\n");
    const EventRecord read = readEvent(builtin.component, ReadContext{"cal", calendar, {}, {}});
    EXPECT_EQ(read.start, instantFromWholeSeconds(1824942600)); // 00:30 UTC, the first 02:30
    // The clock shows an hour and a half from 02:30 to 04:00, but the start is the first 02:30, so
    // the event lasts two and a half hours.
    EXPECT_EQ(read.end, instantFromWholeSeconds(1824951600));   // 03:00 UTC

    // A DURATION's hours pass exactly, its days on the wall clock.
    const struct {
        const char* start;
        const char* duration;
        std::int64_t end;
    } lengths[] = {
        {"20271031T023000", "PT1H", 1824946200},    // 01:30 UTC, the second 02:30
        {"20271031T013000", "PT2H30M", 1824948000}, // 02:00 UTC, 03:00 winter time
        {"20271030T023000", "P1D", 1824942600},     // the first 02:30 of the next day
        {"20271030T023000", "P1DT1H", 1824946200},  // and an hour on
    };
    for (const auto& length : lengths) {
        Parsed lasting(std::string("BEGIN:VEVENT\r\nUID:d\r\nDTSTART;TZID=Europe/Berlin:") + length.start +
                       "\r\nDURATION:" + length.duration + "\r\nEND:VEVENT\r\n");
        EXPECT_EQ(readEvent(lasting.component, ReadContext{"cal", calendar, {}, {}}).end,
                  instantFromWholeSeconds(length.end))
            << length.start << " " << length.duration;
    }

    // A zone the file defines itself, under a name no one knows.
    Parsed file("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
                "BEGIN:VTIMEZONE\r\nTZID:Lord Howe Standard Time\r\n"
                "BEGIN:STANDARD\r\nDTSTART:16010101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU\r\n"
                "TZOFFSETFROM:+1100\r\nTZOFFSETTO:+1030\r\nEND:STANDARD\r\n"
                "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=1SU\r\n"
                "TZOFFSETFROM:+1030\r\nTZOFFSETTO:+1100\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                "BEGIN:VEVENT\r\nUID:l\r\nDTSTART;TZID=Lord Howe Standard Time:20270404T014500\r\n"
                "DTEND;TZID=Lord Howe Standard Time:20270404T024500\r\nSUMMARY:Call Vod\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n");
    icalcomponent* vevent = icalcomponent_get_first_component(file.component, ICAL_VEVENT_COMPONENT);
    ASSERT_NE(vevent, nullptr);
    // The resolver is what can turn this zone name into rules, by finding the VTIMEZONE in the
    // same file. The calendar stays in Berlin, so falling back to it would give quite different
    // instants.
    const ReadContext own{
        "cal", calendar, {}, [&file](const char* tzid) { return icalcomponent_get_timezone(file.component, tzid); }};
    const EventRecord lordHowe = readEvent(vevent, own);
    EXPECT_EQ(lordHowe.start, instantFromWholeSeconds(1806763500)); // 14:45 UTC, the first 01:45
    // 02:45 comes after the change, at ten and a half hours ahead of UTC, while the start was at
    // eleven. The event therefore lasts an hour and a half, although the clock shows one hour.
    EXPECT_EQ(lordHowe.end, instantFromWholeSeconds(1806768900));   // 16:15 UTC
}

TEST(EdsConversionsTest, RemindersKeepDateOnlyAndTimedDueDates)
{
    const auto calendar = berlin();
    ReminderRecord reminder;
    reminder.title = "Pay rent";
    reminder.priority = 1;
    // The due date has a day but no hour or minute, and this is what makes it a date-only DUE. It
    // gets the Berlin calendar and zone because the date read back is compared as a whole.
    reminder.dueDate = withCalendarAndZone(dueOn(2026, 2, 1), calendar);
    Parsed task("BEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\n");
    applyReminder(reminder, std::nullopt, task.component, calendar);
    EXPECT_NE(task.text().find("DUE;VALUE=DATE:20260201"), std::string::npos) << task.text();
    ReminderRecord read = readReminder(task.component, context());
    EXPECT_EQ(read.dueDate, reminder.dueDate);
    EXPECT_EQ(read.priority, 1);
    EXPECT_FALSE(read.isCompleted);

    // Begins from the record just read, which is also passed as the old one below, so the edit is
    // measured against what the task really holds.
    ReminderRecord timed = read;
    // With an hour and minute set, the due date becomes a local time with a zone. The earlier DATE
    // form must be replaced, not left beside it.
    timed.dueDate->hour = 18;
    timed.dueDate->minute = 5;
    // Ten minutes before the due time, counted in seconds as for events.
    timed.alarmOffsets = {-600};
    timed.isCompleted = true;
    // A whole number of seconds, since iCalendar times have no fractions and a finer instant could
    // not come back equal.
    timed.completionDate = instantFromWholeSeconds(1'770'000'000);
    applyReminder(timed, read, task.component, calendar);
    EXPECT_NE(task.text().find("DUE;TZID=Europe/Berlin:20260201T180500"), std::string::npos) << task.text();
    EXPECT_NE(task.text().find("STATUS:COMPLETED"), std::string::npos) << task.text();
    const ReminderRecord readTimed = readReminder(task.component, context());
    EXPECT_EQ(readTimed.dueDate, timed.dueDate);
    EXPECT_EQ(readTimed.alarmOffsets, timed.alarmOffsets);
    EXPECT_TRUE(readTimed.isCompleted);
    EXPECT_EQ(readTimed.completionDate, timed.completionDate);
    // The fingerprint of what was read must match that of what was written. The identifier is
    // taken from the read record, so it cannot be the cause of a difference.
    EXPECT_EQ(readTimed.fingerprint(), [&] {
        ReminderRecord expected = timed;
        expected.identifier = readTimed.identifier;
        return expected.fingerprint();
    }());
}

} // namespace VANTREL_TEST_FILE
} // namespace
