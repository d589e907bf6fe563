#include "app/watch_together/providers/watch_together_provider.h"

#include "app/utils/logging/app_logger.h"
#include "app/watch_together/watch_together_log.h"

namespace zorvan {

bool WatchTogetherProvider::isHost() const
{
    const std::optional<WatchSession> current = session();
    return current && current->isHost;
}

bool WatchTogetherProvider::canControl() const
{
    const std::optional<WatchSession> current = session();
    return !current || current->controlMode == WatchTogetherControlMode::anyone || current->isHost;
}

void WatchTogetherProvider::setWaitingForHostReconnect(bool waiting)
{
    if (waiting == m_waitingForHostReconnect)
        return;
    m_waitingForHostReconnect = waiting;
    Q_EMIT waitingForHostReconnectChanged();
}

void WatchTogetherProvider::attachPlayer(const AttachRequest &request)
{
    Q_UNUSED(request);
    appLogger(lcWatchTogether()).warning(QStringLiteral("WatchTogether: Cannot attach player - no sync controller"));
}

void WatchTogetherProvider::setCurrentMedia(const QString &title, const QString &ratingKey, const QString &serverId)
{
    Q_UNUSED(title);
    Q_UNUSED(ratingKey);
    Q_UNUSED(serverId);
    if (!isHost())
        appLogger(lcWatchTogether())
                .warning(QStringLiteral("WatchTogether: Cannot set media - not host or not in session"));
}

QCoro::Task<void> WatchTogetherProvider::leaveSession()
{
    if (!isInSession())
        co_return;
    appLogger(lcWatchTogether()).info(QStringLiteral("WatchTogether: Leaving session"));
    appLogger(lcWatchTogether()).info(QStringLiteral("WatchTogether: Session left"));
}

} // namespace zorvan
