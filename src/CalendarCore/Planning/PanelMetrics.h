/*
 * Holds one size class and turns it into lengths, fonts and counts through pick, which chooses
 * among three literals. The getters store nothing, so a metrics object is as cheap to copy as its
 * enum and can be used in constant expressions as a value. Some literals depend on one another
 * across getters without the code enforcing it, so a change to one can call for a change to its
 * partners. The grid, strip and height calculations build on these getters, and HeightPlan carries
 * the last result to the caller.
 */
#pragma once
// Every size of the drop-down panel for its three size classes, and the
// height plan that decides how tall the panel is and whether its agenda
// scrolls. All values are in points unless named a count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "CalendarCore/Support/Geometry.h"

namespace vantrel {

class PanelMetrics {
public:
    enum class SizeClass { small, medium, large };
    // sizeClassFromRawValue searches this list, so a size class left out of it could be written as
    // text but not read back.
    static constexpr std::array<SizeClass, 3> allSizeClasses{SizeClass::small, SizeClass::medium, SizeClass::large};
    // "small", "medium", "large".
    static std::string_view rawValue(SizeClass size) noexcept;
    // The exact raw value; none for anything else.
    static std::optional<SizeClass> sizeClassFromRawValue(std::string_view raw) noexcept;

    // Two relations hold in what heightPlan returns: totalHeight is fixedHeight plus agendaHeight,
    // and agendaScrolls is true exactly when agendaHeight is less than agendaContentHeight. A
    // hidden agenda has 0 for both agenda heights.
    struct HeightPlan {
        double fixedHeight = 0;         // everything but the agenda
        double agendaContentHeight = 0; // what the agenda's rows need
        double agendaHeight = 0;        // what the agenda gets
        double totalHeight = 0;
        bool agendaScrolls = false;
        // Compares the doubles exactly, without a tolerance, so plans that differ by a rounding
        // error are unequal.
        friend constexpr bool operator==(const HeightPlan&, const HeightPlan&) = default;
    };

    constexpr explicit PanelMetrics(SizeClass size) noexcept : size_(size) {}
    // Declared const here and defined as constexpr below the class, because a class is still
    // incomplete inside its own body and cannot have a constexpr member of its own type there.
    static const PanelMetrics small;
    static const PanelMetrics medium;
    static const PanelMetrics large;

    constexpr SizeClass size() const noexcept { return size_; }

    double panelWidth() const noexcept { return pick(300, 340, 400); }
    double sidePadding() const noexcept { return 16; }
    // Equals panelWidth() less sidePadding() on both sides, for example 340 - 2 * 16 = 308. The
    // numbers are written out, so changing the width or the padding means changing these too.
    double contentWidth() const noexcept { return pick(268, 308, 368); }
    double cornerRadius() const noexcept { return 16; }
    // Part of the fixed height in every plan, together with the top bar, the month header and the
    // grid.
    double bottomPadding() const noexcept { return 8; }
    double buttonSize() const noexcept { return 24; }
    double topBarHeight() const noexcept { return pick(40, 44, 48); }
    double quickEntryHeight() const noexcept { return pick(26, 28, 30); }
    // Counted by heightPlan only while the quick entry hint is shown. It has the same values as
    // quickEntryHeight(), but nothing ties the two together.
    double hintRowHeight() const noexcept { return pick(26, 28, 30); }
    double pillHeight() const noexcept { return pick(22, 24, 26); }
    double quickEntryFont() const noexcept { return pick(12, 13, 14); }
    double pillFont() const noexcept { return 11; }
    double monthHeaderHeight() const noexcept { return pick(28, 32, 36); }
    double monthTitleFont() const noexcept { return pick(12, 13, 15); }
    double chevronFont() const noexcept { return pick(12, 12, 13); }
    double weekdayHeaderHeight() const noexcept { return pick(16, 18, 20); }
    double weekdayHeaderFont() const noexcept { return pick(10, 11, 12); }
    // Taken off contentWidth() before the seven day columns are divided, so showing week numbers
    // narrows the days and leaves the panel's width alone.
    double weekColumnWidth() const noexcept { return pick(22, 24, 28); }
    double weekNumberFont() const noexcept { return pick(10, 11, 12); }
    // Each further grid row adds this much to gridHeight, and so to the fixed height that competes
    // with the agenda for room.
    double cellHeight() const noexcept { return pick(28, 32, 38); }
    double dayNumberFont() const noexcept { return pick(11, 12, 14); }
    double ringDiameter() const noexcept { return pick(18, 22, 26); }
    double dotDiameter() const noexcept { return pick(4, 4, 5); }
    // Stays 2 above dotDiameter() in all three sizes.
    double dotPitch() const noexcept { return pick(6, 6, 7); }
    double selectionStroke() const noexcept { return 1.5; }
    // gridHeight adds this same 12 as a literal rather than calling this getter.
    double handleRowHeight() const noexcept { return 12; }
    Size handleSize() const noexcept { return Size{36, 4}; }
    // Added whenever an agenda content height is given, even one of 0; only a missing value leaves
    // it out.
    double agendaSeparatorHeight() const noexcept { return 5; }
    double dayHeadingHeight() const noexcept { return pick(22, 24, 28); }
    double overdueHeadingHeight() const noexcept { return pick(24, 26, 30); }
    double timedRowHeight() const noexcept { return pick(36, 40, 44); }
    double oneLineRowHeight() const noexcept { return pick(26, 28, 32); }
    double emptyDayRowHeight() const noexcept { return pick(22, 24, 28); }
    double nowLineHeight() const noexcept { return 8; }
    double nothingInRangeHeight() const noexcept { return 44; }
    double stateBlockHeight() const noexcept { return pick(168, 176, 188); }
    // Half of sidePadding().
    double rowHoverInset() const noexcept { return 8; }
    double rowHoverRadius() const noexcept { return 6; }
    double leadingColumnWidth() const noexcept { return 14; }
    double leadingColumnGap() const noexcept { return 4; }
    double colourBarWidth() const noexcept { return 3; }
    double timeColumnMinimumWidth() const noexcept { return 44; }
    // Its height of 22 is below the smallest oneLineRowHeight(), which is 26.
    Size joinPillSize() const noexcept { return Size{52, 22}; }
    double bodyFont() const noexcept { return pick(11, 12, 14); }
    double secondaryFont() const noexcept { return pick(10, 11, 12); }
    // The height with a single row of clocks: stripSliderRowHeight() plus one
    // stripCellRowHeight(), at medium 24 + 60 = 84. The overload taking a count adds only the rows
    // after the first, so this sum must be kept when any of the three changes.
    double stripHeight() const noexcept { return pick(76, 84, 92); }
    double stripSliderRowHeight() const noexcept { return 24; }
    double stripCellRowHeight() const noexcept { return pick(52, 60, 68); }
    // Divides the clock count in stripHeight, so it must stay above zero.
    std::int64_t stripColumns() const noexcept { return 4; }
    double zoneNameFont() const noexcept { return pick(10, 11, 12); }
    double zoneTimeFont() const noexcept { return pick(11, 13, 14); }
    double zoneDeltaFont() const noexcept { return pick(9, 10, 11); }
    // Narrower than panelWidth() in every size, by 20, 40 and 60 points.
    double popoverWidth() const noexcept { return pick(280, 300, 340); }
    double popoverMaximumHeight() const noexcept { return 480; }
    double popoverTitleFont() const noexcept { return pick(14, 15, 17); }
    double popoverBodyFont() const noexcept { return pick(11, 12, 13); }
    double tooltipMaximumWidth() const noexcept { return pick(240, 260, 300); }
    std::int64_t tooltipRowLimit() const noexcept { return 6; }

