#include "Vantrel/Shell/ApplicationQuit.h"

#include <QCoreApplication>

namespace vantrel {

void ApplicationQuit::endEventLoop()
{
    QCoreApplication::exit(0);
}

} // namespace vantrel
