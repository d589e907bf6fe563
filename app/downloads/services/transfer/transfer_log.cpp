/*
 * Gives the transfers' logging category its definition and the name that logging rules match.
 */
#include "app/downloads/services/transfer/transfer_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcTransfers, "zorvan.downloads.transfer")

} // namespace zorvan
