/*
 * Defines the logging category of the downloads state, named "zorvan.downloads".
 */
#include "app/downloads/services/download_provider_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcDownloadProvider, "zorvan.downloads")

} // namespace zorvan
