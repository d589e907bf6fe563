/*
 * Defines the logging category declared in the header, under the name "zorvan.itemactions".
 */
#include "app/widgets/media_parts/item_actions_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcItemActions, "zorvan.itemactions")

} // namespace zorvan
