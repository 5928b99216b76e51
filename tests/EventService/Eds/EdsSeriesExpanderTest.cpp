// Repeating events read from a private Evolution Data Server are expanded by
// our own expander exactly as by EDS's: the benchmark data set and a seeded
// random set of series (every frequency, intervals, BYDAY, BYMONTHDAY,
// BYSETPOS, COUNT and UNTIL, EXDATEs, moved and cancelled occurrences, all-day
// and timed, floating, UTC and zones with daylight-saving changes) read over
// several windows both ways give the same records.
#include "EventService/Eds/EdsSeriesExpander.h"

#include "CalendarCore/Time/DayDate.h"
#include "EventService/Eds/EdsEventStore.h"
#include "support/EdsDataSet.h"
#include "support/EdsRegistryKeptToExit.h"
#include "support/EdsTestCalendars.h"
#include "support/EdsTestSession.h"
#include "support/TestDates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

// Most of the checking needs no expected dates written down: iCalendar text is generated, imported
// into a calendar on the private server and read twice, with a switch on the store choosing the
// expander, and the server's own answer is the reference. Both comparison tests first require that
// our expander accepts each repeating item. The last two tests work without a store: they parse
// text and ask the expander directly, once whether it takes a master at all and once whether it
// expands a given window. The environments registered here start before the first test, in this
// order, and end in reverse.
auto* const bus =
    static_cast<EdsTestBus*>(::testing::AddGlobalTestEnvironment(new EdsTestBus("vantrel-eds-expander-test")));
// Keeps the stores' registry to the end, so that this program unwinds
// allocations by frame pointers (the comparisons make millions).
[[maybe_unused]] const auto* const registry = ::testing::AddGlobalTestEnvironment(new EdsRegistryKeptToExit);

EdsEventStore::Options options()
{
    EdsEventStore::Options result;
    result.makeCalendar = edsTestCalendar;
    result.connectTimeout = test::edsConnectTimeout;
    // The comparisons read hundreds of series over a year: under the
    // sanitizers on a loaded machine one call can take longer than the
    // running application's limit, which is not what these tests are about.
    result.readTimeout = std::chrono::minutes(2);
    // Twice the read limit, so that a slow read ends by its own limit before the caller stops
    // waiting.
    result.callTimeout = std::chrono::minutes(4);
    return result;
}

using testsupport::day;

// Windows are built from these instants, so one that spans a clock change is an hour longer or
// shorter than its days times 24 hours.
Instant midnight(DayDate d)
{
    return d.startOfDay(edsTestCalendar());
}

// The iCalendar date form, padded with zeros: 10 March 2026 gives 20260310.
std::string basic(DayDate d)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(d.year()), static_cast<int>(d.month()),
                  static_cast<int>(d.day()));
    return text;
}

// Takes minutes from midnight and wraps at 24 hours, so the caller must carry whole days into the
// date itself: 1530 minutes gives T013000, and the extra day is lost here.
std::string clock(int minutes)
{
    char text[16];
    std::snprintf(text, sizeof text, "T%02d%02d00", minutes / 60 % 24, minutes % 60);
    return text;
}

// One series: its master and its changed occurrences, as iCalendar text.
struct Series {
    // Shared by the master and its changed occurrences; together with RECURRENCE-ID it ties a
    // change to its series.
    std::string uid;
    // A bare VEVENT without the VCALENDAR around it, so it can be parsed alone or wrapped by
    // asCalendar.
    std::string master;
    std::vector<std::string> changed;
};

// A seeded random set of series around `today`.
class RandomSeries {
public:
    // The seed and the sequence of draws fix the whole set: a pick added to or removed from make
    // changes the series being made and those after it.
    explicit RandomSeries(unsigned seed) : random_(seed) {}

