#pragma once

#include "app/trackers/core/anime_mapping_rows.h"
#include "app/trackers/services/mapping/etag_cached_remote_store.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QList>

#include <optional>

namespace zorvan {

// The index of an Anime-Lists file ("anime-list.xml"). Throws FormatException
// when the text is not a well-formed document; a document type declaration
// is refused, entities are never expanded.
AnimeListsIndex parseAnimeListsIndex(QByteArrayView xml);

// The AniDB episode of a provider episode: by the entries of the TVDB id
// first, then by those of the TMDB TV id; none when nothing or more than one
// different episode of the most trusted kind matches.
std::optional<AnimeEpisodeMatch> lookupAnimeListEpisodeInIndex(const AnimeListsIndex &index, int episode, int season,
                                                               std::optional<qint64> tmdbTv,
                                                               std::optional<qint64> tvdb);
// The AniDB ids (in entry order, each once) that belong to a season of a show.
QList<qint64> lookupAnimeListSeasonIdsInIndex(const AnimeListsIndex &index, int season, std::optional<qint64> tmdbTv,
                                              std::optional<qint64> tvdb);
// The AniDB ids of every entry of a show.
QList<qint64> lookupAnimeListShowIdsInIndex(const AnimeListsIndex &index, std::optional<qint64> tmdbTv,
                                            std::optional<qint64> tvdb);

// The Anime-Lists mapping file: which AniDB anime and episodes lie on which
// TVDB and TMDB seasons. One per application, made by the composition root.
class AnimeListsMappingStore final : public EtagCachedRemoteStore<AnimeListsIndex>
{
public:
    static RemoteStoreSettings storeSettings();

    explicit AnimeListsMappingStore(RemoteStoreEnvironment environment);

    QCoro::Task<std::optional<AnimeEpisodeMatch>> lookupEpisode(int episode, int season, std::optional<qint64> tmdbTv,
                                                                std::optional<qint64> tvdb);
    QCoro::Task<QList<qint64>> lookupAnimeIdsForSeason(int season, std::optional<qint64> tmdbTv,
                                                       std::optional<qint64> tvdb);
    QCoro::Task<QList<qint64>> lookupAnimeIdsForShow(std::optional<qint64> tmdbTv, std::optional<qint64> tvdb);
};

} // namespace zorvan
