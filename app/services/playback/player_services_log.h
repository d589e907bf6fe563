#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The services around a playback: scoped player settings, the sleep timer,
// seek bursts, full screen, display modes and HDR.
Q_DECLARE_LOGGING_CATEGORY(lcPlayerServices)

} // namespace zorvan