    // Draws the start and length first, then the rule, then the exceptions and changes, because
    // the days of the last two are worked out from the first day and the rule's step. The UID
    // comes from the index, so each series in one calendar needs its own index.
    Series make(int index, DayDate today)
    {
        Series series;
        series.uid = "random-" + std::to_string(index);
        // The last two entries are not zones: "floating" writes times with no zone, and "date"
        // makes the series all-day.
        static const char* const zones[] = {
            "Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Kolkata", "UTC", "floating", "date"};
        const std::string zone = zones[pick(7)];
        const bool allDay = zone == "date";
        // From 769 days before today to 30 days after, so some series begin only inside or after a
        // window.
        const DayDate first = today.addingDays(-pick(800) + 30);
        // Some start in the hour the clocks skip or repeat in spring and autumn.
        const int start = pick(8) == 0 ? 150 : pick(24) * 60 + pick(4) * 15;
        static const int lengths[] = {0, 30, 60, 180, 23 * 60, 25 * 60};
        // The unit depends on the kind of series: 1 to 3 days when all-day, otherwise minutes.
        // Zero makes an event without length, and 25 hours makes daily occurrences overlap.
        const int length = allDay ? 1 + pick(3) : lengths[pick(6)];
        // Writes one property line in the form the series' zone calls for, so start, end, EXDATE
        // and RECURRENCE-ID of a series agree in kind. An all-day series ignores the minutes.
        const auto time = [&](const char* name, DayDate d, int minutes) {
            if (allDay)
                return std::string(name) + ";VALUE=DATE:" + basic(d) + "\r\n";
            // Carries minutes past midnight into the date. The largest case is a 23:45 start, 25
            // hours long and moved by an hour: 2985 minutes is two days later at 01:45.
            const DayDate shifted = d.addingDays(minutes / (24 * 60));
            const std::string wall = basic(shifted) + clock(minutes);
            if (zone == "floating")
                return std::string(name) + ":" + wall + "\r\n";
            if (zone == "UTC")
                return std::string(name) + ":" + wall + "Z\r\n";
            // The text never defines the zone in a VTIMEZONE, so the reader has to know it by
            // name.
            return std::string(name) + ";TZID=" + zone + ":" + wall + "\r\n";
        };

        std::string rule;
        const int frequency = pick(4);
        // One draw in three repeats at every second or third period, the rest at each one.
        const int interval = pick(3) == 0 ? 2 + pick(2) : 1;
        // Days an occurrence falls on, for simple rules: exceptions and changes go there.
        int step = 0;
        // Monthly and yearly rules leave step at 0, as their occurrences are not a fixed number of
        // days apart.
        switch (frequency) {
        case 0:
            rule = "FREQ=DAILY";
            step = interval;
            break;
        case 1:
            rule = "FREQ=WEEKLY";
            if (pick(2) == 0) {
                static const char* const days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
                std::string list;
                for (int d = 0; d < 7; ++d)
                    if (pick(3) == 0)
                        list += std::string(list.empty() ? "" : ",") + days[d];
                // With no weekday drawn the rule stays a plain weekly one on the start's weekday,
                // so its step is known; with a BYDAY list it is not.
                if (!list.empty())
                    rule += ";BYDAY=" + list;
                else
                    step = 7 * interval;
                // The week's first day matters once weeks are skipped. For a Wednesday start every
                // second week on SU,WE, the Sunday four days later belongs to the first week when
                // weeks begin on Monday; with WKST=SU that Sunday opens a skipped week, and the
                // next one taken is 11 days after the start.
                if (pick(4) == 0)
                    rule += ";WKST=SU";
            } else {
                step = 7 * interval;
            }
            break;
        case 2: {
            rule = "FREQ=MONTHLY";
            static const char* const parts[] = {"",
                                                ";BYMONTHDAY=1,15",
                                                ";BYMONTHDAY=31",
                                                ";BYMONTHDAY=-1",
                                                ";BYDAY=2TU",
                                                ";BYDAY=-1FR",
                                                ";BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
                                                ";BYDAY=SA,SU;BYSETPOS=1,2"};
            // The empty entry leaves the day to the start, which may be one that some months lack,
            // as BYMONTHDAY=31 does. The count given to pick must match the table's length.
            rule += parts[pick(8)];
            break;
        }
        default: {
            rule = "FREQ=YEARLY";
            static const char* const parts[] = {"", ";BYMONTH=2;BYMONTHDAY=29", ";BYMONTH=3,10;BYDAY=-1SU",
                                                ";BYMONTH=11;BYDAY=4TH", ";BYYEARDAY=100"};
            // Includes days that move or go missing: 29 February exists in leap years only, and
            // day 100 is 10 April, or 9 April in a leap year.
            rule += parts[pick(5)];
            break;
        }
        }
        if (interval > 1)
            rule += ";INTERVAL=" + std::to_string(interval);
        // Half the draws add no end. With COUNT, many series are over long before the windows, for
        // example 80 daily occurrences that began two years ago.
        switch (pick(4)) {
        case 0:
            rule += ";COUNT=" + std::to_string(1 + pick(80));
            break;
        case 1: {
            // From 30 days before today to 59 after, which can even be before the series' first
            // day.
            const DayDate until = today.addingDays(pick(90) - 30);
            // The form has to suit the start: a date for all-day series, a UTC time for the
            // others, floating ones included. A date or floating UNTIL on a timed start is left to
            // EDS, and the test would then count the series as not taken.
            rule += ";UNTIL=" + basic(until) + (allDay ? "" : clock(pick(24 * 4) * 15) + "Z");
            break;
        }
        default:
            break;
        }

        std::string text = "BEGIN:VEVENT\r\nUID:" + series.uid + "\r\nSUMMARY:Random " + std::to_string(index) + "\r\n";
        text += time("DTSTART", first, start);
        // About a quarter give the end as DURATION instead of DTEND, so both forms are read.
        // All-day lengths are written in days, since part days such as PT5H on a date start are
        // refused.
        if (pick(4) == 0 && !allDay)
            text += "DURATION:PT" + std::to_string(length) + "M\r\n";
        else if (pick(4) == 0 && allDay)
            text += "DURATION:P" + std::to_string(length) + "D\r\n";
        else
            text += time("DTEND", allDay ? first.addingDays(length) : first, start + length);
        text += "RRULE:" + rule + "\r\n";

        // Occurrences near today for simple rules, any days near today for others.
        const auto nearToday = [&] {
            // Any day from 10 before today to 29 after, which may well not be an occurrence; an
            // exception that matches nothing is part of what is compared.
            if (step == 0)
                return today.addingDays(pick(40) - 10);
            // Counts the steps from the first day to today, then shifts by -1 to 4. With a first
            // day 100 days ago and a step of 7, 100 / 7 gives 14; a draw of 3 makes it 16, which
            // is day 112, or 12 days after today.
            const std::int64_t k = (today.julianDay() - first.julianDay()) / step + pick(6) - 1;
            // At least one step on, so for simple rules the first occurrence itself is never
            // removed or changed.
            return first.addingDays(std::max<std::int64_t>(k, 1) * step);
        };
        const int removed = pick(3);
        // The list is written by hand with a TZID, so it is kept to series in a named zone; others
        // get one EXDATE property for each day. The two days can turn out equal.
        if (removed == 2 && !allDay && zone != "floating" && zone != "UTC") {
            // Two in one property.
            text += "EXDATE;TZID=" + zone + ":" + basic(nearToday()) + clock(start) + "," + basic(nearToday()) +
                    clock(start) + "\r\n";
        } else {
            for (int r = 0; r < removed; ++r)
                text += time("EXDATE", nearToday(), start);
        }
        text += "END:VEVENT\r\n";
        series.master = text;

        // Up to two changes, drawn independently of the EXDATEs, so a change can fall on a removed
        // day and two changes can name the same occurrence.
        for (int c = pick(3); c > 0; --c) {
            const DayDate original = nearToday();
            // 0 cancels the occurrence, 1 moves it an hour later, 2 moves it to the next day. For
            // an all-day series 1 moves nothing, since time drops the minutes.
            const int moved = pick(3);
            std::string changed =
                "BEGIN:VEVENT\r\nUID:" + series.uid + "\r\nSUMMARY:Random " + std::to_string(index) + " changed\r\n";
            // Names the occurrence by its original start, not by the moved one below; this is what
            // links the change to the rule.
            changed += time("RECURRENCE-ID", original, start);
            const DayDate newDay = original.addingDays(moved == 2 ? 1 : 0);
            changed += time("DTSTART", newDay, start + (moved == 1 ? 60 : 0));
            // A changed all-day occurrence lasts one day, whatever the length of the series.
            changed += time("DTEND", allDay ? newDay.addingDays(1) : newDay, start + length + (moved == 1 ? 60 : 0));
            if (moved == 0)
                changed += "STATUS:CANCELLED\r\n";
            changed += "END:VEVENT\r\n";
            series.changed.push_back(std::move(changed));
        }
        return series;
    }

private:
    // Gives 0 to count - 1; count must be above zero, as it is the divisor.
    int pick(int count) { return static_cast<int>(random_() % static_cast<unsigned>(count)); }

