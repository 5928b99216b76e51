/*
 * Puts plain text on the clipboard, turns closures into menu entries, and words rectangles and
 * height plans for the debug log. The functions are independent and share no state; both rectangle
 * overloads end in Log::text, Qt's kind after a conversion by WindowPlacer.
 */
#include "Vantrel/Panel/PanelHelpers.h"

#include "Platform/Log.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QRect>

namespace vantrel {

void copyToClipboard(const std::string& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(QString::fromStdString(text));
    }
}

QAction* addClosureItem(QMenu& menu, const QString& title, bool enabled, std::function<void()> handler)
{
    QAction* action = menu.addAction(title);
    action->setEnabled(enabled);
    // The menu is the connection's context object, so the closure is dropped with the menu. An
    // empty handler leaves an entry that does nothing when chosen.
    QObject::connect(action, &QAction::triggered, &menu, [handler = std::move(handler)] {
        if (handler)
            handler();
    });
    return action;
}

std::string rectText(const QRect& r)
{
    return Log::text(WindowPlacer::toRect(r));
}

std::string rectText(const Rect& r)
{
    return Log::text(r);
}

std::string planText(const PanelMetrics::HeightPlan& plan)
{
    return "HeightPlan(fixedHeight: " + Log::text(plan.fixedHeight) +
           ", agendaContentHeight: " + Log::text(plan.agendaContentHeight) +
           ", agendaHeight: " + Log::text(plan.agendaHeight) + ", totalHeight: " + Log::text(plan.totalHeight) +
           ", agendaScrolls: " + Log::text(plan.agendaScrolls) + ")";
}

} // namespace vantrel
