#pragma once

#include "app/models/plex/plex_response_models.h"
#include "app/services/plex/plex_client/parts/requests.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zorvan {

// A live-TV guide provider the server announced.
struct PlexEpgProvider
{
    QString gridEndpoint;
    QString identifier;

    friend bool operator==(const PlexEpgProvider &, const PlexEpgProvider &) = default;
};

// What the server's media providers announce: its library sections, its
// guide providers and the paths of its home, promoted and continue-watching hubs.
struct PlexMediaProviderState
{
    QList<PlexLibraryDto> libraries;
    QList<PlexEpgProvider> epgProviders;
    std::optional<QString> homeHubKey;
    std::optional<QString> promotedHubKey;
    std::optional<QString> continueWatchingHubKey;
};

// What one Plex server's media providers announce, as its client last read
// them, and the reading of them: the library provider's sections and hubs,
// and the guide providers of live TV. UI thread only.
class PlexMediaProviders
{
public:
    // Reads through `requests`; the sections are stamped with its server.
    explicit PlexMediaProviders(PlexRequests &requests);

    const PlexMediaProviderState &state() const { return m_state; }
    // Reads and keeps the providers; a failure keeps the empty state (logged).
    QCoro::Task<void> load();
    // Reads the providers under `headers` (the request plumbing's own set when
    // none) and keeps nothing.
    QCoro::Task<PlexMediaProviderState> fetch(std::optional<QMap<QString, QString>> headers = {});
    // Keeps `state` from now on.
    void commit(PlexMediaProviderState state);

private:
    PlexRequests &m_requests;
    PlexMediaProviderState m_state;
};

} // namespace zorvan