    std::mt19937 random_;
};

std::string asCalendar(const Series& series)
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vantrel//Tests//EN\r\n" + series.master;
    for (const auto& changed : series.changed)
        text += changed;
    return text + "END:VCALENDAR\r\n";
}

// Whether our expander takes the series, read as the store reads it.
bool ownExpanderTakes(const std::string& master)
{
    eds::NativeComponent component(icalparser_parse_string(master.c_str()));
    // Text that does not parse adds no failure here; the callers notice it by the false result.
    if (!component)
        return false;
    // Zones are looked up by name among the built-in ones, which is enough because the generated
    // masters carry no zone definitions.
    eds::ReadContext context{"test", edsTestCalendar(), {}, [](const char* tzid) { return eds::builtinZone(tzid); }};
    const auto made = eds::SeriesExpander::make(component.get(), context);
    // The result holds either the expander or the reason for refusing, which is reported with the
    // master so that a failure can be reproduced.
    if (const auto* reason = std::get_if<std::string>(&made))
        ADD_FAILURE() << "not taken (" << *reason << "):\n" << master;
    return std::holds_alternative<eds::SeriesExpander>(made);
}

// Used to list differences only. Times are cut to whole seconds and other fields are left out, so
// two records can look alike here and still fail the comparison of the records themselves.
std::string describe(const EventRecord& record)
{
    return record.identifier + " " + record.title + " start " + std::to_string(wholeSecondsSince1970(record.start)) +
           " end " + std::to_string(wholeSecondsSince1970(record.end)) + " occurrence " +
           (record.occurrenceDate ? std::to_string(wholeSecondsSince1970(*record.occurrenceDate)) : "-") +
           (record.isDetached ? " detached" : "");
}

