/*
 * Defines the logging category that the header declares, named "zorvan.downloads.screens".
 */
#include "app/downloads/screens/downloads_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcDownloadsScreen, "zorvan.downloads.screens")

} // namespace zorvan
