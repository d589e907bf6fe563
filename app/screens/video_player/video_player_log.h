#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The player screen: its start-up stages, lifecycle, opens, reports wiring,
// recovery and exit.
Q_DECLARE_LOGGING_CATEGORY(lcVideoPlayer)

} // namespace zorvan
