/*
 * Plays the beep through Qt, keeping the QApplication include out of the header.
 */
#include "Vantrel/Panel/PanelActions.h"

#include <QApplication>

namespace vantrel {

void PanelActions::beep()
{
    QApplication::beep();
}

} // namespace vantrel
