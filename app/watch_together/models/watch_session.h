#pragma once

#include "app/media/items/field_table.h"
#include "app/utils/enum_traits.h"
#include "app/utils/export.h"
#include "app/watch_together/models/playback_state.h"

#include <QString>

#include <optional>

namespace zorvan {

// This peer's part in a room.
ZORVAN_ENUM(SessionRole, host, guest)

// Where the room's connection stands: `error` keeps the room (its message in
// `WatchSession::errorMessage`) until a reconnection or a leave.
ZORVAN_ENUM(SessionState, connecting, connected, error)

// What `WatchSession::copyWith` replaces: a field not given keeps its value;
// an optional field given as `absent` (or none) is cleared.
struct WatchSessionChanges
{
    std::optional<ControlMode> controlMode;
    std::optional<SessionState> state;
    Change<QString> errorMessage;
    Change<QString> mediaRatingKey;
    Change<QString> mediaServerId;
    Change<QString> mediaTitle;
    Change<QString> hostPeerId;
};

// The room this peer is in. Never changed in place: every change is a new value.
struct APP_EXPORT WatchSession
{
    QString sessionId; // the room code
    SessionRole role = SessionRole::guest;
    ControlMode controlMode = ControlMode::hostOnly;
    SessionState state = SessionState::connecting;
    std::optional<QString> errorMessage;
    std::optional<QString> mediaRatingKey; // the host's current item
    std::optional<QString> mediaServerId;
    std::optional<QString> mediaTitle;
    std::optional<QString> hostPeerId; // the relay peer id of the declared host

    // Role host, connecting, no error and no media.
    static WatchSession createAsHost(const QString &sessionId, ControlMode controlMode,
                                     std::optional<QString> hostPeerId);
    // Role guest, hostOnly, connecting, no host peer id yet.
    static WatchSession joinAsGuest(const QString &sessionId);

    bool isHost() const { return role == SessionRole::host; }
    // `sessionId` and `role` never change.
    WatchSession copyWith(const WatchSessionChanges &changes) const;
    // "WatchSession(sessionId: ..., role: SessionRole.host, ...)".
    QString toString() const;

    friend bool operator==(const WatchSession &, const WatchSession &) = default;
};

APP_EXPORT size_t qHash(const WatchSession &session, size_t seed = 0);

} // namespace zorvan
