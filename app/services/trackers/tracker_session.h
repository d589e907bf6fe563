#pragma once

#include "app/services/trackers/tracker_service.h"

#include <QString>

#include <optional>

namespace zorvan {

// The signed-in state of one account on one tracking service.
struct TrackerSession
{
    TrackerService service = TrackerService::trakt;
    QString accessToken;
    std::optional<QString> refreshToken;
    std::optional<qint64> expiresAt;
    std::optional<QString> username;
    qint64 createdAt = 0;

    // The stored JSON form: "access_token" (required), "refresh_token",
    // "expires_at", "username", "created_at" (required). Throws on malformed
    // JSON or a member of the wrong type.
    static TrackerSession decode(const QString &text, TrackerService service);
};

} // namespace zorvan
