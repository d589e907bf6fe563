/*
 * Defines the two logging categories that the theme and navigation code share.
 */
#include "app/theme/theme_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcTheme, "zorvan.theme")
Q_LOGGING_CATEGORY(lcNavigation, "zorvan.navigation")

} // namespace zorvan
