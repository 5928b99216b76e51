#include "Vantrel/Panel/PanelHelpers.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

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
    QObject::connect(action, &QAction::triggered, &menu, [handler = std::move(handler)] {
        if (handler)
            handler();
    });
    return action;
}

} // namespace vantrel
