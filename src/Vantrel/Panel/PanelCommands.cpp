#include "Vantrel/Panel/PanelCommands.h"

#include <QCoreApplication>

namespace vantrel {

void PanelCommandDefaults::quit()
{
    QCoreApplication::quit();
}

} // namespace vantrel
