/*
 * Turns day items into the agenda's row list and into the short summaries of one grid day. rows()
 * writes the overdue block, groups the items that pass the switches by day, then emits the days in
 * ascending order with the now line placed among today's rows; if no day produced a row, a single
 * placeholder stands for the range. Groups and sorted lists hold pointers into the caller's
 * vectors, and items are copied only into the result, so those vectors must stay unchanged during
 * a call. dots(), tooltip() and visible() share visibleItems(), which keeps their filter and order
 * the same.
 */
#include "CalendarCore/Planning/AgendaBuilder.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <unicode/utf8.h>

#include "CalendarCore/Support/Saturating.h"
#include "CalendarCore/Support/UnicodeSpaces.h"

namespace vantrel {

namespace {

// True when the text holds something other than white space and line breaks
// (bytes that are not valid UTF-8 count as something).
bool hasVisibleText(const std::optional<std::string>& text)
{
    return text && !unicode_spaces::isBlankText(*text);
}

bool isCompletedReminder(const DayItem& item)
{
    return item.isReminder && item.isCompleted;
}

// The moment the day's successor begins in the calendar, computed once per day
// and only when an all-day event needs it.
class DayEnd {
public:
    // The calendar is held by reference, so this object must not outlive it; emitDay() creates one
    // per day on its stack.
    DayEnd(DayDate day, const PlatformCalendar& calendar) : day_(day), calendar_(calendar) {}
    Instant get()
    {
        // finish() comes here only for an all-day item, so a day with only timed events never asks
        // the calendar.
        if (!value_)
            value_ = day_.endOfDay(calendar_);
        return *value_;
    }
    // The finish of an event shown on the day.
    Instant finish(const DayItem& item) { return item.isAllDay ? get() : item.end; }

private:
    DayDate day_;
    const PlatformCalendar& calendar_;
    std::optional<Instant> value_;
};

// Builds the item in place: one copy of the day item, no temporaries.
AgendaRow itemRow(std::string id, const DayItem& item, bool isOverdue, bool hasEnded)
{
    return AgendaRow(std::move(id), AgendaRow::Kind(std::in_place_type<AgendaRow::Item>, item, isOverdue, hasEnded));
}

// The id depends on the day alone, so a day keeps its row ids when the range shifts. The prefix
// separates a day's heading from its empty-day row.
std::string julianDayId(const char* prefix, DayDate day)
{
    return prefix + std::to_string(day.julianDay());
}

} // namespace

bool AgendaBuilder::precedesInOverdueBlock(const DayItem& a, const DayItem& b)
{
    if (a.start != b.start)
        return a.start > b.start;
    return DayItem::precedesInDay(a, b);
}

std::vector<AgendaRow> AgendaBuilder::rows(const std::vector<DayItem>& items, const std::vector<DayItem>& overdue,
                                           DayDate start, std::int64_t dayCount, DayDate today, Instant now,
                                           const std::unordered_set<std::string>& lingering,
                                           const FetchWindow& unreadDays, const FetchWindow& readingDays) const
{
    std::vector<AgendaRow> out;
    if (dayCount < 1)
        return out;
    // The last day is inclusive: 7 days from Julian day 100 end at 106. The check above also keeps
    // the subtraction from overflowing.
    const DayDate last = DayDate::fromJulianDay(saturatingAdd(start.julianDay(), dayCount - 1));

    // The overdue block, only on a range that starts today.
    if (start == today && options.showOverdue) {
        std::vector<const DayItem*> block;
        // The caller's list is filtered again. A reminder of the start day itself is left to the
        // day rows, where emitDay() sets its overdue flag.
        for (const DayItem& item : overdue) {
            if (item.isReminder && !item.isCompleted && item.day < start)
                block.push_back(&item);
        }
        std::stable_sort(block.begin(), block.end(),
                         [](const DayItem* a, const DayItem* b) { return precedesInOverdueBlock(*a, *b); });
        if (!block.empty()) {
            // The heading carries the count even when the block is collapsed and its items are not
            // listed.
            out.emplace_back(
                "overdue", AgendaRow::OverdueHeading{static_cast<std::int64_t>(block.size()), options.overdueExpanded});
            if (options.overdueExpanded) {
                for (const DayItem* item : block) {
                    // The prefix keeps this row's id distinct from the plain item id that the day
                    // rows use.
                    out.push_back(itemRow("overdue-" + item->id(), *item, true, false));
                }
            }
        }
    }

    // The kept items, grouped by day in their given order.
    std::unordered_map<DayDate, std::vector<const DayItem*>> groups;
    for (const DayItem& item : items) {
        if (item.day < start || last < item.day)
            continue;
        // A decoded day that is not a real date never matches a day of the walk.
        if (DayDate::fromJulianDay(item.day.julianDay()) != item.day)
            continue;
        if (item.isDeclined() && !options.showDeclined)
            continue;
        if (isCompletedReminder(item) && !options.showCompletedReminders && !lingering.contains(item.id()))
            continue;
        groups[item.day].push_back(&item);
    }

    // The days of the range not known to be empty: those that could not be
    // read and those still being read. Without empty days they are listed
    // only beside days that have rows; alone, the range's placeholder speaks
    // for them.
    std::vector<DayDate> unknownDays;
    if (!options.showEmptyDays && !groups.empty()) {
        std::unordered_set<std::int64_t> seen;
        for (const FetchWindow* window : {&unreadDays, &readingDays}) {
            for (const std::int64_t jd : window->julianDays()) {
                // A day found in both windows is added once. Nothing is lost by that, as emitDay()
                // asks both windows again for the placeholder's flags.
                if (jd < start.julianDay() || jd > last.julianDay() || !seen.insert(jd).second)
                    continue;
                const DayDate day = DayDate::fromJulianDay(jd);
                if (!groups.contains(day))
                    unknownDays.push_back(day);
            }
        }
    }

    // One allocation for the whole list: rows carry whole day items, so growing
    // step by step would move every row several times.
    std::size_t keptCount = 0;
    for (const auto& [day, group] : groups)
        keptCount += group.size();
    // An upper bound: two rows per day for the heading and the placeholder, one per kept item, and
    // two more for the now line and the range's placeholder. With 10 items on 3 days and 1 unknown
    // day that is 10 + 8 + 2 = 20 rows beyond the overdue block.
    const std::size_t dayRows = options.showEmptyDays ? 2 * static_cast<std::size_t>(start.daysTo(last) + 1)
                                                      : 2 * (groups.size() + unknownDays.size());
    out.reserve(out.size() + keptCount + dayRows + 2);

    // Marks where the overdue block ends, so that its rows do not count as day rows in the check
    // for an empty range.
    const std::size_t rowsBeforeDays = out.size();
    // Appends the rows of one day, so calls must come in ascending day order. A null group means a
    // day without items. The group is sorted and thinned in place.
    auto emitDay = [&](DayDate day, std::vector<const DayItem*>* group) {
        const bool isToday = day == today;
        DayEnd dayEnd(day, calendar);
        std::vector<const DayItem*> empty;
        std::vector<const DayItem*>& list = group ? *group : empty;
        std::stable_sort(list.begin(), list.end(),
                         [](const DayItem* a, const DayItem* b) { return DayItem::precedesInDay(*a, *b); });
        // Reminders are exempt, however late they are. An event ending exactly now counts as
        // finished, while an all-day event lasts until the next day begins.
        if (options.hideFinished && isToday) {
            std::erase_if(list, [&](const DayItem* item) { return !item->isReminder && dayEnd.finish(*item) <= now; });
        }
        // Tested after finished events were removed, so a today whose events are all over is
        // treated like a day without items, and may add no rows.
        if (list.empty()) {
            const bool unread = unreadDays.contains(day);
            const bool reading = readingDays.contains(day);
            if (!options.showEmptyDays && !unread && !reading)
                return;
            out.emplace_back(julianDayId("day-", day), AgendaRow::DayHeading{day});
            out.emplace_back(julianDayId("empty-", day), AgendaRow::EmptyDay{day, unread, reading});
            if (isToday)
                out.emplace_back("now", AgendaRow::NowLine{});
            return;
        }
        out.emplace_back(julianDayId("day-", day), AgendaRow::DayHeading{day});
        // Starting as true on other days keeps the now line out of them.
        bool nowPlaced = !isToday;
        for (const DayItem* item : list) {
            // The line goes above the first item that starts after now. With now at 10:00 and
            // items at 9:00, 10:00 and 11:00, it stands between the last two.
            if (!nowPlaced && item->start > now) {
                out.emplace_back("now", AgendaRow::NowLine{});
                nowPlaced = true;
            }
            bool isOverdue = false;
            bool hasEnded = false;
            // Events can only be ended and reminders only overdue; a completed or all-day reminder
            // gets neither flag. The limits differ: an event ending exactly now has ended, but a
            // reminder due exactly now is not yet overdue.
            if (!item->isReminder) {
                hasEnded = dayEnd.finish(*item) <= now;
            } else if (!item->isCompleted && !item->isAllDay) {
                isOverdue = item->start < now;
            }
            out.push_back(itemRow(item->id(), *item, isOverdue, hasEnded));
        }
        // Every listed item has started, so the line closes the day.
        if (!nowPlaced)
            out.emplace_back("now", AgendaRow::NowLine{});
    };

    if (options.showEmptyDays) {
        // Every day of the range gets rows.
        for (std::int64_t jd = start.julianDay(); jd <= last.julianDay(); ++jd) {
            const DayDate day = DayDate::fromJulianDay(jd);
            // A day without a group is passed as null and gets its heading and placeholder.
            const auto found = groups.find(day);
            emitDay(day, found == groups.end() ? nullptr : &found->second);
        }
    } else {
        // Only days with kept items and the unknown days beside them can add
        // rows: visit those in day order.
        std::vector<std::pair<DayDate, std::vector<const DayItem*>*>> days;
        days.reserve(groups.size() + unknownDays.size());
        // The entries point at the map's own lists, so the map must not change until the days are
        // emitted.
        for (auto& [day, group] : groups)
            days.emplace_back(day, &group);
        for (const DayDate day : unknownDays)
            days.emplace_back(day, nullptr);
        // The map yields its days in no particular order. Comparing days is enough, because
        // unknownDays leaves out days with a group and no day occurs twice.
        std::sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [day, group] : days)
            emitDay(day, group);
    }

