// Costs of the calendar model's basic values: integer day arithmetic, the
// conversions between days and instants, week numbers and localized texts.

#include <benchmark/benchmark.h>

#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/SystemZoneFiles.h"
#include "CalendarCore/Time/TimeZoneSet.h"
#include "CalendarCore/Time/WeekNumbering.h"
#include "CalendarCore/Time/ZoneInfoFile.h"
#include "CalendarCore/Time/ZoneRuleBuilder.h"

#include <fstream>
#include <iterator>
#include <memory>

#include <unicode/basictz.h>

namespace {

using namespace vantrel;

const PlatformTimeZone& berlin()
{
    // Looked up once, on the first call. Later calls only return the reference, so a benchmark can
    // call this inside its timed loop without paying for the lookup again.
    static const PlatformTimeZone zone = *PlatformTimeZone::named("Europe/Berlin");
    return zone;
}

void DayArithmetic(benchmark::State& state)
{
    DayDate d = *DayDate::make(2024, 1, 31);
    for (auto _ : state) {
        // Each pass starts from the date the last one produced, so the work cannot be folded into
        // a constant or moved out of the loop.
        d = d.addingMonths(1).addingDays(-3).next(Weekday::monday, true);
        // The library chooses the number of passes, so the date is sent back to its start once it
        // passes the year 3000 instead of growing without limit.
        if (d.year() > 3000)
            d = *DayDate::make(2024, 1, 31);
        benchmark::DoNotOptimize(d.weekday());
    }
}
BENCHMARK(DayArithmetic);

void IsoWeeksOfAMonthGrid(benchmark::State& state)
{
    // A Monday that already belongs to ISO week 1 of 2025. The six rows run from 30 December to 3
    // February, weeks 1 to 6, so the first row crosses the year boundary.
    const DayDate first = *DayDate::make(2024, 12, 30);
    for (auto _ : state) {
        for (int row = 0; row < 6; ++row)
            benchmark::DoNotOptimize(WeekNumbering::isoWeek(first.addingDays(row * 7)));
    }
}
BENCHMARK(IsoWeeksOfAMonthGrid);

void DayStartsOfAMonthGrid(benchmark::State& state)
{
    const PlatformCalendar cal("de_DE", berlin());
    // The 42 days run from 25 March to 5 May and include 31 March, when Berlin moves its clocks
    // forward and the day has only 23 hours.
    const DayDate first = *DayDate::make(2024, 3, 25);
    for (auto _ : state) {
        for (int i = 0; i < 42; ++i)
            benchmark::DoNotOptimize(first.addingDays(i).startOfDay(cal));
    }
}
BENCHMARK(DayStartsOfAMonthGrid);

void AgendaHeadings(benchmark::State& state)
{
    const DateRangeFormatting f("en_US", berlin(), PlatformCalendar("en_US", berlin()));
    // A fixed today keeps the headings the same on every run. The loop covers that day itself up
    // to 20 March.
    const DayDate today = *DayDate::make(2024, 3, 7);
    for (auto _ : state) {
        for (int i = 0; i < 14; ++i) {
            benchmark::DoNotOptimize(
                f.relativeDayName(today.addingDays(i), today, DateRangeFormatting::RelativeDayLabels::english));
        }
    }
}
BENCHMARK(AgendaHeadings);

void TimeRanges(benchmark::State& state)
{
    const DateRangeFormatting f("en_GB", berlin(), PlatformCalendar("en_GB", berlin()));
    const DayDate d = *DayDate::make(2024, 3, 7);
    // Both instants are made with the formatter's own calendar and before the loop, so only the
    // formatting is timed.
    const Instant start = d.date(f.calendar(), std::nullopt, 9, 30);
    const Instant end = d.date(f.calendar(), std::nullopt, 11, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.timeRangeString(start, end));
}
BENCHMARK(TimeRanges);

void EightClocks(benchmark::State& state)
{
    // The zones differ in kind: Kolkata has a half-hour offset, Lord Howe shifts its clocks by
    // half an hour, and Nairobi has no summer time.
    const TimeZoneSet set =
        TimeZoneSet::fromIdentifiers({"Europe/London", "America/New_York", "Asia/Tokyo", "Australia/Lord_Howe",
                                      "Pacific/Apia", "Asia/Kolkata", "America/Los_Angeles", "Africa/Nairobi"});
    const Instant now = instantFromWholeSeconds(1719835200);
    for (auto _ : state)
        benchmark::DoNotOptimize(set.clocks(now, berlin(), "en_US"));
}
BENCHMARK(EightClocks);

} // namespace

// A zone made from the system's zone file: read once per zone in a process.
void ZoneFromTheSystemsFile(benchmark::State& state)
{
    // The file is read before the loop, so the timing covers parsing and building from memory, not
    // disk access.
    std::ifstream in(SystemZoneFiles::directory() + "/America/New_York", std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    for (auto _ : state) {
        const auto parsed = ZoneInfoFile::parse(bytes);
        std::string error;
        if (parsed.file)
            benchmark::DoNotOptimize(ZoneRuleBuilder::build(*parsed.file, "America/New_York", error));
    }
}
BENCHMARK(ZoneFromTheSystemsFile);

// What every calendar and formatter given a zone pays for its copy.
void CopyOfASystemZone(benchmark::State& state)
{
    const PlatformTimeZone zone = *PlatformTimeZone::named("America/New_York");
    // The clone belongs to the caller. The unique_ptr frees it within the pass, so the time covers
    // both making and destroying a copy.
    for (auto _ : state)
        benchmark::DoNotOptimize(std::unique_ptr<icu::TimeZone>(zone.icuZone().clone()));
}
BENCHMARK(CopyOfASystemZone);

BENCHMARK_MAIN();