class EdsSeriesExpanderTest : public ::testing::Test {
protected:
    // Each test gets a new store, while the bus serves the whole program. A failed assertion here
    // keeps the test body from running.
    void SetUp() override
    {
        store_ = std::make_unique<EdsEventStore>(options());
        ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
            << store_->connectionProblem();
    }

    std::vector<EventRecord> read(const std::vector<std::string>& calendars, Instant from, Instant to, bool own)
    {
        // The switch belongs to the store and stays as set, so it is set before each read.
        EdsTestCalendars::setOwnExpansion(*store_, own);
        auto records = store_->events(from, to, calendars);
        // The comparison goes position by position, so both sides are put in one order that does
        // not depend on the expander. A moved occurrence can start together with another of its
        // series, which is why the detached flag and title are compared too.
        std::sort(records.begin(), records.end(), [](const EventRecord& a, const EventRecord& b) {
            return std::tie(a.identifier, a.start, a.isDetached, a.title) <
                   std::tie(b.identifier, b.start, b.isDetached, b.title);
        });
        return records;
    }

    // Both expanders over each window: the same records, one by one.
    void expectSameRecords(const std::vector<std::string>& calendars,
                           const std::vector<std::pair<DayDate, int>>& windows)
    {
        for (const auto& [first, days] : windows) {
            SCOPED_TRACE("window from " + basic(first) + ", " + std::to_string(days) + " days");
            const Instant from = midnight(first);
            // Adds calendar days before taking midnight, so the window ends at a day's start even
            // when the clocks change inside it.
            const Instant to = midnight(first.addingDays(days));
            const auto own = read(calendars, from, to, true);
            const auto reference = read(calendars, from, to, false);
            // Two empty results would be equal and prove nothing.
            EXPECT_FALSE(reference.empty());
            EXPECT_EQ(own.size(), reference.size());
            EXPECT_TRUE(own == reference);
            // What only one side has, a few of each.
            std::multiset<std::string> ours, theirs;
            for (const auto& record : own)
                ours.insert(describe(record));
            for (const auto& record : reference)
                theirs.insert(describe(record));
            std::vector<std::string> onlyOurs, onlyTheirs;
            std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
            std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
            // One wrong rule can differ on hundreds of days, so the report stops at eight for each
            // side.
            for (std::size_t i = 0; i < std::min<std::size_t>(onlyOurs.size(), 8); ++i)
                ADD_FAILURE() << "only ours:      " << onlyOurs[i];
            for (std::size_t i = 0; i < std::min<std::size_t>(onlyTheirs.size(), 8); ++i)
                ADD_FAILURE() << "only reference: " << onlyTheirs[i];
        }
        // Leaves the store on our own expander, whatever the last read used.
        EdsTestCalendars::setOwnExpansion(*store_, true);
    }

    std::unique_ptr<EdsEventStore> store_;
};

