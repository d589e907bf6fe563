#pragma once

#include <QLoggingCategory>

namespace zorvan {

// Playback reports: the report session, the progress tracker, the playback
// coordinator and the watch actions ("zorvan.playback.reports").
Q_DECLARE_LOGGING_CATEGORY(lcPlaybackReports)

} // namespace zorvan
