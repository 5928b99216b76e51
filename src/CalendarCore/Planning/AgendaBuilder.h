#pragma once
// Turns the day items of a range of days into the rows of the panel's agenda
// (overdue block, day headings, items, empty days, the now line, the
// "nothing" placeholder), gives their heights, and summarises one day's items
// for the month grid (visible items, coloured dots, tooltip content).
//
// A pure value: the current day, the current moment and every switch come in
// as arguments or fields. Any thread may use it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Items/FetchWindow.h"
#include "CalendarCore/Items/RGBAColor.h"
#include "CalendarCore/Planning/AgendaRow.h"
#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {

struct AgendaBuilder {
    // The panel reads each switch from the Boolean setting of the same name
    // under "calendars." (for example "calendars.hideFinished").
    struct Options {
        bool showOverdue;            // overdue block, only when the range starts on today
        bool overdueExpanded;        // list the overdue reminders under their heading
        bool showEmptyDays;          // a day without rows gets a heading and an empty-day row
        bool hideFinished;           // leave out today's events that have finished
        bool showDeclined;           // show events the user declined
        bool showCompletedReminders; // show completed reminders among the day rows
        friend bool operator==(const Options&, const Options&) = default;
    };

    // One dot of a grid day: a calendar colour; hollow for a reminder.
    struct Dot {
        RGBAColor color;
        bool isHollow = false;
        friend bool operator==(const Dot&, const Dot&) = default;
    };

    // What a day's tooltip lists, and how many further visible items it leaves out.
    struct TooltipContent {
        std::vector<DayItem> items;
        std::int64_t moreCount = 0;
        friend bool operator==(const TooltipContent&, const TooltipContent&) = default;
    };

    PlatformCalendar calendar; // days begin and end in it
    Options options;

    AgendaBuilder(PlatformCalendar cal, Options opts) : calendar(std::move(cal)), options(opts) {}

    // The rows of `dayCount` days from `start`, in display order. `items` are
    // the items of those days (others are ignored), `overdue` the overdue
    // reminders reported for the days before, `lingering` the ids of completed
    // reminders that stay listed for a while after being completed.
    // `unreadDays`: the days whose events could not be read; `readingDays`:
    // those still being read. Neither is known to be empty: their
    // placeholders say so instead of calling them empty, and such a day
    // without rows gets its heading and placeholder also when empty days
    // are not shown, as long as some other day of the range has rows (else
    // the range's one placeholder says it).
    std::vector<AgendaRow> rows(const std::vector<DayItem>& items, const std::vector<DayItem>& overdue, DayDate start,
                                std::int64_t dayCount, DayDate today, Instant now,
                                const std::unordered_set<std::string>& lingering,
                                const FetchWindow& unreadDays = FetchWindow(),
                                const FetchWindow& readingDays = FetchWindow()) const;

    static double rowHeight(const AgendaRow& row, const PanelMetrics& metrics) noexcept;
    // The sum of the rows' heights; no spacing between rows.
    static double contentHeight(const std::vector<AgendaRow>& rows, const PanelMetrics& metrics) noexcept;

    // The items that count as visible on a grid day, in display order: not
    // declined (unless shown), not completed reminders.
    std::vector<DayItem> visible(const std::vector<DayItem>& items) const;
    // At most `limit` dots: one per calendar colour of each visible item, in order.
    std::vector<Dot> dots(const std::vector<DayItem>& items, std::int64_t limit) const;
    // The first `limit` visible items and the count of the rest.
    TooltipContent tooltip(const std::vector<DayItem>& items, std::int64_t limit) const;

    // The overdue order: the later due moment first, then the order within a day.
    static bool precedesInOverdueBlock(const DayItem& a, const DayItem& b);

private:
    std::vector<const DayItem*> visibleItems(const std::vector<DayItem>& items) const;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::AgendaBuilder::Options> {
    std::size_t operator()(const vantrel::AgendaBuilder::Options& o) const noexcept
    {
        return static_cast<std::size_t>(o.showOverdue) | static_cast<std::size_t>(o.overdueExpanded) << 1 |
               static_cast<std::size_t>(o.showEmptyDays) << 2 | static_cast<std::size_t>(o.hideFinished) << 3 |
               static_cast<std::size_t>(o.showDeclined) << 4 | static_cast<std::size_t>(o.showCompletedReminders) << 5;
    }
};

template <>
struct std::hash<vantrel::AgendaBuilder::Dot> {
    std::size_t operator()(const vantrel::AgendaBuilder::Dot& d) const noexcept
    {
        std::size_t h = std::hash<vantrel::RGBAColor>{}(d.color);
        h ^= (d.isHollow ? 0x9e3779b97f4a7c15ULL : 0) + (h << 6) + (h >> 2);
        return h;
    }
};

template <>
struct std::hash<vantrel::AgendaBuilder::TooltipContent> {
    std::size_t operator()(const vantrel::AgendaBuilder::TooltipContent& t) const
    {
        std::size_t h = std::hash<std::int64_t>{}(t.moreCount);
        for (const auto& item : t.items)
            h ^= item.hash() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};