    // True only with empty days hidden, since otherwise each day adds at least a heading. It can
    // happen although groups is not empty: today may be the only day with items, all of them
    // finished events that hideFinished removed.
    if (out.size() == rowsBeforeDays) {
        const auto meets = [&](const FetchWindow& window) {
            return std::any_of(window.julianDays().begin(), window.julianDays().end(),
                               [&](std::int64_t jd) { return jd >= start.julianDay() && jd <= last.julianDay(); });
        };
        // This one row answers for the whole range, so its flags tell whether at least one day of
        // it is unread or still being read.
        out.emplace_back("nothing", AgendaRow::NothingInRange{dayCount, meets(unreadDays), meets(readingDays)});
        if (start <= today && today <= last)
            out.emplace_back("now", AgendaRow::NowLine{});
    }
    return out;
}

double AgendaBuilder::rowHeight(const AgendaRow& row, const PanelMetrics& metrics) noexcept
{
    switch (row.kindCase()) {
    case AgendaRow::KindCase::overdueHeading:
        return metrics.overdueHeadingHeight();
    case AgendaRow::KindCase::dayHeading:
        return metrics.dayHeadingHeight();
    case AgendaRow::KindCase::emptyDay:
        return metrics.emptyDayRowHeight();
    case AgendaRow::KindCase::item: {
        const DayItem& item = *row.item();
        // A reminder takes a second line for its notes, but not for notes of white space alone. An
        // event takes one only when it is timed and not marked as spanning the day.
        const bool twoLines = item.isReminder ? hasVisibleText(item.notes) : (!item.isAllDay && !item.spansDay);
        return twoLines ? metrics.timedRowHeight() : metrics.oneLineRowHeight();
    }
    case AgendaRow::KindCase::nothingInRange:
        return metrics.nothingInRangeHeight();
    case AgendaRow::KindCase::nowLine:
        return metrics.nowLineHeight();
    }
    return 0;
}

