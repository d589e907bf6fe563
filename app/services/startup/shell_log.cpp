/*
 * Defines the "zorvan.shell" logging category that lcShell() gives its callers.
 */
#include "app/services/startup/shell_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcShell, "zorvan.shell")

} // namespace zorvan
