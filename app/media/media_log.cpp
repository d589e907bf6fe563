/*
 * Defines the category object that the header declares; its name is what logging filter rules
 * match.
 */
#include "app/media/media_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcMedia, "zorvan.media")

} // namespace zorvan
