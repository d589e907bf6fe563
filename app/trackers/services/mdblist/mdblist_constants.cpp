/*
 * Builds a fresh header map on every call; the Authorization entry depends on whether a token is
 * present, not on what its text holds.
 */
#include "app/trackers/services/mdblist/mdblist_constants.h"

namespace zorvan {

QMap<QString, QString> MdblistConstants::headers(const std::optional<QString> &accessToken)
{
    QMap<QString, QString> headers{
            {QStringLiteral("Accept"), QStringLiteral("application/json")},
            {QStringLiteral("User-Agent"), QStringLiteral("ombrix/2")},
    };
    if (accessToken)
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *accessToken);
    return headers;
}

} // namespace zorvan
