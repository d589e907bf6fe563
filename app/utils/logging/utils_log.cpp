/*
 * Defines the logging categories the header declares, all under the "zorvan." prefix so filter
 * rules can match them together.
 */
#include "app/utils/logging/utils_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcCore, "zorvan.core")
Q_LOGGING_CATEGORY(lcArtwork, "zorvan.artwork")
Q_LOGGING_CATEGORY(lcEndpoints, "zorvan.endpoints")
Q_LOGGING_CATEGORY(lcTasks, "zorvan.tasks")
Q_LOGGING_CATEGORY(lcHttp, "zorvan.http")

} // namespace zorvan
