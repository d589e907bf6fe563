/*
 * Defines the logging category of the settings code, named "zorvan.settings".
 */
#include "app/screens/settings/settings_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcSettings, "zorvan.settings")

} // namespace zorvan
