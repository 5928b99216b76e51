#pragma once

// Keeps the menu-bar item from growing and shrinking as the digits of its
// clock change. When the title is a clock and nothing else variable, the item
// takes the width of the widest text the clock can take (measured once per
// widest text, font and badge size, and remembered); otherwise its width
// follows its content. On tray hosts that show labels the same decision
// gives the label guide: the widest clock title, so hosts that honour it
// reserve a steady width. Main thread only.

#include "CalendarCore/Planning/MenuBarTitlePlan.h"

#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <tuple>

namespace vantrel {

class WidthPolicy {
public:
    static constexpr double variableLength = -1;

    // Width of a picture of that size beside a title (0 × 0: no picture).
    using Measure = std::function<double(QSize image, const QString& title)>;

    explicit WidthPolicy(Measure measure);

    // A clock, no next event and no video glyph.
    static bool wantsFixedLength(const MenuBarTitlePlan& plan);

    // The length to give the item, or variableLength. `widestTitle` is asked
    // only when the plan wants a fixed length; `variableWidth` (switch to a
    // variable length and report the item's real width) only when measuring.
    double length(const MenuBarTitlePlan& plan, QSize image, const QString& currentTitle,
                  const std::function<std::optional<QString>()>& widestTitle,
                  const std::function<double()>& variableWidth);

    // The label guide: the widest clock title for a clock-only plan (when
    // there is one), else the label itself.
    static QString labelGuide(const MenuBarTitlePlan& plan, const QString& label,
                              const std::optional<QString>& widestTitle);

    void clear() { measured_.clear(); }
    std::size_t measuredCount() const { return measured_.size(); }

private:
    Measure measure_;
    std::map<std::tuple<QString, int, int>, double> measured_;
};

} // namespace vantrel
