/*
 * Defines the one logging category that the catalogue code shares.
 */
#include "app/catalog/services/catalog_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcCatalog, "zorvan.catalog")

} // namespace zorvan