TEST_F(EdsSeriesExpanderTest, TheBenchmarkDataSetExpandsAsEdsExpandsIt)
{
    // A fixed day keeps the generated data the same on each run and puts the European clock change
    // of 29 March 2026 within reach of the windows.
    const DayDate today = day(2026, 3, 10);
    EdsDataSetShape shape;
    shape.calendars = 3;
    shape.events = 1'400; // 1,000 single events and the 400 series
    shape.taskLists = 0;
    shape.tasks = 0;
    const auto calendars = EdsDataSet::generate(shape, today);
    for (const auto& calendar : calendars)
        for (const auto& item : calendar.items)
            if (item.find("RRULE") != std::string::npos) {
                // If a series were left to EDS, the comparison would set EDS against itself and
                // pass without testing our expander.
                EXPECT_TRUE(ownExpanderTakes(item));
            }
    ASSERT_TRUE(EdsDataSet::write(calendars, *store_));
    std::vector<std::string> ids;
    for (const auto& info : store_->calendarInfos(EventEntity::event))
        if (info.title.starts_with("Calendar "))
            ids.push_back(info.id);
    // Ensures that the title prefix found exactly the calendars just written, and no others.
    ASSERT_EQ(ids.size(), 3u);
    expectSameRecords(ids, {{today, 1},
                            {today, 7},
                            {today.addingDays(-1), 31},
                            {today.addingDays(-7), 42},
                            {today.addingDays(-300), 30},
                            {day(2026, 3, 25), 10}});
}

TEST_F(EdsSeriesExpanderTest, RandomSeriesExpandAsEdsExpandsThem)
{
    const DayDate today = day(2026, 3, 10);
    const std::string calendar = store_->addLocalCalendar("Random series", "#3366cc", EventEntity::event);
    // Changing the seed replaces all the series, so a failure seen with one seed has to be studied
    // with the same one.
    RandomSeries random(20261214);
    int taken = 0;
    constexpr int count = 500;
    for (int i = 0; i < count; ++i) {
        const Series series = random.make(i, today);
        SCOPED_TRACE(series.master);
        taken += ownExpanderTakes(series.master) ? 1 : 0;
        EdsTestCalendars::importICalendar(*store_, calendar, asCalendar(series), EventEntity::event);
    }
    // Requires each random series to be accepted, so make must draw only forms our expander reads.
    EXPECT_EQ(taken, count);
    // The spring windows take in the clock changes of New York on 8 March and Berlin on 29 March,
    // the October one those of Berlin on 25 October and New York on 1 November. Another crosses
    // the new year, and the last covers 400 days at once.
    expectSameRecords({calendar}, {{today, 7},
                                   {today.addingDays(-1), 31},
                                   {day(2026, 3, 22), 14},
                                   {day(2026, 3, 1), 42},
                                   {day(2026, 10, 20), 16},
                                   {day(2025, 12, 28), 7},
                                   {day(2025, 3, 1), 400}});
}

