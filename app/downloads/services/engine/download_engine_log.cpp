#include "app/downloads/services/engine/download_engine_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcDownloadEngine, "zorvan.downloads.engine")

} // namespace zorvan
