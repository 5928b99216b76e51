#pragma once

// Small helpers of the panel controller (its menus, keyboard commands and
// placement) and of the panel's view wiring:
//  - copyToClipboard: plain text onto the clipboard.
//  - addClosureItem: a context-menu entry that runs a closure.
//  - detailRetrySeconds: the wait before a detail is placed again.
//  - rectText and planText for the debug log (Qt's rectangles and the
//    planners' convert through WindowPlacer::toRect and toQRect).
// Handing a day or a meeting to another application is the desktop
// integration's (CalendarAppOpener, MeetingJoiner).

#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Support/Geometry.h"

#include <functional>
#include <string>

class QAction;
class QMenu;
class QRect;
class QString;

namespace vantrel {

// How long a detail waits for the agenda to scroll its row into view
// before it is placed beside the row.
inline constexpr double detailRetrySeconds = 0.08;

void copyToClipboard(const std::string& text);

QAction* addClosureItem(QMenu& menu, const QString& title, bool enabled, std::function<void()> handler);

// "(x, y, width, height)".
std::string rectText(const QRect& r);
std::string rectText(const Rect& r);
// "HeightPlan(fixedHeight: 196.0, agendaContentHeight: 120.0, agendaHeight: 120.0,
// totalHeight: 316.0, agendaScrolls: false)" (on one line).
std::string planText(const PanelMetrics::HeightPlan& plan);

} // namespace vantrel
