#pragma once

#include "app/models/plex/plex_response_models.h"
#include "app/services/plex/plex_client/parts/requests.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

namespace zorvan {

// The library administration of one Plex server (scan, analyse, empty the
// trash, a section's preferences) and its background activities, owned by
// its client (administration()). UI thread only.
class PlexAdministration
{
public:
    // Sends every request through `requests`.
    explicit PlexAdministration(PlexRequests &requests);

    QCoro::Task<void> scanLibrary(QString librarySectionId);
    QCoro::Task<void> analyzeLibrary(QString librarySectionId);
    QCoro::Task<void> emptyLibraryTrash(QString librarySectionId);
    QCoro::Task<QMap<QString, Json>> getLibrarySectionPrefs(QString librarySectionId);
    // Raises only its own cancellation; any other failure gives an empty list.
    QCoro::Task<QList<PlexActivity>> getActivities(QPointer<AbortController> abort = nullptr);
    // ArgumentError unless `uuid` names one path segment.
    QCoro::Task<void> cancelActivity(QString uuid);

private:
    PlexRequests &m_requests;
};

} // namespace zorvan
