// Speed of the quick-entry parser, which runs after every pause in typing:
// 1,000 typical lines of 20-80 characters (built from the language's example
// sentences and varied words with a fixed seed) with per-line median and p99,
// a 2,000-character paste, and the first parse of the process (ICU set-up
// included), timed before any benchmark runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "CalendarCore/QuickEntry/QuickEntryIntent.h"
#include "CalendarCore/QuickEntry/QuickEntryParser.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

// Written once by main before the benchmarks run, then read by BM_TypicalLine, which reports both
// as counters. This one counts from the moment the calendar is ready; the one below also includes
// building the calendar.
double firstParseMicroseconds = 0;
double firstParseWithCalendarMicroseconds = 0;

PlatformCalendar benchCalendar()
{
    // Locale, zone and calendar are fixed so that results don't depend on the machine's settings.
    // The zone lookup is dereferenced unchecked, so the system must know Europe/London.
    return PlatformCalendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian");
}

QuickEntryParser::Options benchOptions()
{
    return {3600, 300, std::nullopt};
}

Instant benchNow()
{
    // A fixed "now" makes relative phrases such as "tomorrow" or "in 20 min" mean the same in
    // every run.
    return instantFromWholeSeconds(1710930000);
} // Wednesday 20 March 2024, 10:20 in London

// The seeded draws pick entries by index and table size, so adding, removing or moving one changes
// the generated lines, and timings from before and after no longer compare.
const std::vector<std::string> phrases{"Lunch with Vod tomorrow 1pm 45m /Work",
                                       "Standup 9:30 for 15 min",
                                       "Call in 20 min",
                                       "Gym in 2 hours for 1h",
                                       "Dinner at 7 pm",
                                       "Coffee @home",
                                       "Meet 3 /Home /Work",
                                       "Trip 12-14 march",
                                       "Review 12-14",
                                       "Meeting next fri 10am",
                                       "Review in 2 weeks",
                                       "Holiday all day tomorrow",
                                       "Party 14/3",
                                       "Lunch at Cafe Rouge, tomorrow",
                                       "Dentist 3pm alert 1h before",
                                       "Shift 10pm-2am",
                                       "Review 10-12pm",
                                       "Shift from 9 to 5",
                                       "Trip dec 28 - jan 3",
                                       "Dentist on the 5th",
                                       "Call day after tomorrow",
                                       "remind me to call mum friday 6pm",
                                       "Sprint 9-11 for 30m",
                                       "Offsite all day in 2 hours",
                                       "1pm tomorrow lunch /Work",
                                       "Trip 22-24 march 2026",
                                       "todo: pay rent /Chores",
                                       "Gym wed 7am",
                                       "Look at the report",
                                       "Read chapters 3 to 5",
                                       "sat exam",
                                       "Call mum"};
const std::vector<std::string> fillers{
    "with",     "Ann",       "and",       "Bo",     "about",   "the",      "budget",   "quarterly",
    "planning", "review",    "notes",     "team",   "sync",    "draft",    "proposal", "Caf\xC3\xA9",
    "client",   "follow-up", "invoice",   "slides", "kickoff", "for",      "project",  "Nova",
    "design",   "1:1",       "interview", "call",   "weekly",  "check-in", "demo",     "retro"};

std::vector<std::string> typicalLines()
{
    std::mt19937 rng(42);
    std::vector<std::string> lines;
    // Counts accepted lines, not attempts: a rejected line is simply drawn again.
    while (lines.size() < 1000) {
        std::string line = phrases[rng() % phrases.size()];
        // Pad with ordinary words, before or after the phrase, up to 20-80 characters.
        const std::size_t target = 20 + rng() % 61;
        // Sizes are in bytes, so the accented filler counts as five. A phrase already at or above
        // the target gets no padding.
        while (line.size() < target) {
            const std::string& word = fillers[rng() % fillers.size()];
            // Stops before a word would push the line past 80. At 75 bytes with "quarterly" next,
            // 75 + 1 + 9 = 85, so the line stays at 75.
            if (line.size() + 1 + word.size() > 80)
                break;
            line = rng() % 2 ? line + " " + word : word + " " + line;
        }
        // With the present tables this holds for each line: fillers have at most 9 bytes, so the
        // break above needs at least 71. The test matters once a phrase longer than 80 bytes is
        // added.
        if (line.size() >= 20 && line.size() <= 80)
            lines.push_back(line);
    }
    return lines;
}

