#pragma once

// The panel benchmarks' data: 3,000 timed items over six weeks around
// 2024-06-12 (12 days before, 30 after) in four sample calendars, a third of
// them with a location, from a fixed seed; and the panel model over them with
// its settings, a manual main queue and a fake clock at 09:00 that day, in
// en_US and Europe/Berlin. Qt programs make their application (offscreen)
// before any widget with offscreenApplication().

#include "OffscreenApplication.h"
#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "support/SampleDataSource.h"

#include <QApplication>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vantrel::bench {

inline const PlatformCalendar& panelCalendar()
{
    static const PlatformCalendar calendar("en_US", *PlatformTimeZone::named("Europe/Berlin"), "gregorian");
    return calendar;
}

inline const DayDate panelToday = *DayDate::make(2024, 6, 12);

inline constexpr int panelItemCount = 3000;

inline std::vector<DayItem> makePanelItems(int count = panelItemCount)
{
    std::mt19937 random(11);
    const auto& calendars = SampleDataSource::sampleCalendars();
    std::vector<DayItem> items;
    for (int i = 0; i < count; ++i) {
        const auto& info = calendars[random() % 4];
        DayItem item;
        item.sourceIdentifier = "bench-" + std::to_string(i);
        item.title = "Meeting " + std::to_string(random() % 500);
        item.location =
            (random() % 3 == 0) ? std::optional<std::string>("Room " + std::to_string(random() % 40)) : std::nullopt;
        item.calendarIdentifier = info.id;
        item.calendarTitle = info.title;
        item.calendarColor = info.color;
        item.day = panelToday.addingDays(static_cast<std::int64_t>(random() % 42) - 12);
        const int hour = static_cast<int>(random() % 14) + 7;
        item.start = item.day.date(panelCalendar(), std::nullopt, hour, 0);
        item.end = item.day.date(panelCalendar(), std::nullopt, hour + 1, 0);
        item.startsToday = item.endsToday = true;
        items.push_back(std::move(item));
    }
    return items;
}

// The panel model over the items, with what it needs around it.
struct LargePanelData {
    SampleDataSource source{SampleMode::full, panelCalendar(), makePanelItems()};
    MemorySettingsStore settings;
    ManualExecutor main;
    UndoManager undo;
    std::function<Instant()> clock =
        ServiceClock::fake(main.clock(), panelToday.date(panelCalendar(), std::nullopt, 9, 0)).now;
    PanelModel model{
        {.dataSource = source, .settings = settings, .main = main, .clock = clock, .calendar = panelCalendar()}};
};

} // namespace vantrel::bench
