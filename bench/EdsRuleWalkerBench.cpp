// The rule walker (series by the second, minute or hour that the EDS store
// expands itself) over the windows the panel reads: a day and a month of a
// series that started long before, at the limit of instances the store asks
// for. Each case reports the instances it gave.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "EventService/Eds/EdsGlib.h"
#include "EventService/Eds/EdsReads.h"
#include "EventService/Eds/EdsRuleWalker.h"

namespace vantrel {
namespace {

struct Case {
    const char* name;
    const char* properties;
    int windowDays;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"secondly_since_2024_day", "DTSTART:20240101T000000Z\r\nRRULE:FREQ=SECONDLY\r\n", 1},
        {"minutely_since_2024_day", "DTSTART;TZID=America/New_York:20240101T093000\r\nRRULE:FREQ=MINUTELY\r\n", 1},
        {"minutely_15_since_2024_month",
         "DTSTART;TZID=Asia/Kolkata:20240101T231500\r\nRRULE:FREQ=MINUTELY;INTERVAL=15\r\n", 31},
        {"hourly_since_2000_month", "DTSTART;TZID=Europe/Berlin:20000101T224500\r\nRRULE:FREQ=HOURLY\r\n", 31},
        {"hourly_byminute_since_2024_month",
         "DTSTART:20240101T000000Z\r\nRRULE:FREQ=HOURLY;BYMINUTE=0,10,20,30,40,50;BYSECOND=0,20,40\r\n", 31},
        {"daily_byhour_since_2000_month", "DTSTART:20000101T090000Z\r\nRRULE:FREQ=DAILY;BYHOUR=9,13,17\r\n", 31},
    };
    return all;
}

void walk(benchmark::State& state, const Case& c)
{
    const std::string text =
        std::string("BEGIN:VEVENT\r\nUID:bench\r\n") + c.properties + "DURATION:PT30M\r\nEND:VEVENT\r\n";
    eds::NativeComponent master(icalparser_parse_string(text.c_str()));
    const eds::ReadContext context{"bench",
                                   PlatformCalendar("en_US", *PlatformTimeZone::named("Europe/Berlin")),
                                   {},
                                   [](const char* tzid) { return eds::builtinZone(tzid); }};
    const auto walker = eds::RuleWalker::make(master.get(), context);
    if (!walker) {
        state.SkipWithError("the walker does not take the series");
        return;
    }
    // 2026-03-10, 23:00 UTC.
    const Instant from{std::chrono::seconds(1'773'183'600)};
    const Instant to = addingSeconds(from, std::int64_t{86'400} * c.windowDays);
    const std::size_t limit = eds::Reads::occurrenceLimit(from, to);
    std::size_t instances = 0;
    bool cut = false;
    for (auto _ : state) {
        auto result = walker->instances(from, to, limit);
        instances = result.instances.size();
        cut = result.cut;
        benchmark::DoNotOptimize(result);
    }
    state.counters["instances"] = static_cast<double>(instances);
    state.counters["cut"] = cut ? 1 : 0;
}

const bool registered = [] {
    for (const auto& c : cases())
        benchmark::RegisterBenchmark((std::string("Walk/") + c.name).c_str(), walk, c)->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace
} // namespace vantrel

BENCHMARK_MAIN();
