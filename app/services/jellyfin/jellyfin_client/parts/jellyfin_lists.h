#pragma once

#include "app/media/media_list_support.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace zorvan {

class JellyfinRequests;

// The items' ids joined with ",", as the list edits send them.
QString jellyfinJoinedIds(const QList<MediaItem> &items);

// The playlists and collections of a Jellyfin or Emby client: the user's
// playlists and their entries, the user's BoxSets view and the items of one
// collection, and the edits of both. It keeps the id of the BoxSets view once
// found and reaches the server through the client's request plumbing, which
// must outlive it. UI thread only.
class JellyfinLists final : public MediaListSupport
{
public:
    explicit JellyfinLists(JellyfinRequests &requests);

    // ---- playlists (parts/playlists.cpp)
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
    // The playlist behind an item id; none when the server does not know it.
    QCoro::Task<std::optional<MediaPlaylist>> fetchPlaylistMetadata(QString playlistId);

    // ---- collections (parts/collections.cpp)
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

private:
    // A playlist of the list answer; `defaultMediaType` when the row names none.
    MediaPlaylist _playlistFromJson(const JsonValue &row, const QString &defaultMediaType) const;
    // The id of the user's BoxSets view, remembered once found; none while it has none.
    QCoro::Task<std::optional<QString>> _fetchBoxSetsViewId(QPointer<AbortController> abort);

    JellyfinRequests &m_requests;
    std::optional<QString> m_boxSetsViewId;
};

} // namespace zorvan
