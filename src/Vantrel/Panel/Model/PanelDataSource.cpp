/*
 * Supplies the default behaviour around the panel's data: names for access states, a detail
 * without extras, and grouping of a flat item list by day.
 */
#include "Vantrel/Panel/Model/PanelDataSource.h"

namespace vantrel {

std::string_view rawValue(PanelAccessState state)
{
    switch (state) {
    case PanelAccessState::granted:
        return "granted";
    case PanelAccessState::notDetermined:
        return "notDetermined";
    case PanelAccessState::denied:
        return "denied";
    case PanelAccessState::writeOnly:
        return "writeOnly";
    }
    // Reached only by a value outside the enumerators.
    return "denied";
}

PanelEventDetail PanelEventDetail::bare(DayItem item, std::string sourceTitle, bool isReadOnly)
{
    PanelEventDetail detail;
    detail.item = std::move(item);
    detail.sourceTitle = std::move(sourceTitle);
    detail.isReadOnly = isReadOnly;
    return detail;
}

PanelDataSource::DayLists PanelDataSource::dayLists(const DayRange& range)
{
    std::unordered_map<DayDate, std::vector<DayItem>> grouped;
    // Items are moved out of the returned list in its order, so each day keeps that order.
    for (DayItem& item : items(range))
        grouped[item.day].push_back(std::move(item));
    DayLists lists;
    lists.reserve(grouped.size());
    for (auto& [day, list] : grouped)
        lists.emplace(day, std::make_shared<const std::vector<DayItem>>(std::move(list)));
    return lists;
}

void PlaceholderDataSource::setAccessState(PanelAccessState access)
{
    access_ = access;
    // The new state is stored first, so a listener that asks accessState() reads it.
    changes_.notify();
}

} // namespace vantrel
