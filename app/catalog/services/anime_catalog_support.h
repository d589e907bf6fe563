#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/catalog/services/catalog_source.h"
#include "app/trackers/core/anime_mapping_rows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

// What the MyAnimeList and AniList catalogue sources do alike: placing a
// library item on an anime through the mapping rows, the season an entry
// stands for, grouping related entries, and the texts of their failures.
namespace zorvan {

struct ExternalIds;
struct PallixLookup;

// The mapping-row id a source places anime by (PallixMappingRow::malId, ...).
using AnimeRowId = std::optional<qint64> PallixMappingRow::*;

// The lookup of a library item's AniDB, IMDb, TMDB and TVDB ids (a numeric id
// that is no integer is left out); none when it carries none of them.
std::optional<PallixLookup> animeLookupOf(const ExternalIds &ids);

// The row that fits `kind` among those carrying `rowId`: for a movie the first
// of type "MOVIE", for anything else the first whose TVDB or TMDB season is 1,
// else the first that carries the id; none when no row carries it.
std::optional<PallixMappingRow> pickAnimeRow(const QList<PallixMappingRow> &rows, MediaKind kind, AnimeRowId rowId);

// The TVDB and TMDB season of a row; none without a row or without either.
std::optional<ExternalSeasonRef> animeSeasonRefOf(const std::optional<PallixMappingRow> &row);

// The items grouped by relation, one group per type in the order each type is
// first met, the items of a group in their order.
QList<CatalogRelation> groupAnimeRelations(const QList<std::pair<CatalogRelationType, CatalogItem>> &related);

// Each candidate that is not empty and differs exactly from `title`, once, in
// the order first met.
QStringList animeAltTitles(const QList<std::optional<QString>> &candidates, const QString &title);

// "<service>: no anime mapping for <canonical key>", "... for item" without one.
QString noAnimeMappingText(QStringView service, const CatalogItemIds &ids);
// "<service> does not serve <row>".
QString rowNotServedText(QStringView service, CatalogRowId row);

} // namespace zorvan
