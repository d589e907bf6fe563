#pragma once

#include "app/media/media_list_support.h"
#include "app/models/plex/plex_response_models.h"
#include "app/services/plex/plex_client/parts/requests.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class SettingsService;

// The playlists, collections and play queues of one Plex server, owned by its
// client and handed out as its list side (lists()). Playlists and
// collections are also reachable by a "server://" item address; play queues
// give none on any failure (logged). UI thread only.
class PlexLists final : public MediaListSupport
{
public:
    // Sends every request through `requests`; a show's play queue follows the
    // "specials_ordering" of `settings`, looked up at each queue (the default
    // when empty or null).
    PlexLists(PlexRequests &requests, std::function<std::shared_ptr<SettingsService>()> settings);

    // ---- playlists
    QCoro::Task<LibraryPage<MediaPlaylist>> fetchPlaylistsPage(AbortController *abort, QString playlistType, int count,
                                                               int offset,
                                                               std::optional<bool> smart = std::nullopt) override;
    QCoro::Task<LibraryPage<MediaItem>> fetchPlaylistPage(QString playlistId, int count, int offset,
                                                          AbortController *abort = nullptr) override;
    QCoro::Task<std::optional<MediaPlaylist>> createPlaylist(QList<MediaItem> items, QString title) override;
    QCoro::Task<bool> addToPlaylist(QList<MediaItem> items, QString playlistId) override;
    QCoro::Task<bool> removeFromPlaylist(MediaItem item, QString playlistId) override;
    QCoro::Task<bool> movePlaylistItem(std::optional<MediaItem> preceding, MediaItem moved, int newIndex,
                                       QString playlistId) override;
    QCoro::Task<bool> deletePlaylist(MediaPlaylist playlist) override;
    QCoro::Task<std::optional<MediaPlaylist>> createPlaylistFromUri(QString title,
                                                                    QString type = QStringLiteral("video"),
                                                                    std::optional<QString> uri = std::nullopt);
    QCoro::Task<bool> addItemsToPlaylistByUri(QString playlistId, QString uri);

    // ---- collections
    QCoro::Task<LibraryPage<MediaItem>> fetchCollectionsPage(QString libraryId, AbortController *abort, int count,
                                                             int offset) override;
    QCoro::Task<LibraryPage<MediaItem>> fetchCollectionPage(QString collectionId, QString libraryId,
                                                            QString libraryTitle, int count, int offset,
                                                            AbortController *abort = nullptr) override;
    QCoro::Task<std::optional<QString>> createCollection(MediaKind kind, QList<MediaItem> items, QString libraryId,
                                                         QString title) override;
    QCoro::Task<bool> addToCollection(QString collectionId, QList<MediaItem> items) override;
    QCoro::Task<bool> removeFromCollection(QString collectionId, MediaItem item) override;
    QCoro::Task<bool> deleteCollection(MediaItem collection) override;
    QCoro::Task<std::optional<QString>> createCollectionFromUri(QString librarySectionId, QString title,
                                                                std::optional<int> type, QString uri);
    QCoro::Task<bool> addItemsToCollectionByUri(QString collectionId, QString uri);
    QCoro::Task<bool> deleteCollectionById(QString librarySectionId, QString collectionId);

    // ---- the server-wide item address
    // The server's machine identifier read from "/"; none on any failure.
    QCoro::Task<std::optional<QString>> getMachineIdentifier();
    // "server://<machine id>/com.plexapp.plugins.library/library/metadata/<ids>";
    // fails with "Could not get server machine identifier".
    QCoro::Task<QString> buildMetadataUri(QString ids);

    // ---- play queues
    struct PlayQueueOptions
    {
        std::optional<QString> uri;
        std::optional<QString> playlistID;
        std::optional<QString> key;
        int shuffle = 0;
        int continuous = 0;
        std::optional<QString> librarySectionID;
        std::optional<QString> librarySectionTitle;
    };
    QCoro::Task<std::optional<PlayQueueResponse>> createPlayQueue(QString type, PlayQueueOptions options);
    QCoro::Task<std::optional<PlayQueueResponse>>
    createShowPlayQueue(QString librarySectionId, QString librarySectionTitle, QString showRatingKey, int shuffle,
                        std::optional<QString> startingEpisodeKey = std::nullopt);
    QCoro::Task<std::optional<PlayQueueResponse>>
    getPlayQueue(qint64 playQueueId, std::optional<qint64> center = std::nullopt, int window = 50,
                 std::optional<QString> librarySectionID = std::nullopt,
                 std::optional<QString> librarySectionTitle = std::nullopt);

private:
    QList<MediaPlaylist> extractPlaylistList(const MediaServerResponse &response) const;
    PlayQueueResponse parsePlayQueueResponse(const MediaServerResponse &response,
                                             std::optional<qint64> fallbackSectionId,
                                             std::optional<QString> fallbackSectionTitle) const;

    PlexRequests &m_requests;
    std::function<std::shared_ptr<SettingsService>()> m_settings;
};

} // namespace zorvan
