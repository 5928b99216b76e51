/*
 * Picks the label guide: a clock-only plan without a known widest title falls back to the label,
 * like every other plan.
 */
#include "Vantrel/MenuBar/WidthPolicy.h"

namespace vantrel {

bool WidthPolicy::wantsFixedLength(const MenuBarTitlePlan& plan)
{
    return plan.clock && !plan.nextEvent && !plan.showsVideoGlyph;
}

QString WidthPolicy::labelGuide(const MenuBarTitlePlan& plan, const QString& label,
                                const std::optional<QString>& widestTitle)
{
    if (wantsFixedLength(plan) && widestTitle)
        return *widestTitle;
    return label;
}

} // namespace vantrel
