#pragma once

#include "app/utils/export.h"
#include "app/utils/json.h"
#include "app/watch_together/models/playback_state.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zorvan {

class JsonValue;

// A room the profile created, joined or entered before, on one relay.
struct APP_EXPORT RecentRoom
{
    QString code;
    // SHA-256 of the relay's canonical base URL, 64 lowercase hex characters.
    QString relayScope;
    std::optional<QString> name;
    // Local date and time, kept to the millisecond.
    QDateTime lastUsed;
    std::optional<ControlMode> controlMode;

    // code and relayScope never change; clearName drops the name, else a given
    // name replaces it; a given lastUsed or controlMode replaces the old one
    // (a control mode cannot be cleared this way).
    RecentRoom copyWith(std::optional<QString> name = std::nullopt, bool clearName = false,
                        std::optional<QDateTime> lastUsed = std::nullopt,
                        std::optional<ControlMode> controlMode = std::nullopt) const;

    // {"code", "relayScope", "name" when set, "lastUsed" (ms since the epoch),
    // "controlMode" when set}.
    Json toJson() const;
    // Throws TypeError for a member of the wrong type or a missing one,
    // ArgumentError for a lastUsed outside the representable dates.
    static RecentRoom fromJson(const JsonValue &map);

    bool operator==(const RecentRoom &other) const = default;
};

} // namespace zorvan
