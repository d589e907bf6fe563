#pragma once

#include <QLoggingCategory>

namespace zorvan {

// Launching the video player: versions, guards, the external player, the route.
Q_DECLARE_LOGGING_CATEGORY(lcVideoLaunch)

} // namespace zorvan
