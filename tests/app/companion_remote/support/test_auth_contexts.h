#pragma once

#include "app/companion_remote/auth/remote_auth_context.h"
#include "app/companion_remote/auth/remote_auth_service.h"

#include <QCryptographicHash>
#include <QString>

namespace zorvan::test {

// An auth context keyed from `seed` alone: two calls with one seed give the
// same secret on both sides of a test (or in two processes).
inline RemoteAuthContext seededAuthContext(const QString &seed, const QString &clientIdentifier,
                                           const QString &userUuid = QStringLiteral("user-1"))
{
    RemoteAuthContext context;
    context.secret = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256);
    context.discoveryKey = RemoteAuthService::deriveDiscoveryKey(context.secret);
    context.authContextId = RemoteAuthService::computeAuthContextId(context.secret);
    context.backend = QStringLiteral("jellyfin");
    context.connectionId = QStringLiteral("connection-") + seed;
    context.clientIdentifier = clientIdentifier;
    context.userUuid = userUuid;
    return context;
}

} // namespace zorvan::test
