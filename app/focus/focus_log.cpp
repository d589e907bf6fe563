/*
 * Defines the logging category lcFocus, which appears as "zorvan.focus".
 */
#include "app/focus/focus_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcFocus, "zorvan.focus")

} // namespace zorvan
