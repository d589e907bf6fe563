#pragma once

#include "app/exceptions/media_server_exceptions.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/export.h"

#include <QStringList>

#include <optional>

namespace zorvan {

// The ordered endpoints of one server (the first is the preferred one) and
// the position of the current one. `generation` counts every change of the
// list or the position. UI thread only.
class APP_EXPORT EndpointFailoverManager
{
public:
    // Throws ArgumentError "At least one endpoint is required" when no
    // non-empty endpoint is given; repeats keep their first occurrence.
    explicit EndpointFailoverManager(const QStringList &endpoints);

    const QString &current() const { return m_endpoints[m_currentIndex]; }
    QStringList endpoints() const { return m_endpoints; }
    int currentIndex() const { return int(m_currentIndex); }
    quint64 generation() const { return m_changes.generation(); }
    bool hasFallback() const { return m_currentIndex + 1 < m_endpoints.size(); }

    // Replaces the list; the position goes to `current` in it, else to the first.
    void reset(const QStringList &endpoints, const QString &current);
    // Back to the first endpoint, which it returns; none when already there.
    std::optional<QString> resetToFirst();
    // One position forward; false at the last endpoint.
    bool advance();

private:
    void setEndpoints(const QStringList &endpoints);

    QStringList m_endpoints;
    qsizetype m_currentIndex = 0;
    LifeGuard m_changes; // superseded by every change of the list or the position
};

// Whether a failed GET suggests its endpoint is unreachable or broken: a
// connect, receive or connection failure, or a status 500..599 (the error's
// status when an error is given). Never for cancelled.
APP_EXPORT bool shouldAttemptFailover(const MediaServerHttpException *error, std::optional<int> statusCode);

} // namespace zorvan
