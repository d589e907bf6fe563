/*
 * Gives the report category its one definition, shared by including sources.
 */
#include "app/services/playback/playback_report_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcPlaybackReports, "zorvan.playback.reports")

} // namespace zorvan
