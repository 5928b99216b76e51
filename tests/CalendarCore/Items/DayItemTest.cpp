/*
 * Checks the items shown on one day of a calendar: their ids, their derived properties, the order
 * within a day and the splitting of a longer event into one piece per day. Builders make a plain
 * item on 7 March 2024 in New York, and the tests change only the fields they are about. Splitting
 * gives a piece its day and its flags for starting, ending or spanning the day; ordering then
 * reads those flags to place pieces carried over from an earlier day. Day boundaries come from the
 * calendar passed in, so zones and clock changes decide how many pieces an event has.
 */
#include "CalendarCore/Items/DayItem.h"

#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "support/DefaultLocale.h"
#include "support/TestDates.h"

using namespace vantrel;
using Status = DayItem::ParticipationStatus;

namespace {
namespace VANTREL_TEST_FILE {

class DayItemTest : public vantrel::testsupport::UsEnglishDefaultLocaleTest {};

PlatformCalendar calendarIn(const char* zone)
{
    return PlatformCalendar("en_US", *PlatformTimeZone::named(zone), "gregorian");
}

// Built during static initialisation, before a fixture's setup runs, so it relies on the locale
// named in calendarIn and not on a default set by the fixture.
const PlatformCalendar newYork = calendarIn("America/New_York");

using testsupport::day;

// The result is dereferenced unchecked, so the fields must form a date the calendar accepts.
// Left-out time parts mean midnight.
Instant at(const PlatformCalendar& cal, int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return *cal.instant(y, m, d, h, mi, s);
}

// A timed event on 2024-03-07 in New York unless changed.
DayItem item(std::string id, std::string title = "Meeting")
{
    // Two items made here differ only in id and title, so in a comparison the outcome hangs on the
    // fields a test changes afterwards.
    DayItem i;
    i.sourceIdentifier = std::move(id);
    i.title = std::move(title);
    i.calendarIdentifier = "cal";
    i.calendarTitle = "Work";
    i.calendarColor = RGBAColor{1, 0, 0, 1};
    i.day = day(2024, 3, 7);
    i.start = at(newYork, 2024, 3, 7, 10);
    i.end = at(newYork, 2024, 3, 7, 11);
    i.startsToday = true;
    i.endsToday = true;
    return i;
}

DayItem allDay(std::string id, std::string title = "Holiday")
{
    DayItem i = item(std::move(id), std::move(title));
    i.isAllDay = true;
    i.start = at(newYork, 2024, 3, 7);
    // The end is the following midnight and is exclusive: the item covers 7 March only.
    i.end = at(newYork, 2024, 3, 8);
    return i;
}

// Starts at 20:00 on 6 March but keeps 7 March as its day, like the last piece of a split event.
// endsToday stays true from item(), so endHour has to be an hour of 7 March.
DayItem carriedOver(std::string id, int endHour)
{
    DayItem i = item(std::move(id));
    i.start = at(newYork, 2024, 3, 6, 20);
    i.end = at(newYork, 2024, 3, 7, endHour);
    i.startsToday = false;
    return i;
}

TEST_F(DayItemTest, ParticipationStatusRawValues)
{
    for (Status s : DayItem::allParticipationStatuses)
        EXPECT_EQ(DayItem::participationStatusFromRawValue(DayItem::rawValue(s)), s);
    EXPECT_EQ(DayItem::rawValue(Status::inProcess), "inProcess");
    // Matching is by exact spelling; a wrong case or an empty string gives no status.
    EXPECT_FALSE(DayItem::participationStatusFromRawValue("Accepted"));
    EXPECT_FALSE(DayItem::participationStatusFromRawValue(""));
}

TEST_F(DayItemTest, IdIsSourceHashJulianDay)
{
    DayItem a = item("E1");
    EXPECT_EQ(a.id(), "E1#" + std::to_string(day(2024, 3, 7).julianDay()));
    DayItem b = a;
    b.day = day(2024, 3, 8);
    const std::string ida = a.id(), idb = b.id();
    // The part up to and including the separator is the same for both days, so pieces of one event
    // can be told apart by the day number alone.
    EXPECT_EQ(ida.substr(0, ida.find('#') + 1), idb.substr(0, idb.find('#') + 1));
    EXPECT_NE(ida, idb);
}

TEST_F(DayItemTest, IdsAreMadeAndReadInOnePlace)
{
    const std::int64_t march7 = day(2024, 3, 7).julianDay();
    EXPECT_EQ(DayItem::makeID("abc@1700000000", day(2024, 3, 7)), "abc@1700000000#" + std::to_string(march7));
    EXPECT_EQ(item("E1").id(), DayItem::makeID("E1", day(2024, 3, 7)));
    // The text after the last separator must be digits to the end: "abc#12x" is refused as a whole
    // and not read as 12. An empty source before the separator is allowed, an empty number after
    // it is not.
    const struct {
        std::string id;
        std::optional<DayItem::IDParts> parts;
    } cases[] = {
        {"abc@1700000000#2460000", DayItem::IDParts{"abc@1700000000", 2460000}},
        {"cal%23one#uid#2460000", DayItem::IDParts{"cal%23one#uid", 2460000}}, // the last "#" counts
        {"#2460000", DayItem::IDParts{"", 2460000}},
        {"abc#x", std::nullopt},
        {"abc#", std::nullopt},
        {"abc#12x", std::nullopt},
        {"plain", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DayItem::parseID(c.id), c.parts) << c.id;
    // Reading back what makeID wrote must return the same parts, also for a source that contains
    // the separator or is empty.
    for (const char* source : {"E1", "a#b", ""}) {
        const std::string made = DayItem::makeID(source, day(2024, 3, 7));
        EXPECT_EQ(DayItem::parseID(made), (DayItem::IDParts{source, march7})) << made;
    }
}

TEST_F(DayItemTest, DerivedProperties)
{
    DayItem i = item("E1");
    EXPECT_TRUE(i.isTimed());
    EXPECT_FALSE(i.isDeclined());
    i.participationStatus = Status::declined;
    EXPECT_TRUE(i.isDeclined());
    // A timed event that fills the whole day is no longer treated as timed, although isAllDay is
    // still false.
    i.spansDay = true;
    EXPECT_FALSE(i.isTimed());
    EXPECT_FALSE(allDay("A").isTimed());
    i.mergedCalendarColors = {RGBAColor{0, 1, 0, 1}, RGBAColor{0, 0, 1, 1}};
    // The item's own colour comes first, then the merged ones in the order they were added.
    EXPECT_EQ(i.allCalendarColors(),
              (std::vector<RGBAColor>{RGBAColor{1, 0, 0, 1}, RGBAColor{0, 1, 0, 1}, RGBAColor{0, 0, 1, 1}}));
}

TEST_F(DayItemTest, EndedAndInProgress)
{
    const DayItem i = item("E1");
    // The end is exclusive: at exactly 11:00 the item has ended and is no longer in progress,
    // while at exactly 10:00 it is in progress. The second argument has no effect on a timed item,
    // so a default instant will do.
    EXPECT_TRUE(i.hasEnded(i.end, Instant{}));
    EXPECT_FALSE(i.hasEnded(addingMilliseconds(i.end, -1), Instant{}));
    EXPECT_TRUE(i.isInProgress(i.start));
    EXPECT_FALSE(i.isInProgress(i.end));
    EXPECT_FALSE(i.isInProgress(addingMilliseconds(i.start, -1)));
    // All-day items look at the end of the day that is handed in, not at end.
    const DayItem a = allDay("A");
    const Instant endOfDay = at(newYork, 2024, 3, 7, 18);
    EXPECT_TRUE(a.hasEnded(endOfDay, endOfDay));
    EXPECT_FALSE(a.hasEnded(addingMilliseconds(endOfDay, -1), endOfDay));
    // Five seconds past its own end, the item has still not ended, because the end of day passed
    // in lies ten seconds past it.
    EXPECT_FALSE(a.hasEnded(addingMilliseconds(a.end, 5000), addingSeconds(a.end, std::int64_t{10})));
}

TEST_F(DayItemTest, EqualityCoversEveryField)
{
    const DayItem base = item("E1");
    // The lambdas capture nothing, which lets them convert to plain function pointers. None
    // touches the source identifier or the day, as the id check in the loop requires.
    std::vector<void (*)(DayItem&)> changes = {
        [](DayItem& i) { i.title = "Other"; },
        [](DayItem& i) {
            i.calendarColor = RGBAColor{1, 0, 0, 0.5};
        },
        [](DayItem& i) { i.mergedCalendarColors.push_back(RGBAColor::neutral); },
        [](DayItem& i) { i.location = ""; },
        [](DayItem& i) { i.notes = "n"; },
        [](DayItem& i) { i.url = "https://example.org"; },
        [](DayItem& i) {
            i.meetingLink = MeetingLink{"https://zoom.us/j/1", "zoom", "Zoom", std::nullopt, MeetingLink::Source::url};
        },
        [](DayItem& i) { i.isFutureOccurrence = true; },
        [](DayItem& i) { i.participationStatus = Status::tentative; },
        [](DayItem& i) { i.end = addingMilliseconds(i.end, 1); },
        [](DayItem& i) { i.calendarIdentifier = "x"; },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        DayItem changed = base;
        changes[k](changed);
        // The id stays the same while the values differ, so comparing ids is not enough to find
        // out whether an item has changed.
        EXPECT_EQ(changed.id(), base.id());
        EXPECT_NE(changed, base) << "change " << k;
    }
    DayItem copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(copy.hash(), base.hash());
}

struct OrderCase {
    const char* what;
    DayItem first;
    DayItem second;
};

TEST_F(DayItemTest, PrecedesInDaySteps)
{
    // Takes the item by value, so the change applies to a copy that is returned for use inside the
    // table.
    auto with = [](DayItem i, auto change) {
        change(i);
        return i;
    };
    // The first item often has the later id, Z against A, so a key that was skipped would let the
    // id reverse the result. In the row of carried-over items, Z ends at 02:00 and A at 03:00; A
    // started earlier, at 05:00 the day before, yet loses because such items go by their end.
    // "E10" comes before "E9" because ids are compared character by character, and '1' is less
    // than '9'.
    const OrderCase cases[] = {
        {"all-day before timed at midnight", allDay("Z"),
         with(item("A"), [](DayItem& i) { i.start = at(newYork, 2024, 3, 7); })},
        {"carried over before starting at 00:00", carriedOver("Z", 23),
         with(item("A"), [](DayItem& i) { i.start = at(newYork, 2024, 3, 7); })},
        {"all-day before carried over", allDay("Z"), carriedOver("A", 1)},
        {"middle piece counts as carried over", with(carriedOver("Z", 23), [](DayItem& i) { i.spansDay = true; }),
         item("A")},
        {"carried over items order by end", carriedOver("Z", 2),
         with(carriedOver("A", 3), [](DayItem& i) { i.start = at(newYork, 2024, 3, 6, 5); })},
        {"incomplete 17:00 event before completed 09:00 reminder",
         with(item("Z"),
              [](DayItem& i) {
                  i.start = at(newYork, 2024, 3, 7, 17);
                  i.end = i.start;
              }),
         with(item("A"),
              [](DayItem& i) {
                  // Completed and earlier in the day, so going by start time alone would put this
                  // reminder ahead of the 17:00 event.
                  i.isReminder = true;
                  i.isCompleted = true;
                  i.start = i.end = at(newYork, 2024, 3, 7, 9);
              })},
        {"incomplete all-day before completed whatever the title", allDay("Z", "zzz"),
         with(allDay("A", "aaa"), [](DayItem& i) { i.isCompleted = true; })},
        {"earlier start first", with(item("Z"), [](DayItem& i) { i.start = at(newYork, 2024, 3, 7, 9); }), item("A")},
        {"same start, earlier end first", with(item("Z"), [](DayItem& i) { i.end = at(newYork, 2024, 3, 7, 10, 30); }),
         item("A")},
        {"all-day ignores times", with(allDay("Z", "Alpha"), [](DayItem& i) { i.end = at(newYork, 2024, 3, 9); }),
         allDay("A", "Beta")},
        {"title ignores case", item("Z", "apple"), item("A", "Banana")},
        {"title ties on case, calendar title decides",
         with(item("Z", "apple"), [](DayItem& i) { i.calendarTitle = "Home"; }), item("A", "Apple")},
        {"calendar title ignores case", with(item("Z"), [](DayItem& i) { i.calendarTitle = "home"; }),
         with(item("A"), [](DayItem& i) { i.calendarTitle = "Work"; })},
        {"identical titles: id decides", item("A", "Same"), item("B", "Same")},
        {"ids compare ordinally, not by digit value", item("E10"), item("E9")},
        {"id ordinal: upper case before lower case", item("B"), item("a")},
    };
    for (const OrderCase& c : cases) {
        EXPECT_TRUE(DayItem::precedesInDay(c.first, c.second)) << c.what;
        EXPECT_FALSE(DayItem::precedesInDay(c.second, c.first)) << c.what;
    }
}

TEST_F(DayItemTest, PrecedesInDayIsIrreflexive)
{
    const DayItem i = item("E1");
    EXPECT_FALSE(DayItem::precedesInDay(i, i));
    DayItem sameKeys = i;
    // The location is not a sort key. The two items are unequal, yet neither precedes the other,
    // which leaves their order to the stability of the sort.
    sameKeys.location = "Room 1";
    EXPECT_FALSE(DayItem::precedesInDay(i, sameKeys));
    EXPECT_FALSE(DayItem::precedesInDay(sameKeys, i));
}

// With the other keys equal, the order must be that of the full id text. Comparing the source
// first and the day second would not do: "a" comes before "a#0", but with day 2460000 the ids are
// "a#2460000" and "a#0#2460000", and there '0' puts the second one first.
TEST_F(DayItemTest, IdTieBreakMatchesTheIdText)
{
    // The fixed seed makes the same 3000 pairs come up on each run, so a failure can be repeated.
    std::mt19937 rng(99);
    // Mixes the separator with characters that sort after it and with bytes above 0x7F.
    // std::string compares bytes as unsigned, so a tie-break using signed char would disagree
    // here.
    const std::string alphabet = "aZ09#@\xc3\xa9\xff";
    std::uniform_int_distribution<std::size_t> length(0, 5), pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> offset(0, 20000);
    for (int k = 0; k < 3000; ++k) {
        DayItem a = item(""), b = item("");
        for (DayItem* i : {&a, &b}) {
            i->sourceIdentifier.resize(length(rng));
            for (char& ch : i->sourceIdentifier)
                ch = alphabet[pick(rng)];
            i->day = DayDate::minimum.addingDays(offset(rng) * 30);
        }
        EXPECT_EQ(DayItem::precedesInDay(a, b), a.id() < b.id()) << a.id() << " vs " << b.id();
    }
}

TEST_F(DayItemTest, SortedForDayIsStable)
{
    DayItem a = item("E1");
    DayItem b = a;
    b.location = "second";
    DayItem c = a;
    c.location = "third";
    // a, b and c have the same sort keys and differ only in location, so they must come out in
    // input order. E0 moves ahead of them by id, and the all-day item leads.
    const auto sorted = DayItem::sortedForDay({allDay("Z"), a, b, item("E0"), c});
    ASSERT_EQ(sorted.size(), 5u);
    EXPECT_EQ(sorted[0].sourceIdentifier, "Z");
    EXPECT_EQ(sorted[1].sourceIdentifier, "E0");
    EXPECT_EQ(sorted[2], a);
    EXPECT_EQ(sorted[3], b);
    EXPECT_EQ(sorted[4], c);
}

// A piece's flags, as the rows below read them.
enum PieceFlags : unsigned { none = 0, starts = 1, ends = 2, spans = 4 };

struct Piece {
    const char* day; // "YYYY-MM-DD"
    unsigned flags;
};

// Compares the pieces with the wanted days and flags in order. The size check comes first, because
// the loop indexes both vectors; a failed ASSERT leaves this helper only, and the caller goes on
// with its next case.
void expectPieces(const std::vector<DayItem>& pieces, const std::vector<Piece>& want, const DayItem& source,
                  const char* what)
{
    ASSERT_EQ(pieces.size(), want.size()) << what;
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(pieces[k].day, day(want[k].day)) << what << " piece " << k;
        EXPECT_EQ(pieces[k].startsToday, (want[k].flags & starts) != 0) << what << " piece " << k;
        EXPECT_EQ(pieces[k].endsToday, (want[k].flags & ends) != 0) << what << " piece " << k;
        EXPECT_EQ(pieces[k].spansDay, (want[k].flags & spans) != 0) << what << " piece " << k;
        // Puts back the four fields that splitting sets, then compares the whole item with the
        // source. A field added to the item later is covered as well, as long as equality includes
        // it.
        DayItem restored = pieces[k];
        restored.day = source.day;
        restored.startsToday = source.startsToday;
        restored.endsToday = source.endsToday;
        restored.spansDay = source.spansDay;
        EXPECT_EQ(restored, source) << what << ": other fields must be copied unchanged";
    }
}

// The instant of a wall-clock time written "YYYY-MM-DD HH:MM" or
// "YYYY-MM-DD HH:MM:SS" in the calendar's zone.
Instant wallClock(const PlatformCalendar& cal, const char* text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // sscanf returns how many fields it filled: 5 without seconds, where s keeps its 0, or 6 with
    // them. Other counts throw, so a mistyped row can't pass as some other time.
    const int read = std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    if (read != 5 && read != 6)
        throw std::invalid_argument(std::string("not a wall-clock time: ") + text);
    return at(cal, y, mo, d, h, mi, s);
}

enum Kind { timedEvent, allDayEvent };

struct SplitCase {
    const char* what;
    const char* zone;
    const char* start;
    const char* end;
    Kind kind;
    std::vector<Piece> pieces;
};

// A piece is made for a day the item really reaches into. The end is exclusive, so 22:00 to 00:00
// stays one piece, while one second more adds a second. A middle day of a timed event gets spans,
// but the middle of an all-day item gets no flag. An end at or before the start still gives one
// piece, on the start's day, marked as both starting and ending.
TEST_F(DayItemTest, SplitAcrossDays)
{
    const char* const newYorkZone = "America/New_York";
    const char* const saoPauloZone = "America/Sao_Paulo";
    const char* const utcZone = "UTC";
    // One case per row: what, zone, start, end, then the kind of item and its
    // pieces (day and flags) on the line below.
    // clang-format off
    const SplitCase cases[] = {
        {"one hour", newYorkZone, "2024-03-09 10:00", "2024-03-09 11:00",
         timedEvent, {{"2024-03-09", starts | ends}}},
        {"over midnight", newYorkZone, "2024-03-09 22:00", "2024-03-10 02:00",
         timedEvent, {{"2024-03-09", starts}, {"2024-03-10", ends}}},
        {"three days across spring forward", newYorkZone, "2024-03-09 09:00", "2024-03-11 17:00",
         timedEvent, {{"2024-03-09", starts}, {"2024-03-10", spans}, {"2024-03-11", ends}}},
        {"ends at midnight", newYorkZone, "2024-03-09 22:00", "2024-03-10 00:00",
         timedEvent, {{"2024-03-09", starts | ends}}},
        {"23:00 to 00:00 on the 23-hour day", newYorkZone, "2024-03-10 23:00", "2024-03-11 00:00",
         timedEvent, {{"2024-03-10", starts | ends}}},
        {"ends one second after midnight", newYorkZone, "2024-03-10 23:00", "2024-03-11 00:00:01",
         timedEvent, {{"2024-03-10", starts}, {"2024-03-11", ends}}},
        {"all-day over three days across spring forward", newYorkZone, "2024-03-09 00:00", "2024-03-12 00:00",
         allDayEvent, {{"2024-03-09", starts}, {"2024-03-10", none}, {"2024-03-11", ends}}},
        {"all-day ending 23:59:59", newYorkZone, "2024-03-10 00:00", "2024-03-11 23:59:59",
         allDayEvent, {{"2024-03-10", starts}, {"2024-03-11", ends}}},
        {"all-day on the 25-hour day", newYorkZone, "2024-11-03 00:00", "2024-11-04 00:00",
         allDayEvent, {{"2024-11-03", starts | ends}}},
        {"timed across fall back", newYorkZone, "2024-11-02 23:00", "2024-11-04 01:00",
         timedEvent, {{"2024-11-02", starts}, {"2024-11-03", spans}, {"2024-11-04", ends}}},
        // In Sao Paulo daylight-saving time began at midnight in 2018: 4 November began at 01:00.
        {"all-day where the day begins at 01:00", saoPauloZone, "2018-11-04 01:00", "2018-11-05 00:00",
         allDayEvent, {{"2018-11-04", starts | ends}}},
        {"timed ending at a 01:00 start of day", saoPauloZone, "2018-11-03 22:00", "2018-11-04 01:00",
         timedEvent, {{"2018-11-03", starts | ends}}},
        {"timed ending just after a 01:00 start of day", saoPauloZone, "2018-11-03 22:00", "2018-11-04 01:00:01",
         timedEvent, {{"2018-11-03", starts}, {"2018-11-04", ends}}},
        {"end equal to start", utcZone, "2024-03-09 10:00", "2024-03-09 10:00",
         timedEvent, {{"2024-03-09", starts | ends}}},
        {"end before start", utcZone, "2024-03-10 10:00", "2024-03-09 10:00",
         timedEvent, {{"2024-03-10", starts | ends}}},
        {"reminder at midnight, no length", utcZone, "2024-03-12 00:00", "2024-03-12 00:00",
         timedEvent, {{"2024-03-12", starts | ends}}},
    };
    // clang-format on
    for (const SplitCase& c : cases) {
        // The calendar is made from the row's zone and used both to read the times and to split,
        // so the texts mean local time in that zone.
        const PlatformCalendar cal = calendarIn(c.zone);
        DayItem source = item("E1");
        source.isAllDay = c.kind == allDayEvent;
        source.start = wallClock(cal, c.start);
        source.end = wallClock(cal, c.end);
        // The input's own day and flags play no part.
        source.day = day(1999, 1, 1);
        source.spansDay = true;
        source.startsToday = false;
        source.endsToday = false;
        // A non-empty list lets the comparison with the source show whether the pieces carry
        // merged colours along.
        source.mergedCalendarColors = {RGBAColor::neutral};
        expectPieces(DayItem::splitAcrossDays(source, cal), c.pieces, source, c.what);
    }
}

// The same two instants make two pieces or one, depending only on the calendar: 23:00 to 01:00
// crosses midnight in UTC.
TEST_F(DayItemTest, SplitUsesTheCalendarsZone)
{
    DayItem source = item("E1");
    source.start = at(calendarIn("UTC"), 2024, 3, 9, 23);
    source.end = at(calendarIn("UTC"), 2024, 3, 10, 1);
    EXPECT_EQ(DayItem::splitAcrossDays(source, calendarIn("UTC")).size(), 2u);
    // 18:00 to 20:00 in New York.
    const auto pieces = DayItem::splitAcrossDays(source, newYork);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].day, day(2024, 3, 9));
}

