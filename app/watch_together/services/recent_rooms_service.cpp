#include "app/watch_together/services/recent_rooms_service.h"

#include "app/services/settings/settings_service.h"

namespace zorvan {

QList<RecentRoom> RecentRoomsService::getRecentRooms(SettingsService *, const WatchTogetherRelayEndpoint &,
                                                     const QString &)
{
    return {};
}

QCoro::Task<void> RecentRoomsService::addOrUpdateRoom(SettingsService *, QString, std::optional<ControlMode>,
                                                      WatchTogetherRelayEndpoint, QString, Clock &)
{
    co_return;
}

QCoro::Task<void> RecentRoomsService::renameRoom(SettingsService *, QString, std::optional<QString>,
                                                 WatchTogetherRelayEndpoint, QString)
{
    co_return;
}

QCoro::Task<void> RecentRoomsService::removeRoom(SettingsService *, QString, WatchTogetherRelayEndpoint, QString)
{
    co_return;
}

QString RecentRoomsService::scopeFor(const WatchTogetherRelayEndpoint &)
{
    return {};
}

} // namespace zorvan
