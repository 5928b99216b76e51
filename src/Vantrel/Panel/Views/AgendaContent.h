#pragma once
// What the agenda list shows and the callbacks its rows call: the rows the
// panel model built, the state that changes their drawing (focus, flash,
// hover), and the values the rows read from the model. The panel's root
// view fills it from the panel model.

#include <QMenu>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CalendarCore/Planning/AgendaRow.h"
#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/DayRange.h"
#include "Vantrel/Panel/Views/PanelPalette.h"

namespace vantrel {

struct AgendaContent {
    std::vector<AgendaRow> rows;
    PanelMetrics metrics = PanelMetrics::medium;
    DateRangeFormatting formatting;
    DayDate today = DayDate::minimum;
    DayDate selectedDate = DayDate::minimum; // the agenda's first day
    Instant now{};
    bool showsLocations = true;
    std::optional<std::string> focusedRowID;
    std::optional<std::string> flashRowID;
    PanelPalette palette;

    friend bool operator==(const AgendaContent&, const AgendaContent&) = default;
};

// The row callbacks the panel controller fills in; each default does nothing.
struct AgendaInteraction {
    std::function<void(AgendaRow)> openDetail = [](AgendaRow) {};
    std::function<std::unique_ptr<QMenu>(AgendaRow)> contextMenu = [](AgendaRow) { return std::unique_ptr<QMenu>(); };
    std::function<void(DayItem)> join = [](DayItem) {};
    std::function<void(DayItem)> edit = [](DayItem) {};
};

// What the rows change in the panel model.
struct AgendaModelActions {
    std::function<void()> toggleOverdueExpanded = [] {};
    std::function<void(DayItem, bool)> setCompleted = [](DayItem, bool) {};
    std::function<void(std::optional<DayRange>)> setHoveredSpan = [](std::optional<DayRange>) {};
    std::function<void(std::optional<std::string>)> setHoveredRowID = [](std::optional<std::string>) {};
};

} // namespace vantrel
