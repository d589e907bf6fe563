#pragma once

#include "app/utils/clock.h"
#include "app/utils/export.h"
#include "app/watch_together/models/recent_room.h"
#include "app/watch_together/watch_together_relay_endpoint.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

class SettingsService;

// The rooms a profile used recently, per relay, newest first. One stored list
// per profile holds the rooms of every relay, at most `maxRooms`. A null
// settings service (not initialised yet) reads as an empty list and writes
// nothing. A blank profile id fails with the settings layer's argument error.
class APP_EXPORT RecentRoomsService
{
public:
    static constexpr int maxRooms = 20;

    static QList<RecentRoom> getRecentRooms(SettingsService *settings, const WatchTogetherRelayEndpoint &endpoint,
                                            const QString &profileId);
    // Adds the room as the newest one, or moves a listed one to the front
    // keeping its name; a none control mode keeps the stored one.
    static QCoro::Task<void> addOrUpdateRoom(SettingsService *settings, QString code,
                                             std::optional<ControlMode> controlMode,
                                             WatchTogetherRelayEndpoint endpoint, QString profileId,
                                             Clock &clock = appClock());
    // Sets or (none) clears the name of a listed room; writes nothing when the
    // room is not listed.
    static QCoro::Task<void> renameRoom(SettingsService *settings, QString code, std::optional<QString> name,
                                        WatchTogetherRelayEndpoint endpoint, QString profileId);
    static QCoro::Task<void> removeRoom(SettingsService *settings, QString code, WatchTogetherRelayEndpoint endpoint,
                                        QString profileId);

    // The relay scope of an endpoint (SHA-256 of its canonical base URL).
    static QString scopeFor(const WatchTogetherRelayEndpoint &endpoint);
};

} // namespace zorvan
