/*
 * Starts no player: every launch yields false, and one with neither a video URL nor a client also
 * logs an error.
 */
#include "app/services/external_player_service.h"

#include "app/services/services_log.h"
#include "app/utils/app_logger.h"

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
