/*
 * Defines the logging category the header declares; its name selects it in logging rules.
 */
#include "app/iptv/store/secrets/secrets_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcIptvSecrets, "zorvan.iptv.secrets")

} // namespace zorvan
