/*
 * Copies a link with chosen fields replaced, and renders a link as text that leaves its token out.
 */
#include "app/connection/profile_connection.h"

#include "app/connection/identity_times.h"

namespace zorvan {

ProfileConnection ProfileConnection::copyWith(const ProfileConnectionChanges &changes) const
{
    ProfileConnection copy = *this;
    if (changes.profileId)
        copy.profileId = *changes.profileId;
    if (changes.connectionId)
        copy.connectionId = *changes.connectionId;
    // `userToken` and the two times can be kept, set or cleared. A plain optional could not tell a
    // kept field from a cleared one, so `Change` carries the third case.
    changes.userToken.applyTo(copy.userToken);
    if (changes.userIdentifier)
        copy.userIdentifier = *changes.userIdentifier;
    if (changes.isDefault)
        copy.isDefault = *changes.isDefault;
    changes.tokenAcquiredAt.applyTo(copy.tokenAcquiredAt);
    changes.lastUsedAt.applyTo(copy.lastUsedAt);
    return copy;
}

// A token that is present but empty still prints as set, although `hasToken` is false for it.
QString ProfileConnection::toString() const
{
    // The token stays out of logs; its place shows only whether there is one.
    return QStringLiteral("ProfileConnection(profileId: %1, connectionId: %2, userToken: %3, userIdentifier: %4, "
                          "isDefault: %5, tokenAcquiredAt: %6, lastUsedAt: %7)")
            .arg(profileId, connectionId, userToken ? QStringLiteral("<set>") : QStringLiteral("null"), userIdentifier,
                 isDefault ? QStringLiteral("true") : QStringLiteral("false"), identityTimeText(tokenAcquiredAt),
                 identityTimeText(lastUsedAt));
}

} // namespace zorvan
