// A series cut at a later occurrence, on plain iCalendar components: the
// master ended before it keeps exactly its earlier instances, and a new
// series from it on with the master's rules carried over has exactly the
// later ones, whatever ends the series (no end, a COUNT, an UNTIL before, at
// or after the last day's time, a DATE UNTIL, an UNTIL on a floating start),
// also when the new series starts at another time. EXDATEs and RDATEs from
// the cut on leave the master; the earlier ones stay.
#include "EventService/Eds/EdsSeriesCut.h"

#include "support/EdsTestSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

using Component = std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)>;

Component parse(const std::string& lines)
{
    return Component(
        icalcomponent_new_from_string(("BEGIN:VEVENT\r\nUID:series\r\n" + lines + "END:VEVENT\r\n").c_str()),
        &icalcomponent_free);
}

Instant berlin(int year, int month, int day, int hour = 0, int minute = 0)
{
    return *edsTestCalendar().instant(year, month, day, hour, minute);
}

// The calendar of the cases: Berlin, whatever the machine's zone.
eds::ReadContext context()
{
    return {"test", edsTestCalendar(), {}, {}};
}

// The instances of a component's rules as libical's iterator walks them
// from DTSTART (the calendar service's count), in order, each once, up to
// the end of 2027.
std::vector<Instant> instances(icalcomponent* component)
{
    const Instant end = berlin(2028, 1, 1);
    const eds::ReadContext read = context();
    const auto start = eds::timeProperty(component, ICAL_DTSTART_PROPERTY, &read);
    std::vector<Instant> result;
    if (!start)
        return result;
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY); property != nullptr;
         property = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY)) {
        icalrecur_iterator* walk = icalrecur_iterator_new(icalproperty_get_rrule(property), *start);
        for (icaltimetype at = icalrecur_iterator_next(walk);
             !icaltime_is_null_time(at) && eds::instantOf(at, read.calendar) < end; at = icalrecur_iterator_next(walk))
            result.push_back(eds::instantOf(at, read.calendar));
        icalrecur_iterator_free(walk);
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

std::string rules(icalcomponent* component)
{
    std::string result;
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY); property != nullptr;
         property = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY))
        result += icalproperty_as_ical_string(property);
    return result;
}

struct CutCase {
    const char* name;
    // The series' lines (DTSTART and RRULE, any EXDATEs and RDATEs).
    const char* series;
    // The occurrence it is cut at, an index into its instances.
    std::size_t cutAt;
    // How far the new series' start moves from that occurrence.
    int movedMinutes;
    // The instances before the cut and from it on, and the master's rule
    // once ended.
    std::size_t before;
    std::size_t after;
    const char* endedRule;
};

void PrintTo(const CutCase& cut, std::ostream* out)
{
    *out << cut.name;
}

// The weekly series of 6 January 2027 at 10:00 in Berlin (09:00 UTC): its
// UNTIL on 10 March before, at and after that day's time.
const CutCase cutCases[] = {
    {"NoEnd", "DTSTART;TZID=Europe/Berlin:20270106T100000\r\nRRULE:FREQ=WEEKLY\r\n", 3, 0, 3, 49,
     "FREQ=WEEKLY;UNTIL=20270127T085959Z"},
    {"Count", "DTSTART;TZID=Europe/Berlin:20270106T100000\r\nRRULE:FREQ=WEEKLY;COUNT=9\r\n", 3, 0, 3, 6,
     "FREQ=WEEKLY;COUNT=3"},
    {"UntilBeforeTheLastDaysTime",
     "DTSTART;TZID=Europe/Berlin:20270106T100000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270310T080000Z\r\n", 3, 0, 3, 6,
     "FREQ=WEEKLY;UNTIL=20270127T085959Z"},
    {"UntilAtTheLastDaysTime",
     "DTSTART;TZID=Europe/Berlin:20270106T100000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270310T090000Z\r\n", 3, 0, 3, 7,
     "FREQ=WEEKLY;UNTIL=20270127T085959Z"},
    {"UntilAfterTheLastDaysTime",
     "DTSTART;TZID=Europe/Berlin:20270106T100000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270310T225959Z\r\n", 3, 0, 3, 7,
     "FREQ=WEEKLY;UNTIL=20270127T085959Z"},
    {"DateUntil", "DTSTART;VALUE=DATE:20270106\r\nRRULE:FREQ=WEEKLY;UNTIL=20270310\r\n", 3, 0, 3, 7,
     "FREQ=WEEKLY;UNTIL=20270126"},
    {"FloatingUntil", "DTSTART:20270106T100000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270310T095959\r\n", 3, 0, 3, 6,
     "FREQ=WEEKLY;UNTIL=20270127T095959"},
    // The new series two hours earlier: 10 March at 08:00 (07:00 UTC) would
    // fall before the UNTIL as it stood.
    {"UntilBeforeTheLastDaysTimeMovedEarlier",
     "DTSTART;TZID=Europe/Berlin:20270106T100000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270310T080000Z\r\n", 3, -120, 3, 6,
     "FREQ=WEEKLY;UNTIL=20270127T085959Z"},
    // An hour later, 10 March at 11:00 is still before the UNTIL at the end
    // of the day, which stays as it is.
    {"UntilAtTheEndOfTheDayMovedLater",
     "DTSTART;TZID=Europe/Berlin:20270106T100000\r\nRRULE:FREQ=WEEKLY;UNTIL=20270310T225959Z\r\n", 3, 60, 3, 7,
     "FREQ=WEEKLY;UNTIL=20270127T085959Z"},
    // A COUNT that ended before the cut already stays.
    {"DailyCountThenMore",
     "DTSTART;TZID=Europe/Berlin:20270106T100000\r\nRRULE:FREQ=DAILY;COUNT=5\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n", 6, 0, 6,
     3, "FREQ=DAILY;COUNT=5"},
};

class EdsSeriesCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(EdsSeriesCutTest, TheTwoSeriesHaveExactlyTheInstancesTheSeriesHad)
{
    const CutCase& cut = GetParam();
    const Component master = parse(cut.series);
    ASSERT_TRUE(master);
    const std::vector<Instant> all = instances(master.get());
    ASSERT_GT(all.size(), cut.cutAt);
    const Instant date = all[cut.cutAt];

    Component ended(icalcomponent_new_clone(master.get()), &icalcomponent_free);
    eds::SeriesCut::endBefore(ended.get(), date, context());
    const std::vector<Instant> earlier = instances(ended.get());
    EXPECT_EQ(earlier, std::vector<Instant>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(cut.cutAt)));
    EXPECT_EQ(earlier.size(), cut.before);
    EXPECT_NE(rules(ended.get()).find(cut.endedRule), std::string::npos) << rules(ended.get());

    // The new series as a split writes it: the occurrence's component with
    // its start, then the master's rules carried over.
    Component series(icalcomponent_new_clone(master.get()), &icalcomponent_free);
    eds::removeRepetition(series.get());
    icalproperty* start = icalcomponent_get_first_property(series.get(), ICAL_DTSTART_PROPERTY);
    const Instant moved = addingSeconds(date, std::int64_t{cut.movedMinutes} * 60);
    // The wall time in Berlin, the zone of the cases' TZIDs and calendar.
    icaltimetype newStart = eds::floatingTime(moved, edsTestCalendar().timeZone());
    if (icalproperty_get_dtstart(start).is_date)
        newStart = eds::dateOf(DayDate::containing(moved, edsTestCalendar()));
    icalproperty_set_dtstart(start, newStart);
    eds::SeriesCut::carryRules(master.get(), series.get(), date, context());
    const std::vector<Instant> later = instances(series.get());
    std::vector<Instant> expected;
    for (std::size_t k = cut.cutAt; k < all.size(); ++k)
        expected.push_back(addingSeconds(all[k], std::int64_t{cut.movedMinutes} * 60));
    EXPECT_EQ(later, expected) << rules(series.get());
    EXPECT_EQ(later.size(), cut.after) << rules(series.get());
    // An UNTIL that ends the moved series where it ended is kept.
    if (std::string(cut.name) == "UntilAtTheEndOfTheDayMovedLater") {
        EXPECT_EQ(rules(series.get()), "RRULE:FREQ=WEEKLY;UNTIL=20270310T225959Z\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Series, EdsSeriesCutTest, ::testing::ValuesIn(cutCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The EXDATEs and RDATEs from the cut on leave the master, the earlier ones
// stay; the rest of the master is untouched.
TEST(EdsSeriesCutDatesTest, LaterExceptionsLeaveTheMaster)
{
    const Component master = parse("DTSTART;TZID=Europe/Berlin:20270106T100000\r\nRRULE:FREQ=WEEKLY\r\n"
                                   "EXDATE;TZID=Europe/Berlin:20270113T100000\r\n"
                                   "EXDATE;TZID=Europe/Berlin:20270210T100000\r\n"
                                   "RDATE;TZID=Europe/Berlin:20270115T150000\r\n"
                                   "RDATE;VALUE=PERIOD:20270212T140000Z/PT1H\r\n"
                                   "X-KEPT:yes\r\nSUMMARY:Weekly\r\n");
    eds::SeriesCut::endBefore(master.get(), berlin(2027, 1, 27, 10), context());
    const std::string text = icalcomponent_as_ical_string(master.get());
    for (const char* kept : {"EXDATE;TZID=Europe/Berlin:20270113T100000", "RDATE;TZID=Europe/Berlin:20270115T150000",
                             "X-KEPT:yes", "SUMMARY:Weekly", "UNTIL=20270127T085959Z"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
    for (const char* gone : {"20270210T100000", "20270212T140000Z"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in\n" << text;
}

// A COUNT carried over keeps the end the calendar service worked out for
// it; the rule of a series with a count is counted in the same days.
TEST(EdsSeriesCutDatesTest, ACarriedCountKeepsItsStoredEnd)
{
    const Component master = parse("DTSTART;TZID=Europe/Berlin:20270106T100000\r\n"
                                   "RRULE;X-EVOLUTION-ENDDATE=20270303T090000Z:FREQ=WEEKLY;COUNT=9\r\n");
    Component series = parse("DTSTART;TZID=Europe/Berlin:20270127T100000\r\nRRULE:FREQ=WEEKLY;COUNT=9\r\n");
    eds::SeriesCut::carryRules(master.get(), series.get(), berlin(2027, 1, 27, 10), context());
    EXPECT_EQ(rules(series.get()), "RRULE;X-EVOLUTION-ENDDATE=20270303T090000Z:FREQ=WEEKLY;COUNT=6\r\n");

    RecurrenceRule weekly;
    weekly.frequency = RecurrenceRule::Frequency::weekly;
    weekly.end = RecurrenceRule::End::count(9);
    const RecurrenceRule going =
        eds::SeriesCut::ruleGoingOnFrom(weekly, berlin(2027, 1, 6, 10), berlin(2027, 1, 27, 10), edsTestCalendar());
    EXPECT_EQ(going.end.countValue(), std::optional<std::int64_t>(6));
}

} // namespace VANTREL_TEST_FILE
} // namespace
