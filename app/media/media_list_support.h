/*
 * Declares playlist and collection operations as a pure interface of coroutines, so callers work
 * the same way against each implementation. Listings are read page by page through a count and an
 * offset, while changes report a refusal in their result, which a caller has to check besides
 * catching exceptions. Items, ids and titles are taken by value, so a suspended task does not
 * depend on the caller's variables. The abort controller is a raw pointer instead and has to stay
 * valid for as long as the task may use it.
 */
#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/media/loading/library_query.h"
#include "app/utils/async/abort_controller.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// A media-server client's playlists and collections. The yes/no results are
// false when the server refused or the item lacks the needed entry id; server
// and transport errors surface as MediaServerException.
class MediaListSupport
{
public:
    virtual ~MediaListSupport() = default;

    // An unset `smart` is distinct from false, so an implementation can tell "no preference" from
    // "not smart".
    virtual QCoro::Task<LibraryPage<MediaPlaylist>> fetchPlaylistsPage(AbortController *abort, QString playlistType,
                                                                       int count, int offset,
                                                                       std::optional<bool> smart = std::nullopt) = 0;
    // The order is count, then offset; both are int, so swapped arguments compile unnoticed.
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchPlaylistPage(QString playlistId, int count, int offset,
                                                                  AbortController *abort = nullptr) = 0;
    virtual QCoro::Task<std::optional<MediaPlaylist>> createPlaylist(QList<MediaItem> items, QString title) = 0;
    // Items come first and the id second; addToCollection takes them the other way round.
    virtual QCoro::Task<bool> addToPlaylist(QList<MediaItem> items, QString playlistId) = 0;
    virtual QCoro::Task<bool> removeFromPlaylist(MediaItem item, QString playlistId) = 0;
    // Index 0 moves the entry to the top.
    virtual QCoro::Task<bool> movePlaylistItem(std::optional<MediaItem> preceding, MediaItem moved, int newIndex,
                                               QString playlistId) = 0;
    virtual QCoro::Task<bool> deletePlaylist(MediaPlaylist playlist) = 0;
    // Yields the collections themselves as MediaItem values, the type deleteCollection takes;
    // fetchCollectionPage, one letter apart, pages through the contents of a single collection.
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchCollectionsPage(QString libraryId, AbortController *abort,
                                                                     int count, int offset) = 0;
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchCollectionPage(QString collectionId, QString libraryId,
                                                                    QString libraryTitle, int count, int offset,
                                                                    AbortController *abort = nullptr) = 0;
    // The new collection's id.
    virtual QCoro::Task<std::optional<QString>> createCollection(MediaKind kind, QList<MediaItem> items,
                                                                 QString libraryId, QString title) = 0;
    virtual QCoro::Task<bool> addToCollection(QString collectionId, QList<MediaItem> items) = 0;
    virtual QCoro::Task<bool> removeFromCollection(QString collectionId, MediaItem item) = 0;
    virtual QCoro::Task<bool> deleteCollection(MediaItem collection) = 0;
};

} // namespace zorvan
