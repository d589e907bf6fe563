#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zorvan {

// One media identity both peers share (a Plex home, or a user of a Jellyfin
// or Emby server, with the pairing code mixed in) and everything keyed from
// it. The secret and the keys stay in memory: never logged, stored or sent.
struct RemoteAuthContext
{
    QString authContextId; // computeAuthContextId(secret): "v1." + 22 characters
    QString backend; // "plex", "jellyfin" or "emby"
    QString connectionId; // the stored connection the identity came from
    QByteArray secret; // 32 bytes
    QByteArray discoveryKey; // deriveDiscoveryKey(secret), 32 bytes
    QString clientIdentifier; // a host sends it as "hostClientId", a client as "clientIdentifier"
    QString userUuid; // the user this side acts as
    QStringList allowedUserUuids; // users a host admits; empty admits every user

    friend bool operator==(const RemoteAuthContext &, const RemoteAuthContext &) = default;
};

} // namespace zorvan