// What the expander leaves to EDS, read as the store reads a master.
TEST(SeriesExpanderTest, LeavesToEdsWhatItDoesNotReadAsLibicalDoes)
{
    // 5 January 2026 is a Monday, and 09:00 lies well outside the hours in which clocks change.
    const std::string start = "DTSTART;TZID=Europe/Berlin:20260105T090000\r\n";
    struct Row {
        const char* name;
        std::string properties;
        bool taken;
    };
    // What decides is often whether a value can be set against the start without guessing: a UTC
    // EXDATE of 08:00 is an instant, 09:00 in Berlin in January, and is taken, while a floating or
    // date one on a zoned start is not.
    const std::vector<Row> rows = {
        {"plain weekly", start + "RRULE:FREQ=WEEKLY;BYDAY=MO,WE\r\n", true},
        {"RDATE", start + "RRULE:FREQ=WEEKLY\r\nRDATE;TZID=Europe/Berlin:20260107T090000\r\n", false},
        {"only RDATE", start + "RDATE;TZID=Europe/Berlin:20260107T090000\r\n", false},
        {"EXRULE", start + "RRULE:FREQ=DAILY\r\nEXRULE:FREQ=WEEKLY\r\n", false},
        {"two rules", start + "RRULE:FREQ=DAILY\r\nRRULE:FREQ=WEEKLY\r\n", false},
        {"hourly", start + "RRULE:FREQ=HOURLY\r\n", false},
        {"BYHOUR", start + "RRULE:FREQ=DAILY;BYHOUR=9,17\r\n", false},
        {"ordinal in weekly", start + "RRULE:FREQ=WEEKLY;BYDAY=1MO\r\n", false},
        {"unknown zone", "DTSTART;TZID=Nowhere/Land:20260105T090000\r\nRRULE:FREQ=DAILY\r\n", false},
        {"date EXDATE on a timed start", start + "RRULE:FREQ=DAILY\r\nEXDATE;VALUE=DATE:20260106\r\n", false},
        {"floating EXDATE on a zoned start", start + "RRULE:FREQ=DAILY\r\nEXDATE:20260106T090000\r\n", false},
        {"UTC EXDATE on a zoned start", start + "RRULE:FREQ=DAILY\r\nEXDATE:20260106T080000Z\r\n", true},
        {"date UNTIL on a timed start", start + "RRULE:FREQ=DAILY;UNTIL=20260110\r\n", false},
        {"UTC UNTIL on a floating start", "DTSTART:20260105T090000\r\nRRULE:FREQ=DAILY;UNTIL=20260110T000000Z\r\n",
         true},
        {"floating UNTIL", start + "RRULE:FREQ=DAILY;UNTIL=20260110T000000\r\n", false},
        {"floating start", "DTSTART:20260105T090000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n", true},
        {"part days on an all-day start", "DTSTART;VALUE=DATE:20260105\r\nDURATION:PT5H\r\nRRULE:FREQ=DAILY\r\n",
         false},
        {"all day", "DTSTART;VALUE=DATE:20260105\r\nDTEND;VALUE=DATE:20260106\r\nRRULE:FREQ=YEARLY\r\n", true},
    };
    eds::ReadContext context{"test", edsTestCalendar(), {}, [](const char* tzid) { return eds::builtinZone(tzid); }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = "BEGIN:VEVENT\r\nUID:one\r\n" + row.properties + "END:VEVENT\r\n";
        eds::NativeComponent component(icalparser_parse_string(text.c_str()));
        // Text that failed to parse must not pass for a series that was refused.
        ASSERT_TRUE(component);
        EXPECT_EQ(std::holds_alternative<eds::SeriesExpander>(eds::SeriesExpander::make(component.get(), context)),
                  row.taken);
    }
}

// Starts in the small hours of zones that change to or from daylight-saving
// time are left to EDS for windows in such years; other zones and UTC are not.
TEST(SeriesExpanderTest, LeavesStartsInTheHoursClocksChangeToEds)
{
    struct Row {
        const char* start;
        bool expanded;
    };
    // The limit lies at 04:00 local time: 03:59:59 is left to EDS, 04:00:00 is expanded. UTC and
    // Kolkata have no clock changes, so 02:30 is expanded there, as is an all-day start.
    const Row rows[] = {
        {"DTSTART;TZID=Europe/Berlin:20260105T023000", false},
        {"DTSTART;TZID=Europe/Berlin:20260105T035959", false},
        {"DTSTART;TZID=Europe/Berlin:20260105T040000", true},
        {"DTSTART:20260105T023000", false}, // floating: the calendar's zone
        {"DTSTART:20260105T023000Z", true},
        {"DTSTART;TZID=Asia/Kolkata:20260105T023000", true},
        {"DTSTART;VALUE=DATE:20260105", true},
    };
    eds::ReadContext context{"test", edsTestCalendar(), {}, [](const char* tzid) { return eds::builtinZone(tzid); }};
    const PlatformCalendar calendar = edsTestCalendar();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.start);
        const std::string text =
            std::string("BEGIN:VEVENT\r\nUID:one\r\n") + row.start + "\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n";
        eds::NativeComponent component(icalparser_parse_string(text.c_str()));
        ASSERT_TRUE(component);
        const auto made = eds::SeriesExpander::make(component.get(), context);
        // All these rows are accepted by make; the refusal comes later, for a window, as an empty
        // optional from instances.
        ASSERT_TRUE(std::holds_alternative<eds::SeriesExpander>(made));
        // European clocks do not change from 1 to 8 March, yet the early Berlin starts are still
        // refused: the year decides, not the window.
        const auto instances = std::get<eds::SeriesExpander>(made).instances(midnight(day(2026, 3, 1)),
                                                                             midnight(day(2026, 3, 8)), calendar);
        EXPECT_EQ(instances.has_value(), row.expanded);
        if (instances) {
            // Seven days hold seven starts of a daily series; only this lower bound is checked.
            EXPECT_GE(instances->size(), 7u);
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
