/*
 * Defines the logging category under which database messages can be filtered.
 */
#include "app/database/database_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcDatabase, "zorvan.database")

} // namespace zorvan
