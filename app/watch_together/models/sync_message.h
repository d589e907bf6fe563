#pragma once

#include "app/utils/clock.h"
#include "app/utils/enum_traits.h"
#include "app/utils/export.h"
#include "app/watch_together/models/playback_state.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace zorvan {

class JsonValue;

// Kinds of sync message; the name travels in "t".
ZORVAN_ENUM(SyncMessageType, state, status, control, requestState, join, leave, ping, pong, hostExitedPlayer)

// One watch-together payload: JSON text with short keys, carried inside a
// relay frame.
struct APP_EXPORT SyncMessage
{
    SyncMessageType type = SyncMessageType::state;
    // The sender's wall clock (ms since the Unix epoch) when it was made.
    qint64 timestamp = 0;
    std::optional<QString> peerId;
    std::optional<QString> name;
    std::optional<bool> isHost;
    std::optional<qint64> ping;
    std::optional<PlaybackState> state;
    std::optional<PeerStatus> status;
    std::optional<ControlRequest> control;
    std::optional<int> version;
    std::optional<ControlMode> controlMode;

    // Named constructors: timestamp from `clock`'s wall time, peerId given.
    // The ones for a state, status, control and ping message carry a
    // "Message" suffix, as the fields of the same names take the plain ones.
    // A pong is built with the general form (aggregate), stamped by the sync
    // engine's own clock reading.
    static SyncMessage stateMessage(PlaybackState state, QString peerId, const Clock &clock = appClock());
    static SyncMessage statusMessage(PeerStatus status, QString peerId, const Clock &clock = appClock());
    static SyncMessage controlMessage(ControlRequest control, QString peerId, const Clock &clock = appClock());
    static SyncMessage requestState(QString peerId, const Clock &clock = appClock());
    // Also sets version to the sync payload version.
    static SyncMessage join(std::optional<ControlMode> controlMode, QString name, bool isHost, QString peerId,
                            const Clock &clock = appClock());
    static SyncMessage leave(QString peerId, const Clock &clock = appClock());
    static SyncMessage pingMessage(qint64 ping, QString peerId, const Clock &clock = appClock());
    static SyncMessage hostExitedPlayer(QString peerId, const Clock &clock = appClock());

    // The JSON text (UTF-8).
    QByteArray toJson() const;
    // Throws FormatException ("Unknown message type: <t>", text that is not a
    // JSON object) or TypeError (a member of the wrong type, a missing one).
    static SyncMessage fromJson(QByteArrayView text);
    // A payload that arrived as an object rather than as text.
    static SyncMessage fromJsonValue(const JsonValue &value);
    // A copy whose sender is `peerId`.
    SyncMessage copyWith(QString peerId) const;
    QString toString() const;
};

} // namespace zorvan
