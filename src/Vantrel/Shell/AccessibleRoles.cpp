#include "Vantrel/Shell/AccessibleRoles.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>

#include <algorithm>
#include <mutex>
#include <vector>

namespace vantrel {

namespace {

QAccessible::Role windowRole(const QWidget& window)
{
    const Qt::WindowType type = window.windowType();
    return type == Qt::Popup || type == Qt::Dialog || type == Qt::Sheet ? QAccessible::Dialog : QAccessible::Window;
}

// Qt leaves popup windows out of the application's children; a popover that
// takes the keyboard (a dialog) is one of them here, after Qt's own.
class ApplicationAccessible final : public QAccessibleApplication {
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + static_cast<int>(popovers().size());
    }
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleApplication::childCount();
        if (index < own)
            return QAccessibleApplication::child(index);
        const auto shown = popovers();
        const auto at = static_cast<std::size_t>(index - own);
        return at < shown.size() ? shown[at] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int found = QAccessibleApplication::indexOfChild(child);
        if (found >= 0)
            return found;
        const auto shown = popovers();
        const auto at = std::find(shown.begin(), shown.end(), child);
        return at == shown.end() ? -1 : QAccessibleApplication::childCount() + static_cast<int>(at - shown.begin());
    }

    // The shown popovers (popups read as dialogs), in the order Qt lists its windows.
    static std::vector<QAccessibleInterface*> popovers()
    {
        std::vector<QAccessibleInterface*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowType() != Qt::Popup || !window->isVisible())
                continue;
            QAccessibleInterface* popover = QAccessible::queryAccessibleInterface(window);
            if (popover && popover->role() == QAccessible::Dialog)
                shown.push_back(popover);
        }
        return shown;
    }
};

// A window; while a popover is shown it is not the active one: the popover
// is. (Qt keeps the window active under a popup and tells the reader so
// again once the popup takes the keyboard, and a reader then announces the
// window over the popover's title.)
class WindowAccessible final : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (s.active && role() == QAccessible::Window && !ApplicationAccessible::popovers().empty())
            s.active = false;
        return s;
    }
};

} // namespace

QAccessibleInterface* AccessibleRoles::factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("QApplication") && object == qApp)
        return new ApplicationAccessible;
    // Asked with each class name from the object's own up to QObject; the
    // classes Qt or Vantrel give an interface of their own (labels, buttons,
    // scroll areas, the month grid) have it before their walk reaches these.
    const bool plainWidget = className == QLatin1String("QWidget");
    const bool plainFrame = className == QLatin1String("QFrame");
    if ((!plainWidget && !plainFrame) || !object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->isWindow())
        return new WindowAccessible(widget, windowRole(*widget));
    if (!plainFrame)
        return nullptr; // a plain container stays Qt's client area
    const auto* frame = static_cast<QFrame*>(widget);
    const QFrame::Shape shape = frame->frameShape();
    if (shape == QFrame::HLine || shape == QFrame::VLine)
        return new QAccessibleWidget(widget, QAccessible::Separator);
    return new QAccessibleWidget(widget, QAccessible::Grouping);
}

void AccessibleRoles::install()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&AccessibleRoles::factory); });
}

} // namespace vantrel
