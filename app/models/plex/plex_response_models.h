#pragma once

#include "app/media/items/media_item.h"
#include "app/models/plex/plex_metadata.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zorvan::i18n {
class Translations;
}

// The smaller Plex answers beside the metadata record: hubs, playlists,
// library sections, activities, match candidates, subtitle search results,
// metadata preferences and play queues. Immutable values; a "text" member of
// another kind fails the read of its record with TypeError.
namespace zorvan {

// One `Hub` entry: a row of items.
struct PlexHubDto
{
    QString key;
    QString title;
    QString type;
    std::optional<QString> hubIdentifier;
    int size = 0; // the hub's own size, else the number of items read
    bool more = false;
    QList<PlexMetadataDto> items; // each stamped with the server
    std::optional<QString> serverId;
    std::optional<QString> serverName;

    // Items are the maps of `Metadata`, then of `Directory` (a directory
    // without `type` becomes "folder", or "show" when it has a leaf or child
    // count); an item that fails to read is left out. A hub without title
    // shows the localised "Unknown".
    template <JsonTree V>
    static PlexHubDto fromJson(const V &map, const std::optional<QString> &serverId,
                               const std::optional<QString> &serverName, const i18n::Translations &texts);
};

// One playlist `Metadata` entry.
struct PlexPlaylistDto
{
    QString ratingKey;
    QString key;
    QString type;
    QString title;
    std::optional<QString> summary;
    bool smart = false; // TypeError when present and not a boolean
    QString playlistType;
    std::optional<qint64> duration; // milliseconds
    std::optional<int> leafCount;
    std::optional<QString> composite;
    std::optional<qint64> addedAt;
    std::optional<qint64> updatedAt;
    std::optional<qint64> lastViewedAt;
    std::optional<int> viewCount;
    std::optional<QString> content;
    std::optional<QString> guid;
    std::optional<QString> thumb;
    std::optional<QString> serverId;
    std::optional<QString> serverName;

    template <JsonTree V>
    static PlexPlaylistDto fromJson(const V &map);
    // A server name that is not given keeps the old one.
    PlexPlaylistDto copyWith(const std::optional<QString> &newServerId,
                             const std::optional<QString> &newServerName = std::nullopt) const;
};

// One library section `Directory` entry.
struct PlexLibraryDto
{
    QString key; // the section id
    QString title;
    QString type; // the Plex section type
    std::optional<QString> agent;
    std::optional<QString> scanner;
    std::optional<QString> language;
    std::optional<QString> uuid;
    std::optional<qint64> updatedAt;
    std::optional<qint64> createdAt;
    std::optional<int> hidden; // 1: hidden
    std::optional<QString> serverId;
    std::optional<QString> serverName;
    bool isShared = false; // a section shared from another server

    template <JsonTree V>
    static PlexLibraryDto fromJson(const V &map);
    // A name or flag that is not given keeps the old value.
    PlexLibraryDto copyWith(const std::optional<QString> &newServerId,
                            const std::optional<QString> &newServerName = std::nullopt,
                            std::optional<bool> newIsShared = std::nullopt) const;
};

// One entry of the server's background activities.
struct PlexActivity
{
    QString uuid;
    QString title;
    std::optional<QString> subtitle;
    int progress = 0;
    bool cancellable = false;

    template <JsonTree V>
    static PlexActivity fromJson(const V &map);
};

// One `SearchResult` of a match search.
struct PlexMatchResult
{
    QString guid;
    QString name;
    std::optional<int> year;
    std::optional<int> score;
    std::optional<QString> thumb;
    std::optional<QString> summary;
    std::optional<QString> type;
    bool matched = false;

    template <JsonTree V>
    static PlexMatchResult fromJson(const V &map);
    // All eight keys in order, absent values as null.
    Json toJson() const;
};

// One `Stream` of a subtitle search.
struct PlexSubtitleSearchResult
{
    int id = 0;
    QString key;
    std::optional<QString> codec;
    std::optional<QString> language;
    std::optional<QString> languageCode;
    std::optional<double> score;
    std::optional<QString> providerTitle;
    std::optional<QString> title;
    std::optional<QString> displayTitle;
    bool hearingImpaired = false;
    bool perfectMatch = false;
    bool downloaded = false;
    bool forced = false;

    template <JsonTree V>
    static PlexSubtitleSearchResult fromJson(const V &map);
    // All thirteen keys in order, absent values as null.
    Json toJson() const;
};

// An item's metadata preferences: preference id to value text.
struct PlexMetadataPreferences
{
    QMap<QString, QString> values;

    // From the first `Metadata` entry of a `MediaContainer` (null: none): the
    // `Setting` list of its first `Preferences` map, else its own `Setting`.
    template <JsonTree V>
    static PlexMetadataPreferences fromMediaContainer(const V &container);
};

// A play queue as the server answered it.
struct PlayQueueResponse
{
    qint64 playQueueId = 0;
    std::optional<qint64> selectedItemId; // the playQueueItemID of the selected entry
    bool shuffled = false;
    std::optional<qint64> totalCount;
    std::optional<qint64> size;
    std::optional<QList<MediaItem>> items;

    // The first Plex item whose playQueueItemId is the selected one.
    std::optional<MediaItem> selectedItem() const;
};

} // namespace zorvan
