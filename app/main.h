#pragma once

#include "app/utils/export.h"

#include <QStringList>

namespace engine {
class EngineHost;
}

namespace zorvan {

// The application module's entry: called by the runner once the UI engine exists.
APP_EXPORT int appMain(engine::EngineHost &host, const QStringList &args);

} // namespace zorvan
