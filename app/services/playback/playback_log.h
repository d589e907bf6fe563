#pragma once

#include <QLoggingCategory>

namespace zorvan {

// Playback: what to play, from where, and the reports about it.
Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

} // namespace zorvan
