/*
 * Holds a server's endpoint list with a position in it, and separately judges which failures
 * justify moving on. The list is never empty and the position always lies inside it, which
 * current() depends on when it indexes without a check. The judging function moves nothing; the
 * position goes forward only through advance().
 */
#include "app/utils/http/endpoint_failover_interceptor.h"

#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

namespace zorvan {

EndpointFailoverManager::EndpointFailoverManager(const QStringList &endpoints)
{
    setEndpoints(endpoints);
}

void EndpointFailoverManager::setEndpoints(const QStringList &endpoints)
{
    // Filtering into a local list leaves the previous endpoints untouched when the check below
    // throws.
    QStringList kept;
    for (const QString &endpoint : endpoints)
        if (!endpoint.isEmpty() && !kept.contains(endpoint))
            kept.append(endpoint);
    if (kept.isEmpty())
        throw ArgumentError(QStringLiteral("At least one endpoint is required"), QStringLiteral("endpoints"),
                            endpoints.join(u','));
    m_endpoints = std::move(kept);
    // Keeps the old position valid in a shorter list: position 3 with 2 endpoints left becomes 1.
    // The public reset then picks its own position.
    m_currentIndex = std::min(m_currentIndex, m_endpoints.size() - 1);
}

void EndpointFailoverManager::reset(const QStringList &endpoints, const QString &current)
{
    setEndpoints(endpoints);
    // indexOf answers -1 for an endpoint not in the list, which becomes the first position.
    m_currentIndex = std::max<qsizetype>(0, m_endpoints.indexOf(current));
    m_changes.supersede();
}

std::optional<QString> EndpointFailoverManager::resetToFirst()
{
    // Nothing moves here, so the generation stays as it is.
    if (m_currentIndex == 0)
        return std::nullopt;
    m_currentIndex = 0;
    m_changes.supersede();
    appLogger(lcHttp()).debug(QStringLiteral("Failover endpoint list reset to first candidate"));
    return m_endpoints.first();
}

bool EndpointFailoverManager::advance()
{
    if (!hasFallback())
        return false;
    ++m_currentIndex;
    m_changes.supersede();
    return true;
}

bool shouldAttemptFailover(const MediaServerHttpException *error, std::optional<int> statusCode)
{
    if (error) {
        if (meansUnreachable(error->type()))
            return true;
        if (error->type() == MediaServerHttpErrorType::cancelled)
            return false;
        // The error's own status replaces the argument even when the error has none. Its type was
        // tested first, so a cancelled call stays false whatever its status.
        statusCode = error->statusCode();
    }
    return statusCode && *statusCode >= 500 && *statusCode <= 599;
}

} // namespace zorvan
