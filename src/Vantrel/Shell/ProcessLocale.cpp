/*
 * Resets one locale category, LC_NUMERIC, and leaves the others as they are.
 */
#include "Vantrel/Shell/ProcessLocale.h"

#include <clocale>

namespace vantrel {

void keepMachineNumbersInTheCLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace vantrel