TEST_F(DayItemTest, SplitWithinARangeKeepsFlags)
{
    const PlatformCalendar utc = calendarIn("UTC");
    DayItem source = item("E1");
    source.start = at(utc, 2024, 3, 1, 9);
    source.end = at(utc, 2024, 3, 31, 9);
    // The range picks out pieces and does not recut the event. 10 March is the first day asked for
    // but a middle day of the event, so it has spans and not startsToday.
    const auto pieces = DayItem::splitAcrossDays(source, utc, DayRange{day(2024, 3, 10), day(2024, 3, 12)});
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].day, day(2024, 3, 10));
    EXPECT_TRUE(pieces[0].spansDay);
    EXPECT_FALSE(pieces[0].startsToday);
    EXPECT_TRUE(DayItem::splitAcrossDays(source, utc, DayRange{day(2024, 4, 1), day(2024, 4, 2)}).empty());
    // Of the three days asked for, the event reaches only 31 March, where it ends at 09:00, so
    // that piece keeps its endsToday flag.
    const auto edge = DayItem::splitAcrossDays(source, utc, DayRange{day(2024, 3, 31), day(2024, 4, 2)});
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_TRUE(edge[0].endsToday);
}

TEST_F(DayItemTest, SplitOfACenturiesLongItemWithinARangeIsSmall)
{
    const PlatformCalendar utc = calendarIn("UTC");
    DayItem source = item("E1");
    source.start = at(utc, 1600, 1, 1);
    source.end = at(utc, 3300, 1, 1);
    // The item ends at midnight on 1 January 3300, which is exclusive, so the last covered day is
    // 31 December 3299.
    const auto covered = DayItem::coveredDays(source.start, source.end, utc);
    EXPECT_EQ(covered.lower, day(1600, 1, 1));
    EXPECT_EQ(covered.upper, day(3299, 12, 31));
    // The event covers about 620,000 days, but only the seven in the range come back, both ends
    // included.
    EXPECT_EQ(DayItem::splitAcrossDays(source, utc, DayRange{day(2024, 3, 1), day(2024, 3, 7)}).size(), 7u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
