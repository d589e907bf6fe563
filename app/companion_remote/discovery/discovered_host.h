#pragma once

#include "app/utils/export.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zorvan {

// A host whose LAN beacon this side verified with one of its own auth
// contexts. Immutable once made; a changed beacon makes a new record.
struct DiscoveredHost
{
    // The id of this side's context that verified the host when it was first seen.
    QString authContextId;
    // The beacon's "clientId": the host's key in the list.
    QString clientId;
    QString name;
    QString platform;
    int port = 0;
    // The beacon's "ips", sorted ascending as text.
    QStringList ips;
    // When its last valid beacon arrived.
    QDateTime lastSeen;

    // Each of `ips` followed by ":" and `port`, in the order of `ips`.
    APP_EXPORT QStringList addresses() const;

    friend bool operator==(const DiscoveredHost &, const DiscoveredHost &) = default;
};

} // namespace zorvan
