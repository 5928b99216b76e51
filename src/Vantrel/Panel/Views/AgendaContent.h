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

// What a press on a row asks for. The panel controller (PanelController)
// answers in the application. Rows and items are copies: an answer may
// rebuild the rows they came from.
class AgendaInteraction {
public:
    virtual ~AgendaInteraction() = default;
    virtual void openDetail(AgendaRow row) = 0;
    // A menu for the view to pop up at the press; null when there is none or
    // the answer showed it itself.
    virtual std::unique_ptr<QMenu> contextMenu(AgendaRow row) = 0;
    virtual void join(DayItem item) = 0;
    virtual void edit(DayItem item) = 0;

protected:
    AgendaInteraction() = default;
    AgendaInteraction(const AgendaInteraction&) = default;
    AgendaInteraction& operator=(const AgendaInteraction&) = default;
};

} // namespace vantrel
