/*
 * Defines the logging category for main screen code, including the settings tab.
 */
#include "app/screens/main/main_screen_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcMainScreen, "zorvan.mainscreen")

} // namespace zorvan
