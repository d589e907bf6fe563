#pragma once

#include <QStringList>

namespace engine { class EngineHost; }

namespace zorvan {

// The application module's entry: called by the runner once the UI engine exists.
int appMain(engine::EngineHost &host, const QStringList &args);

} // namespace zorvan
