/*
 * Defines the logging category for text tables and locale switching.
 */
#include "app/i18n/i18n_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcI18n, "zorvan.i18n")

} // namespace zorvan
