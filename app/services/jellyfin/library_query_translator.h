#pragma once

#include "app/media/items/media_kind.h"
#include "app/media/loading/library_query.h"
#include "app/utils/http/url_utils.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The library browser's filter bar speaks the parameter words of Plex section
// listings; these pure conversions take its filter map to the backend-neutral
// LibraryQuery and from there to the query parameters of a Plex section
// listing or a Jellyfin/Emby item listing.

namespace zorvan {

// The filter bar's map: Plex parameter words and their texts in their order.
using PlexFilterMap = QList<std::pair<QString, QString>>;

// Plex's number for a kind (movie 1, show 2, season 3, episode 4, artist 8,
// album 9, track 10), none for the others; and back.
std::optional<int> plexTypeNumber(MediaKind kind);
std::optional<MediaKind> mediaKindFromPlexType(int number);

// The screen's filter map ("type", "sort", "unwatched", "genre", ... in the
// map's order) as a query; `kind`, when given, replaces the one "type" names.
LibraryQuery libraryQueryFromPlexMap(const PlexFilterMap &filters, std::optional<MediaKind> kind, int offset,
                                     int limit);

class LibraryQueryTranslator
{
public:
    // "field", "field:asc" or "field:desc"; none for an empty text or an empty field.
    static std::optional<LibrarySort> parseSortParam(const std::optional<QString> &text);
};

class PlexLibraryQueryTranslator
{
public:
    // What a Plex section listing is sent, in order; a later value under a
    // name already present replaces it in place.
    QueryParameters toQueryParameters(const LibraryQuery &query) const;
};

// One per listing: the user, the library (parent) and the item fields to request.
class JellyfinLibraryQueryTranslator
{
public:
    JellyfinLibraryQueryTranslator(QString userId, std::optional<QString> parentId, QString fields)
        : m_userId(std::move(userId)), m_parentId(std::move(parentId)), m_fields(std::move(fields))
    {}

    // What a Jellyfin/Emby item listing is sent, in order; an absent parent is not sent.
    QueryParameters toQueryParameters(const LibraryQuery &query) const;

private:
    QString m_userId;
    std::optional<QString> m_parentId;
    QString m_fields;
};

} // namespace zorvan
