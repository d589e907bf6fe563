/*
 * Holds the single definition behind the logging category the header declares.
 */
#include "app/downloads/services/sync_rules_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcSyncRules, "zorvan.downloads.sync")

} // namespace zorvan
