/*
 * Copies, prints and hashes a participant as a plain value. copyWith() starts from a full copy and
 * overwrites just the fields that are given.
 */
#include "app/watch_together/models/participant.h"

#include <QHashFunctions>

namespace zorvan {

Participant Participant::copyWith(const ParticipantChanges &changes) const
{
    Participant copy = *this;
    // A given field counts even when it holds an empty string or false; an unset one keeps the old
    // value.
    if (changes.peerId)
        copy.peerId = *changes.peerId;
    if (changes.displayName)
        copy.displayName = *changes.displayName;
    if (changes.isHost)
        copy.isHost = *changes.isHost;
    if (changes.isBuffering)
        copy.isBuffering = *changes.isBuffering;
    return copy;
}

QString Participant::toString() const
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // The arguments go in at once, so a name containing "%3" is printed as it is.
    return QStringLiteral("Participant(peerId: %1, displayName: %2, isHost: %3, isBuffering: %4)")
            .arg(peerId, displayName, flag(isHost), flag(isBuffering));
}

size_t qHash(const Participant &participant, size_t seed)
{
    // Covers the same four fields as the defaulted equality, so equal participants hash alike.
    return qHashMulti(seed, participant.peerId, participant.displayName, participant.isHost, participant.isBuffering);
}

} // namespace zorvan
