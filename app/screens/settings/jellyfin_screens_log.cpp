/*
 * Defines the shared log category once for all files that use it.
 */
#include "app/screens/settings/jellyfin_screens_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcJellyfinScreens, "zorvan.settings.jellyfin")

} // namespace zorvan
