#pragma once

#include "app/trackers/core/anime_mapping_rows.h"
#include "app/trackers/services/mapping/etag_cached_remote_store.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// The ids a Pallix lookup may start from (all optional).
struct PallixLookup
{
    std::optional<qint64> anidb;
    std::optional<QString> imdb;
    std::optional<qint64> tmdb;
    std::optional<qint64> tvdb;
};

// The index of a Pallix mapping file ("anime-list-mini.json"). Throws
// JsonBodyError when the text is not JSON; a document that is not a list
// gives the empty index. Rows that cannot be read are skipped and counted in
// one warning.
PallixIndex parsePallixIndex(QByteArrayView json);

// The rows of the first of: the AniDB id's row, the TVDB id's rows, the TMDB
// id's rows, the IMDb id's rows (exact text); none found: empty.
QList<PallixMappingRow> lookupPallixInIndex(const PallixIndex &index, const PallixLookup &ids);

// The Pallix mapping file: ids of each anime on MyAnimeList, AniList, Simkl,
// AniDB, TVDB, TMDB and IMDb. One per application, made by the composition root.
class PallixMappingStore final : public EtagCachedRemoteStore<PallixIndex>
{
public:
    static RemoteStoreSettings storeSettings();

    explicit PallixMappingStore(RemoteStoreEnvironment environment);

    QCoro::Task<QList<PallixMappingRow>> lookup(PallixLookup ids);
    QCoro::Task<std::optional<PallixMappingRow>> lookupByMal(qint64 malId);
};

} // namespace zorvan
