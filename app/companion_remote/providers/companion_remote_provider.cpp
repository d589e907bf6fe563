#include "app/companion_remote/providers/companion_remote_provider.h"

#include "app/services/playback/player_services_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

void CompanionRemoteProvider::sendCommand(const QString &type, const std::optional<QVariantMap> &data)
{
    Q_UNUSED(type);
    Q_UNUSED(data);
    if (!isConnected())
        appLogger(lcPlayerServices()).warning(QStringLiteral("CompanionRemote: Cannot send command - not connected"));
}

} // namespace zorvan
