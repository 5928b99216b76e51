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

void PlaceholderDataSource::setAccessState(PanelAccessState access)
{
    access_ = access;
    changes_.notify();
}

} // namespace vantrel
