#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The play queue of a playback: its windows, episode neighbours and list launches.
Q_DECLARE_LOGGING_CATEGORY(lcPlaybackQueue)

} // namespace zorvan