double AgendaBuilder::contentHeight(const std::vector<AgendaRow>& rows, const PanelMetrics& metrics) noexcept
{
    double total = 0;
    for (const AgendaRow& row : rows)
        total += rowHeight(row, metrics);
    return total;
}

// The pointers lead into the argument, so they are valid only while that vector lives unchanged.
std::vector<const DayItem*> AgendaBuilder::visibleItems(const std::vector<DayItem>& items) const
{
    std::vector<const DayItem*> kept;
    kept.reserve(items.size());
    for (const DayItem& item : items) {
        if (item.isDeclined() && !options.showDeclined)
            continue;
        // Unlike rows(), this ignores showCompletedReminders and the lingering ids: a completed
        // reminder never counts on a grid day.
        if (isCompletedReminder(item))
            continue;
        kept.push_back(&item);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const DayItem* a, const DayItem* b) { return DayItem::precedesInDay(*a, *b); });
    return kept;
}

std::vector<DayItem> AgendaBuilder::visible(const std::vector<DayItem>& items) const
{
    std::vector<DayItem> out;
    const auto kept = visibleItems(items);
    out.reserve(kept.size());
    for (const DayItem* item : kept)
        out.push_back(*item);
    return out;
}

std::vector<AgendaBuilder::Dot> AgendaBuilder::dots(const std::vector<DayItem>& items, std::int64_t limit) const
{
    std::vector<Dot> out;
    if (limit <= 0)
        return out;
    // The check above matters for this cast: a negative limit would turn into a huge unsigned one.
    const auto wanted = static_cast<std::uint64_t>(limit);
    for (const DayItem* item : visibleItems(items)) {
        if (out.size() >= wanted)
            break;
        out.push_back(Dot{item->calendarColor, item->isReminder});
        // Merged colours count against the same limit. With a limit of 3, a first item with two
        // merged colours uses all three dots and the next item gets none.
        for (const RGBAColor& color : item->mergedCalendarColors) {
            if (out.size() >= wanted)
                break;
            out.push_back(Dot{color, item->isReminder});
        }
    }
    return out;
}

AgendaBuilder::TooltipContent AgendaBuilder::tooltip(const std::vector<DayItem>& items, std::int64_t limit) const
{
    TooltipContent out;
    const auto kept = visibleItems(items);
    const auto total = static_cast<std::int64_t>(kept.size());
    // A negative limit counts as 0. With 8 visible items, a limit of 5 lists 5 and reports 3 more,
    // while -1 lists none and reports 8.
    const std::int64_t wanted = std::max<std::int64_t>(limit, 0);
    const std::int64_t shown = std::min(wanted, total);
    out.items.reserve(static_cast<std::size_t>(shown));
    for (std::int64_t k = 0; k < shown; ++k)
        out.items.push_back(*kept[static_cast<std::size_t>(k)]);
    out.moreCount = std::max<std::int64_t>(0, total - shown);
    return out;
}

} // namespace vantrel
