#pragma once

#include "app/utils/enum_traits.h"
#include "app/utils/export.h"

#include <QString>

#include <optional>

namespace zorvan {

// What a participant notice says happened; the notices pick their text by it.
ZORVAN_ENUM(ParticipantEventType, joined, left, paused, resumed, seeked, buffering, needsUpdate, resumedWithout,
            throttled)

// What `Participant::copyWith` replaces; a field not given keeps its value.
struct ParticipantChanges
{
    std::optional<QString> peerId;
    std::optional<QString> displayName;
    std::optional<bool> isHost;
    std::optional<bool> isBuffering;
};

// One person in the room, as its join message announced it.
struct APP_EXPORT Participant
{
    QString peerId;
    QString displayName;
    bool isHost = false; // the room's host
    bool isBuffering = false; // the host's playback is waiting for this peer

    Participant copyWith(const ParticipantChanges &changes) const;
    // "Participant(peerId: ..., displayName: ..., isHost: true, isBuffering: false)".
    QString toString() const;

    friend bool operator==(const Participant &, const Participant &) = default;
};

APP_EXPORT size_t qHash(const Participant &participant, size_t seed = 0);

// A short notice about another participant: who, and what happened.
struct ParticipantEvent
{
    QString displayName;
    ParticipantEventType type = ParticipantEventType::joined;

    friend bool operator==(const ParticipantEvent &, const ParticipantEvent &) = default;
};

} // namespace zorvan
