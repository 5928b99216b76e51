#pragma once

// Small helpers of the panel's menus and keyboard commands:
//  - copyToClipboard: plain text onto the clipboard.
//  - addClosureItem: a context-menu entry that runs a closure.
//  - detailRetrySeconds: the wait before a detail is placed again.
// Handing a day or a meeting to another application is the desktop
// integration's (CalendarAppOpener, MeetingJoiner).

#include <functional>
#include <string>

class QAction;
class QMenu;
class QString;

namespace vantrel {

// How long a detail waits for the agenda to scroll its row into view
// before it is placed beside the row.
inline constexpr double detailRetrySeconds = 0.08;

void copyToClipboard(const std::string& text);

QAction* addClosureItem(QMenu& menu, const QString& title, bool enabled, std::function<void()> handler);

} // namespace vantrel
