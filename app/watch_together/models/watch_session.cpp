/*
 * Creates the session value for a host or a guest, derives changed copies from it, and gives it a
 * text form and a hash. Both factories start in the connecting state, and later changes go through
 * copyWith, which leaves the source session untouched.
 */
#include "app/watch_together/models/watch_session.h"

#include "app/utils/text/optional_text.h"

#include <QHashFunctions>
#include <QStringList>

namespace zorvan {

WatchSession WatchSession::createAsHost(const QString &sessionId, ControlMode controlMode,
                                        std::optional<QString> hostPeerId)
{
    WatchSession session;
    session.sessionId = sessionId;
    session.role = SessionRole::host;
    session.controlMode = controlMode;
    session.state = SessionState::connecting;
    session.hostPeerId = std::move(hostPeerId);
    return session;
}

WatchSession WatchSession::joinAsGuest(const QString &sessionId)
{
    WatchSession session;
    session.sessionId = sessionId;
    session.role = SessionRole::guest;
    // A guest passes in no mode and starts with the stricter one, which copyWith can replace
    // later.
    session.controlMode = ControlMode::hostOnly;
    session.state = SessionState::connecting;
    return session;
}

WatchSession WatchSession::copyWith(const WatchSessionChanges &changes) const
{
    WatchSession copy = *this;
    // For these two, no value means keep, so they cannot be cleared. The Change members below can
    // also clear their target. Moving the state to connected does not drop an old errorMessage:
    // the same change has to clear it.
    if (changes.controlMode)
        copy.controlMode = *changes.controlMode;
    if (changes.state)
        copy.state = *changes.state;
    changes.errorMessage.applyTo(copy.errorMessage);
    changes.mediaRatingKey.applyTo(copy.mediaRatingKey);
    changes.mediaServerId.applyTo(copy.mediaServerId);
    changes.mediaTitle.applyTo(copy.mediaTitle);
    changes.hostPeerId.applyTo(copy.hostPeerId);
    return copy;
}

QString WatchSession::toString() const
{
    return QStringLiteral("WatchSession(sessionId: %1, role: %2, controlMode: %3, state: %4, errorMessage: %5, "
                          "mediaRatingKey: %6, mediaServerId: %7, mediaTitle: %8, hostPeerId: %9)")
            .arg(sessionId, enumText(role), enumText(controlMode), enumText(state), textOrNull(errorMessage),
                 textOrNull(mediaRatingKey), textOrNull(mediaServerId), textOrNull(mediaTitle), textOrNull(hostPeerId));
}

size_t qHash(const WatchSession &session, size_t seed)
{
    // Absent texts share one fixed hash, so equal sessions hash equally.
    const auto optionalHash = [](const std::optional<QString> &value) {
        return value ? qHash(*value) : size_t(0x9e3779b9);
    };
    // Only members that operator== compares may be mixed in here, or equal sessions could land in
    // different hash buckets.
    return qHashMulti(seed, session.sessionId, int(session.role), int(session.controlMode), int(session.state),
                      optionalHash(session.errorMessage), optionalHash(session.mediaRatingKey),
                      optionalHash(session.mediaServerId), optionalHash(session.mediaTitle),
                      optionalHash(session.hostPeerId));
}

} // namespace zorvan
