/*
 * Derives the panel's grid, strip and total heights from the per-size constants. gridHeight feeds
 * heightPlan directly, while the strip's height arrives as an argument, so a caller runs
 * stripHeight first and passes the result in.
 */
#include "CalendarCore/Planning/PanelMetrics.h"

#include <cmath>

namespace vantrel {

std::string_view PanelMetrics::rawValue(SizeClass size) noexcept
{
    switch (size) {
    case SizeClass::small:
        return "small";
    case SizeClass::medium:
        return "medium";
    case SizeClass::large:
        return "large";
    }
    // Reached only by a value outside the enumerators; pick falls back to medium in the same way.
    return "medium";
}

std::optional<PanelMetrics::SizeClass> PanelMetrics::sizeClassFromRawValue(std::string_view raw) noexcept
{
    for (SizeClass size : allSizeClasses) {
        if (rawValue(size) == raw)
            return size;
    }
    return std::nullopt;
}

double PanelMetrics::cellWidth(bool showingWeekColumn) const noexcept
{
    const double width = contentWidth() - (showingWeekColumn ? weekColumnWidth() : 0);
    // Medium with the week column: (308 - 24) / 7 is 40.57, so 40, and gridInset puts the 4 left
    // over as 2 on either side. Both methods must subtract the same column width.
    return std::floor(width / 7);
}

double PanelMetrics::gridInset(bool showingWeekColumn) const noexcept
{
    const double width = contentWidth() - (showingWeekColumn ? weekColumnWidth() : 0);
    return (width - 7 * std::floor(width / 7)) / 2;
}

double PanelMetrics::gridHeight(std::int64_t rowCount) const noexcept
{
    // Medium with six rows: 18 + 32 * 6 + 12 = 222. The 12 equals handleRowHeight() but is written
    // separately, so the two must change together.
    return weekdayHeaderHeight() + cellHeight() * static_cast<double>(rowCount) + 12;
}

double PanelMetrics::stripHeight(std::int64_t zoneCount) const noexcept
{
    const std::int64_t columns = stripColumns();
    // Ceiling division without overflow; no clocks still show one row.
    const std::int64_t rows = zoneCount <= 0 ? 0 : zoneCount / columns + (zoneCount % columns != 0 ? 1 : 0);
    // The base height already holds one row. Nine clocks make three rows, at medium 84 + 2 * 60 =
    // 204.
    if (rows < 2)
        return stripHeight();
    return stripHeight() + stripCellRowHeight() * static_cast<double>(rows - 1);
}

PanelMetrics::HeightPlan PanelMetrics::heightPlan(std::int64_t rowCount, std::optional<double> agendaContentHeight,
                                                  std::optional<double> stripHeight, bool quickEntryHintShown,
                                                  std::optional<double> availableHeight) const noexcept
{
    double fixed = topBarHeight() + monthHeaderHeight() + gridHeight(rowCount) + bottomPadding();
    if (quickEntryHintShown)
        fixed += hintRowHeight();
    if (agendaContentHeight)
        fixed += agendaSeparatorHeight();
    if (stripHeight)
        fixed += *stripHeight + 1;

    const double content = agendaContentHeight.value_or(0);
    double agenda = content;
    bool scrolls = false;
    if (availableHeight) {
        const double limit = *availableHeight - 16;
        // With fixed 396, content 300 and 600 available, the limit is 584, so the agenda gets 188
        // and scrolls. If the fixed parts alone exceed the limit, the agenda drops to 0 and the
        // total still exceeds it.
        if (limit < fixed + content) {
            agenda = std::max(0.0, limit - fixed);
            scrolls = agenda < content;
        }
    }
    return HeightPlan{fixed, content, agenda, fixed + agenda, scrolls};
}

} // namespace vantrel
