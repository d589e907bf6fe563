#pragma once

#include "app/utils/enum_traits.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The rows of the two anime id mapping files and the indexes built from them:
// the Pallix file (one JSON row per anime with its ids in every service) and
// the Anime-Lists file (how AniDB anime and their episodes lie on TVDB and
// TMDB seasons). Plain immutable values; an index is built once per load and
// shared by every reader.
namespace zorvan {

// What a store keeps of a parsed mapping file.
class RemoteIndex
{
public:
    virtual ~RemoteIndex() = default;
    virtual bool isEmpty() const = 0;
    // A short description for log lines.
    virtual QString logSummary() const = 0;
};

// ---- Pallix ------------------------------------------------------------------

struct PallixMappingRow
{
    std::optional<qint64> anidbId;
    std::optional<qint64> anilistId;
    std::optional<QStringList> imdbIds;
    std::optional<qint64> malId;
    std::optional<qint64> simklId;
    std::optional<QList<qint64>> tmdbIds;
    std::optional<qint64> tvdbId;
    std::optional<qint64> tvdbSeason;
    std::optional<qint64> tmdbSeason;
    std::optional<QString> type;

    bool isMovie() const { return type == QLatin1String("MOVIE"); }
    // Not a movie, no season 0 (specials) on either side, and a type that is
    // absent or one of TV, ONA and UNKNOWN in any case.
    bool isRegularSeries() const;
    friend bool operator==(const PallixMappingRow &, const PallixMappingRow &) = default;
};

// Keys to row numbers, sorted by key once every key is added; rows of one
// key keep the order they were added in.
template <typename Key>
class MappingKeys
{
public:
    void add(const Key &key, qint32 row) { m_entries.emplace_back(key, row); }
    void finish()
    {
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        m_keyCount = 0;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (i == 0 || m_entries[i - 1].first < m_entries[i].first)
                ++m_keyCount;
        }
    }
    // The rows of a key, in the order they were added.
    std::span<const std::pair<Key, qint32>> find(const Key &key) const
    {
        const auto range = std::equal_range(m_entries.begin(), m_entries.end(), std::pair<Key, qint32>(key, 0),
                                            [](const auto &a, const auto &b) { return a.first < b.first; });
        return {range.first, range.second};
    }
    bool isEmpty() const { return m_entries.empty(); }
    qsizetype keyCount() const { return m_keyCount; }

private:
    std::vector<std::pair<Key, qint32>> m_entries;
    qsizetype m_keyCount = 0;
};

// Every row of the file, and its ids to the rows that carry them: TVDB, TMDB
// and IMDb ids to all of their rows in file order, MyAnimeList and AniDB ids
// to the first row of each. Built once per load; a lookup is a binary search.
class PallixIndex final : public RemoteIndex
{
public:
    QList<PallixMappingRow> rows;
    MappingKeys<qint64> tvdb;
    MappingKeys<qint64> tmdb;
    MappingKeys<QString> imdb;
    MappingKeys<qint64> mal;
    MappingKeys<qint64> anidb;

    QList<PallixMappingRow> rowsByTvdb(qint64 id) const { return rowsOf(tvdb.find(id)); }
    QList<PallixMappingRow> rowsByTmdb(qint64 id) const { return rowsOf(tmdb.find(id)); }
    QList<PallixMappingRow> rowsByImdb(const QString &id) const { return rowsOf(imdb.find(id)); }
    std::optional<PallixMappingRow> rowByMal(qint64 id) const { return firstOf(mal.find(id)); }
    std::optional<PallixMappingRow> rowByAnidb(qint64 id) const { return firstOf(anidb.find(id)); }

