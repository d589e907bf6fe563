/*
 * Defines the downloads screens' logging category, filtered by the name below.
 */
#include "app/screens/downloads/downloads_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcDownloadsScreen, "zorvan.downloads.screens")

} // namespace zorvan
