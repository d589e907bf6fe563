/*
 * Helpers for anime catalogue sources that reach their ids through the mapping store.
 * animeLookupOf() turns external ids into a store query, pickAnimeRow() chooses one of the rows
 * found, and animeSeasonRefOf() reads the season from a row. The others group relations, clean up
 * titles and word errors. They keep no state and make no requests.
 */
#include "app/catalog/services/anime_catalog_support.h"

#include "app/media/items/external_ids.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"
#include "app/utils/enum_names.h"

#include <QSet>

namespace zorvan {

namespace {

// Spaces around the number are ignored: " 123 " gives 123. Empty text, "tt123" or a number too
// large for 64 bits gives none.
std::optional<qint64> animeIdNumber(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<PallixLookup> animeLookupOf(const ExternalIds &ids)
{
    // The IMDb id stays text because it has a letter prefix; an empty one counts as missing.
    PallixLookup lookup{.anidb = animeIdNumber(ids.anidb),
                        .imdb = ids.imdb && !ids.imdb->isEmpty() ? ids.imdb : std::nullopt,
                        .tmdb = animeIdNumber(ids.tmdb),
                        .tvdb = animeIdNumber(ids.tvdb)};
    if (!lookup.anidb && !lookup.imdb && !lookup.tmdb && !lookup.tvdb)
        return std::nullopt;
    return lookup;
}

// rowId names the id a row must have to count at all. Among those, a film prefers a film row and a
// series prefers a row for season 1 on TVDB or TMDB.
std::optional<PallixMappingRow> pickAnimeRow(const QList<PallixMappingRow> &rows, MediaKind kind, AnimeRowId rowId)
{
    QList<PallixMappingRow> counted;
    for (const PallixMappingRow &row : rows) {
        if (row.*rowId)
            counted.append(row);
    }
    if (counted.isEmpty())
        return std::nullopt;
    for (const PallixMappingRow &row : counted) {
        if (kind == MediaKind::movie ? row.isMovie() : (row.tvdbSeason == 1 || row.tmdbSeason == 1))
            return row;
    }
    // Without a preferred row the first counted one is used, so a series mapped only as season 2
    // still resolves.
    return counted.first();
}

std::optional<ExternalSeasonRef> animeSeasonRefOf(const std::optional<PallixMappingRow> &row)
{
    // One season number is enough; the other may stay unset in the result.
    if (!row || (!row->tvdbSeason && !row->tmdbSeason))
        return std::nullopt;
    return ExternalSeasonRef{.tvdb = row->tvdbSeason, .tmdb = row->tmdbSeason};
}

// Groups stand in the order their type first appears: sequel A, prequel B, sequel C gives sequel
// with A and C, then prequel with B.
QList<CatalogRelation> groupAnimeRelations(const QList<std::pair<CatalogRelationType, CatalogItem>> &related)
{
    QList<CatalogRelation> groups;
    for (const auto &[type, item] : related) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [type = type](const CatalogRelation &relation) { return relation.type == type; });
        if (group == groups.end()) {
            groups.append(CatalogRelation{.type = type});
            // Appending can move the list's storage, so the iterator is taken anew.
            group = std::prev(groups.end());
        }
        group->items.append(item);
    }
    return groups;
}

QStringList animeAltTitles(const QList<std::optional<QString>> &candidates, const QString &title)
{
    QStringList out;
    QSet<QString> seen;
    for (const std::optional<QString> &candidate : candidates) {
        // The comparison is exact: with title "A", the candidates "A", "B", "B", "b" give "B" and
        // "b".
        if (!candidate || candidate->isEmpty() || *candidate == title || seen.contains(*candidate))
            continue;
        seen.insert(*candidate);
        out.append(*candidate);
    }
    return out;
}

QString noAnimeMappingText(QStringView service, const CatalogItemIds &ids)
{
    return QStringLiteral("%1: no anime mapping for %2")
            .arg(service, ids.canonicalKey().value_or(QStringLiteral("item")));
}

QString rowNotServedText(QStringView service, CatalogRowId row)
{
    return QStringLiteral("%1 does not serve %2").arg(service, enumName(row));
}

} // namespace zorvan