std::string paste()
{
    std::string text;
    std::mt19937 rng(7);
    while (text.size() < 2000) {
        // About one piece in four is a whole phrase, the rest single words, so the parser meets
        // many competing dates and times in one text.
        text += rng() % 4 == 0 ? phrases[rng() % phrases.size()] : fillers[rng() % fillers.size()];
        text += rng() % 9 == 0 ? ". " : " ";
    }
    // The loop ends at or above 2,000 bytes; the cut makes the length exact and may end the text
    // inside a word.
    text.resize(2000);
    return text;
}

void BM_TypicalLine(benchmark::State& state)
{
    // Lines and parser are built before the loop, so their cost is in neither the samples nor the
    // library's own timing.
    const std::vector<std::string> lines = typicalLines();
    const QuickEntryParser parser(benchCalendar(), benchOptions());
    const Instant now = benchNow();
    std::vector<double> samples;
    // Room for 1,048,576 samples up front, so that no push_back reallocates inside the timed loop.
    samples.reserve(1 << 20);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& line = lines[i++ % lines.size()];
        // These two clock reads enclose the parse alone. The time the library reports per
        // iteration also contains the reads and the bookkeeping below.
        const auto begin = Clock::now();
        auto parsed = parser.parse(line, now);
        const auto end = Clock::now();
        benchmark::DoNotOptimize(parsed);
        // Once the reserved room is full, further samples are dropped instead of growing the
        // vector; the loop itself goes on.
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    }
    // The median, p99 and maximum are read by position, so the samples must be in ascending order
    // first.
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_us"] = samples[samples.size() / 2];
        // With 1,000 samples the index is 1,000 * 99 / 100 = 990; with a single one it is 0.
        state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
        state.counters["max_us"] = samples.back();
    }
    state.counters["first_parse_us"] = firstParseMicroseconds;
    state.counters["first_parse_with_calendar_us"] = firstParseWithCalendarMicroseconds;
}
BENCHMARK(BM_TypicalLine);

// What the quick-entry field does per pause: read the intent, then parse its text.
void BM_TypicalLineWithIntent(benchmark::State& state)
{
    const std::vector<std::string> lines = typicalLines();
    const QuickEntryParser parser(benchCalendar(), benchOptions());
    const Instant now = benchNow();
    std::size_t i = 0;
    for (auto _ : state) {
        // Built anew for each line, so its cost counts. With no clock reads in this loop, the
        // library's time covers just the intent and the parse.
        const QuickEntryIntent intent(lines[i++ % lines.size()]);
        auto parsed = parser.parse(intent.text, now);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_TypicalLineWithIntent);

void BM_Paste2000(benchmark::State& state)
{
    // One text serves all iterations, so the time varies with the parser and not with the input.
    const std::string text = paste();
    const QuickEntryParser parser(benchCalendar(), benchOptions());
    const Instant now = benchNow();
    for (auto _ : state) {
        auto parsed = parser.parse(text, now);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_Paste2000)->Unit(benchmark::kMicrosecond);

} // namespace

// Written out instead of using BENCHMARK_MAIN because the first parse must be timed before a
// benchmark has warmed anything up.
int main(int argc, char** argv)
{
    // The first parse of the process: a line that needs every piece of ICU the
    // parser uses (time zone, calendar, case mapping and grapheme breaks for a
    // non-ASCII word, the locale's date pattern for a numeric date).
    {
        const auto begin = Clock::now();
        const PlatformCalendar calendar = benchCalendar();
        const auto calendarReady = Clock::now();
        // Built after calendarReady, so the parser's construction counts in both figures.
        const QuickEntryParser parser(calendar, benchOptions());
        auto parsed = parser.parse("Caf\xC3\xA9 with Vod 14/3 1pm 45m /Work @\xC3\xA9t\xC3\xA9", benchNow());
        benchmark::DoNotOptimize(parsed);
        const auto end = Clock::now();
        firstParseMicroseconds = std::chrono::duration<double, std::micro>(end - calendarReady).count();
        firstParseWithCalendarMicroseconds = std::chrono::duration<double, std::micro>(end - begin).count();
    }
    // Initialize takes the flags it knows out of argv; whatever remains is reported as
    // unrecognised and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