    // Files the rows under their ids; called once, after the last row is added.
    void finish();
    bool isEmpty() const override;
    // "<n> tvdb entries", n being the number of TVDB ids.
    QString logSummary() const override;

private:
    template <typename Key>
    QList<PallixMappingRow> rowsOf(std::span<const std::pair<Key, qint32>> found) const
    {
        QList<PallixMappingRow> out;
        out.reserve(qsizetype(found.size()));
        for (const auto &entry : found)
            out.append(rows.at(entry.second));
        return out;
    }
    std::optional<PallixMappingRow> firstOf(std::span<const std::pair<qint64, qint32>> found) const
    {
        if (found.empty())
            return std::nullopt;
        return rows.at(found.front().second);
    }
};

// ---- Anime-Lists ---------------------------------------------------------------

// A decimal integer with an optional sign, as the file's attributes write
// them; none for anything else (blanks included) or beyond 64 bits.
std::optional<qint64> parseAnimeListInteger(QStringView text);

// A season attribute: a season number, or "a" for absolute numbering.
struct AnimeListSeasonRef
{
    std::optional<int> season; // none when absolute
    bool isAbsolute = false;

    // From the attribute text; none for an absent, empty or other value.
    static std::optional<AnimeListSeasonRef> parse(const std::optional<QString> &text);
    friend bool operator==(const AnimeListSeasonRef &, const AnimeListSeasonRef &) = default;
};

// One AniDB episode and the provider episodes it covers (never empty).
struct AnimeListExplicitEpisodeMapping
{
    int anidbEpisode = 0;
    QList<int> episodes;
    friend bool operator==(const AnimeListExplicitEpisodeMapping &, const AnimeListExplicitEpisodeMapping &) = default;
};

// The numbering a mapping refers to.
ZORVAN_ENUM(AnimeListProvider, tvdb, tmdb)

struct AnimeListEpisodeMapping
{
    int anidbSeason = 0;
    AnimeListProvider provider = AnimeListProvider::tvdb;
    int season = 0;
    std::optional<int> start;
    std::optional<int> end;
    int offset = 0;
    QList<AnimeListExplicitEpisodeMapping> explicitMappings;
    friend bool operator==(const AnimeListEpisodeMapping &, const AnimeListEpisodeMapping &) = default;
};

// How an episode match was found, most trusted first (`explicitMapping`: the
// episode is named in a mapping's own list).
ZORVAN_ENUM(AnimeListMatchKind, explicitMapping, range, defaultMapping)

// The AniDB episode a server episode is.
struct AnimeEpisodeMatch
{
    qint64 anidbId = 0;
    int anidbSeason = 0;
    int anidbEpisode = 0;
    AnimeListMatchKind kind = AnimeListMatchKind::defaultMapping;

    bool sameEpisode(const AnimeEpisodeMatch &other) const { return *this == other; }
    friend bool operator==(const AnimeEpisodeMatch &, const AnimeEpisodeMatch &) = default;
};

// One "anime" element.
struct AnimeListEntry
{
    qint64 anidbId = 0;
    std::optional<qint64> tvdbId;
    std::optional<AnimeListSeasonRef> defaultTvdbSeason;
    int episodeOffset = 0;
    std::optional<qint64> tmdbTv;
    std::optional<AnimeListSeasonRef> tmdbSeason;
    int tmdbOffset = 0;
    QList<AnimeListEpisodeMapping> mappings;

    // The matches of one provider episode: explicit ones, else by range, else
    // by the entry's default season and offset.
    QList<AnimeEpisodeMatch> resolveEpisode(int episode, int season, AnimeListProvider provider) const;
    // Whether the entry belongs to the season of the provider: by its default
    // season, else by any mapping of that season.
    bool takesPartInSeason(int season, AnimeListProvider provider) const;
    friend bool operator==(const AnimeListEntry &, const AnimeListEntry &) = default;
};

class AnimeListsIndex final : public RemoteIndex
{
public:
    // Entries in document order under each key.
    QHash<qint64, QList<AnimeListEntry>> byTvdb;
    QHash<qint64, QList<AnimeListEntry>> byTmdbTv;

    bool isEmpty() const override;
    // "<t> tvdb ids, <m> tmdb ids".
    QString logSummary() const override;
};

} // namespace zorvan
