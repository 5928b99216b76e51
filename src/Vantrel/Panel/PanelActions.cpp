#include "Vantrel/Panel/PanelActions.h"

#include <QApplication>
#include <QCoreApplication>

namespace vantrel {

void PanelActions::beep()
{
    QApplication::beep();
}

void PanelActionDefaults::quit()
{
    QCoreApplication::quit();
}

} // namespace vantrel
