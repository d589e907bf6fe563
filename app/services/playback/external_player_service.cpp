#include "app/services/playback/external_player_service.h"

#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QCoro::Task<bool> ExternalPlayerService::launch(Launch launch)
{
    if (!launch.videoUrl && !launch.client) {
        appLogger(lcServers())
                .error(QStringLiteral("ExternalPlayerService.launch requires either videoUrl or client+metadata"));
    }
    co_return false;
}

} // namespace zorvan
