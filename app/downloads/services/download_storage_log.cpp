/*
 * Defines the logging category that the download storage code writes to.
 */
#include "app/downloads/services/download_storage_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcDownloadStorage, "zorvan.downloads.storage")

} // namespace zorvan
