#pragma once

#include "app/media/media_kind.h"
#include "app/media/media_version.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// The catalogue services an entry can come from.
ZORVAN_ENUM(CatalogSourceId, plex, trakt, mal, anilist, simkl, seerr, mdblist)

// The identifiers of an entry at the services; every id optional.
struct CatalogItemIds {
    std::optional<QString> plex;
    std::optional<qint64> trakt;
    std::optional<QString> slug;
    std::optional<qint64> mal;
    std::optional<qint64> anilist;
    std::optional<qint64> simkl;
    std::optional<QString> imdb;
    std::optional<qint64> tmdb;
    std::optional<qint64> tvdb;

    static CatalogItemIds fromJson(const Json &object);
};

// One entry of a catalogue source, as media items carry it under their raw key
// "quilbyCatalog". Holds the identity, descriptive and artwork fields.
class CatalogItem {
public:
    CatalogSourceId source = CatalogSourceId::plex;
    MediaKind kind = MediaKind::unknown;
    QString title;
    QStringList altTitles;
    std::optional<int> year;
    std::optional<QString> overview;
    std::optional<int> runtimeMinutes;
    std::optional<double> rating;
    std::optional<qint64> votes;
    std::optional<QStringList> genres;
    CatalogItemIds ids;
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl;
    std::optional<QList<MediaRatingSource>> ratings;

    // Refuses an unknown "source" with ArgumentError "Unknown catalog source:
    // <value>" and a scalar of the wrong type with TypeError.
    static CatalogItem fromJson(const Json &object);
};

} // namespace zorvan
