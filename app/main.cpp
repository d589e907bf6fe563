/*
 * Starts the application root on the given engine host and returns zero, ignoring the arguments.
 */
#include "app/main.h"

#include "app/composition/root/application_root.h"

namespace zorvan {

int appMain(engine::EngineHost &host, const QStringList &args)
{
    Q_UNUSED(args);
    ApplicationRoot::start(host);
    return 0;
}

} // namespace zorvan
