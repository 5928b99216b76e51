/*
 * Reads the environment; unset or other values mean off.
 */
#include "Vantrel/Panel/Views/ReducedMotion.h"

#include <QByteArray>

namespace vantrel {

bool ReducedMotion::isOn()
{
    return qgetenv("VANTREL_REDUCE_MOTION") == "1";
}

} // namespace vantrel
