#include "Vantrel/MenuBar/WidthPolicy.h"

#include "Platform/Log.h"

#include <cmath>

namespace vantrel {

WidthPolicy::WidthPolicy(Measure measure) : measure_(std::move(measure)) {}

bool WidthPolicy::wantsFixedLength(const MenuBarTitlePlan& plan)
{
    return plan.clock && !plan.nextEvent && !plan.showsVideoGlyph;
}

double WidthPolicy::length(const MenuBarTitlePlan& plan, QSize image, const QString& currentTitle,
                           const std::function<std::optional<QString>()>& widestTitle,
                           const std::function<double()>& variableWidth)
{
    if (!wantsFixedLength(plan))
        return variableLength;
    const auto widestText = widestTitle ? widestTitle() : std::nullopt;
    if (!widestText)
        return variableLength;
    auto key = std::make_tuple(*widestText, image.width(), image.height());
    if (const auto it = measured_.find(key); it != measured_.end())
        return it->second;
    const double widest = measure_(image, *widestText);
    const double current = measure_(image, currentTitle);
    const double real = variableWidth ? variableWidth() : current;
    double padding = 0;
    double result = 0;
    if (current <= real) {
        padding = real - current;
        result = std::ceil(widest + padding);
        measured_.emplace(std::move(key), result);
    } else {
        result = std::ceil(widest);
    }
    Log::debug([&] {
        return "status item fixed width " + Log::text(result) + " = widest " + Log::text(widest) + " + padding " +
               Log::text(padding) + " (real " + Log::text(real) + ", current " + Log::text(current) + ") for \"" +
               widestText->toStdString() + "\"";
    });
    return result;
}

QString WidthPolicy::labelGuide(const MenuBarTitlePlan& plan, const QString& label,
                                const std::optional<QString>& widestTitle)
{
    if (wantsFixedLength(plan) && widestTitle)
        return *widestTitle;
    return label;
}

} // namespace vantrel
