/*
 * Defines the logging category that groups catalogue messages under "zorvan.catalog".
 */
#include "app/services/catalog/catalog_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcCatalog, "zorvan.catalog")

} // namespace zorvan