    // The width of one grid column: whole points.
    double cellWidth(bool showingWeekColumn) const noexcept;
    // Half of what the seven whole-point columns leave of the grid's width.
    double gridInset(bool showingWeekColumn) const noexcept;
    // The grid with its weekday header and the row-count handle below it.
    double gridHeight(std::int64_t rowCount) const noexcept;
    // The strip for that many clocks, four to a row.
    double stripHeight(std::int64_t zoneCount) const noexcept;

    // The panel's height for a grid of `rowCount` rows. A missing agenda
    // content height hides the agenda, a missing strip height hides the strip,
    // a missing available height sets no limit.
    HeightPlan heightPlan(std::int64_t rowCount, std::optional<double> agendaContentHeight,
                          std::optional<double> stripHeight, bool quickEntryHintShown,
                          std::optional<double> availableHeight) const noexcept;

    // The size class is the only state, so two objects of the same size class are interchangeable.
    friend constexpr bool operator==(const PanelMetrics&, const PanelMetrics&) = default;

private:
    // The arguments go from small to large, and nothing checks that order: swapped numbers compile
    // and only show up as wrong sizes.
    constexpr double pick(double forSmall, double forMedium, double forLarge) const noexcept
    {
        switch (size_) {
        case SizeClass::small:
            return forSmall;
        case SizeClass::medium:
            return forMedium;
        case SizeClass::large:
            return forLarge;
        }
        // Not reached for the three enumerators; it gives every path a return value.
        return forMedium;
    }

    SizeClass size_;
};

// Being inline, these definitions can sit in a header included by many sources and still name one
// object each.
inline constexpr PanelMetrics PanelMetrics::small{PanelMetrics::SizeClass::small};
inline constexpr PanelMetrics PanelMetrics::medium{PanelMetrics::SizeClass::medium};
inline constexpr PanelMetrics PanelMetrics::large{PanelMetrics::SizeClass::large};

} // namespace vantrel

// Lets metrics serve as keys in unordered containers. It goes through size() because the stored
// field is private.
template <>
struct std::hash<vantrel::PanelMetrics> {
    std::size_t operator()(const vantrel::PanelMetrics& m) const noexcept
    {
        return std::hash<int>{}(static_cast<int>(m.size()));
    }
};

// Covers the same five fields as the defaulted comparison. A field added to HeightPlan should be
// added here as well, or plans differing only in that field will collide.
template <>
struct std::hash<vantrel::PanelMetrics::HeightPlan> {
    std::size_t operator()(const vantrel::PanelMetrics::HeightPlan& p) const noexcept
    {
        std::size_t h = 0;
        vantrel::modelhash::addDouble(h, p.fixedHeight);
        vantrel::modelhash::addDouble(h, p.agendaContentHeight);
        vantrel::modelhash::addDouble(h, p.agendaHeight);
        vantrel::modelhash::addDouble(h, p.totalHeight);
        // The flag is mixed in as 1 or 0.
        vantrel::modelhash::mix(h, p.agendaScrolls ? 1 : 0);
        return h;
    }
};
