// The menu-bar title planner over a busy calendar: one plan over 2,000 day
// items (what the item does at every redraw), the planner's set-up, and the
// next-event choice alone.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "CalendarCore/Planning/MenuBarTitlePlan.h"
#include "CalendarCore/Planning/NextEventText.h"

namespace {

using namespace vantrel;
using Plan = MenuBarTitlePlan;

const PlatformTimeZone& zone()
{
    static const PlatformTimeZone berlin = *PlatformTimeZone::named("Europe/Berlin");
    return berlin;
}

// Being a function-local static, it is ready when the constant below calls it during start-up, and
// it builds the zone first through `zone()`.
const PlatformCalendar& calendar()
{
    static const PlatformCalendar cal("en_GB", zone(), "gregorian");
    return cal;
}

// Mid-morning falls inside the hours in which items start, so today has both past and coming ones.
// Items start on quarter hours, so none starts exactly at this instant.
const Instant kNow = *calendar().instant(2026, 3, 11, 10, 7, 30);

// 2,000 items over the week around now (fixed seed): mostly timed events,
// some all-day, declined, completed or reminders, a third with a meeting link.
std::vector<DayItem> makeItems()
{
    // The generator is seeded anew on each call, so the benchmarks that call this work on equal
    // items.
    std::mt19937 random(20260311);
    std::vector<DayItem> items;
    items.reserve(2000);
    for (int k = 0; k < 2000; ++k) {
        DayItem i;
        i.sourceIdentifier = "evt-" + std::to_string(k);
        i.title = "Meeting " + std::to_string(random() % 500);
        i.calendarIdentifier = "cal-" + std::to_string(random() % 12);
        i.calendarTitle = i.calendarIdentifier;
        // The cast to int comes before the subtraction to allow negative offsets; the days run
        // from three before to three after.
        const DayDate day = DayDate::containing(kNow, calendar()).addingDays(static_cast<int>(random() % 7) - 3);
        i.day = day;
        i.start = *calendar().instant(day.year(), day.month(), day.day(), static_cast<std::int64_t>(7 + random() % 12),
                                      static_cast<std::int64_t>((random() % 4) * 15));
        // Lengths run from 15 minutes to two hours. The latest start is 18:45, so an item ends by
        // 20:45 on the same day, which is why both day flags below can be true.
        i.end = addingSeconds(i.start, static_cast<std::int64_t>(900 * (1 + random() % 8)));
        i.startsToday = i.endsToday = true;
        // One draw decides the kind, so these traits never combine: all-day, reminder, completed
        // and declined take one value in twenty each, and the other sixteen leave a plain event.
        const auto kind = random() % 20;
        i.isAllDay = kind == 0;
        i.isReminder = kind == 1;
        i.isCompleted = kind == 2;
        if (kind == 3)
            i.participationStatus = DayItem::ParticipationStatus::declined;
        if (random() % 3 == 0)
            i.meetingLink = MeetingLink{.url = "https://zoom.us/j/1", .providerID = "zoom", .providerName = "Zoom"};
        items.push_back(std::move(i));
    }
    return items;
}

// Switches on the month, weekday, clock pattern, next event and second clock together, so that one
// plan covers all of these parts. The title and set-up benchmarks share these options, so their
// times belong to the same configuration.
Plan::Options options()
{
    return Plan::Options{.iconStyle = Plan::IconStyle::filled,
                         .showMonth = true,
                         .showWeekday = true,
                         .iconHidden = false,
                         .clockPattern = "EEE HH:mm",
                         .nextEventEnabled = true,
                         .nextEventWindow = Plan::NextEventWindow::threeHours,
                         .nextEventWidth = Plan::NextEventWidth::regular,
                         .meetingsOnly = false,
                         .videoGlyph = true,
                         .secondClock = Plan::SecondClock{"America/New_York", "NYC"},
                         .joinLead = 600};
}

// Items and context are made before the loop, so only the planning call is timed. The cost of the
// context is measured by the next benchmark.
void TitlePlanOver2000Items(benchmark::State& state)
{
    const std::vector<DayItem> items = makeItems();
    const Plan::Context context(options(), Plan::Strings::english, "en_GB", calendar(), zone());
    for (auto _ : state)
        benchmark::DoNotOptimize(context.plan(kNow, items));
}
BENCHMARK(TitlePlanOver2000Items)->Unit(benchmark::kMicrosecond);

void PlannerSetUp(benchmark::State& state)
{
    for (auto _ : state) {
        const Plan::Context context(options(), Plan::Strings::english, "en_GB", calendar(), zone());
        // Handing over the address keeps the compiler from dropping the otherwise unused context.
        // Its destruction at the end of each pass is timed too.
        benchmark::DoNotOptimize(&context);
    }
}
BENCHMARK(PlannerSetUp)->Unit(benchmark::kMicrosecond);

void NextEventChoiceOver2000Items(benchmark::State& state)
{
    const std::vector<DayItem> items = makeItems();
    const DateRangeFormatting formatting("en_GB", zone(), calendar());
    // The lookahead of 10,800 seconds is three hours, the same window that the title planner's
    // options choose.
    const NextEventText::Configuration configuration{.lookahead = 10800.0, .endingSoonThreshold = 60.0};
    for (auto _ : state)
        benchmark::DoNotOptimize(NextEventText::compose(kNow, items, configuration, formatting));
}
BENCHMARK(NextEventChoiceOver2000Items)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
