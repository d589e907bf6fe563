#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/media/items/media_kind.h"
#include "app/media/items/media_version.h"
#include "app/trackers/core/simkl/simkl_catalog.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zorvan {

// How the Simkl catalogue source turns Simkl's records into catalogue
// entries, and the value rules the records share. It remembers the Simkl ids
// met in anime lists (searches, trending and best files, the plan-to-watch
// list, recommendations), so that a detail of such an entry is asked of the
// anime catalogue. UI thread only.
class SimklCatalogMapping
{
public:
    // `imageBase`: the host of Simkl's poster and fan art files.
    explicit SimklCatalogMapping(QUrl imageBase);

    // The site relative item addresses are completed against.
    static QUrl webBase();

    // ---- entries ----
    CatalogItem fromSearch(const SimklSearchResult &result, SimklCatalogType type);
    CatalogItem fromTrending(const SimklTrendingItem &entry, SimklCatalogType type);
    CatalogItem fromBest(const SimklBestItem &entry, SimklCatalogType type);
    // `media` is the entry's movie, else its show.
    CatalogItem fromPlanToWatch(const SimklAllItemsEntry &entry, const SimklAllItemsMedia &media,
                                SimklCatalogType type);
    CatalogItem fromRecommendation(const SimklRecommendation &recommendation);
    // Remembers nothing.
    CatalogItem fromDetail(const SimklDetail &detail, SimklCatalogType type) const;

    // The entry was met in an anime list.
    bool isAnime(qint64 simklId) const { return m_animeIds.contains(simklId); }
    void forgetAnime() { m_animeIds.clear(); }

    // ---- value rules ----
    // movies: movie; tv: show; anime: movie when the anime type is "movie", else show.
    static MediaKind kindFor(SimklCatalogType type, const std::optional<QString> &animeType);
    // Anime only, from the anime type word; none for movies and tv.
    static std::optional<CatalogFormat> formatFor(SimklCatalogType type, const std::optional<QString> &animeType);
    // "airing"/"ongoing", "ended" (none for a movie), "premiere"/"tba".
    static std::optional<CatalogAirStatus> airStatusFor(const std::optional<QString> &status, MediaKind kind);
    // None for a movie and for a count below 1.
    static std::optional<qint64> episodeCount(const std::optional<qint64> &count, MediaKind kind);
    // The romaji title, unless blank or the title in another letter case.
    static std::optional<QString> originalTitle(const std::optional<QString> &romaji, const QString &title);
    // The list's titles then the extra one, trimmed, each once ignoring case
    // and leaving out the title and the original title.
    static QStringList alternateTitles(const std::optional<QStringList> &titles, const std::optional<QString> &extra,
                                       const QString &title, const std::optional<QString> &original);
    // Simkl, IMDb and MyAnimeList ratings within 0..10; none when none is left.
    static std::optional<QList<MediaRatingSource>> ratingsFor(const std::optional<SimklRatings> &ratings);
    // "85%" as 0.85; none beyond 0..100 or unreadable.
    static std::optional<double> percentFraction(const std::optional<QString> &text);
    // 1 (Monday) to 7 (Sunday).
    static std::optional<qint64> weekdayFor(const std::optional<QString> &day);
    // "HH:mm" of "9:05", "1:05 PM", "12:00 AM"; none for any other form.
    static std::optional<QString> broadcastTime(const std::optional<QString> &time);
    static std::optional<CatalogBroadcast> broadcastFor(const std::optional<SimklAirs> &airs);
    // An ISO-8601 date or date and time (local without a zone), or "M/D/YYYY".
    static std::optional<QDateTime> date(const std::optional<QString> &text);
    // "Spring 2024", "Spring"; none unless the first word names a season.
    static std::optional<CatalogSeasonInfo> seasonFor(const std::optional<QString> &text);
    // The item's page: relative addresses on the Simkl site; http and https only.
    static std::optional<QList<CatalogLink>> linksFor(const std::optional<QString> &url);

private:
    void rememberType(SimklCatalogType type, const SimklIds &ids);
    // The fields every entry has: source, ids, title, poster.
    CatalogItem baseItem(const SimklIds &ids, const std::optional<QString> &title,
                         const std::optional<QString> &poster) const;
    void setFanart(CatalogItem &item, const std::optional<QString> &fanart) const;

    QUrl m_imageBase;
    QSet<qint64> m_animeIds;
};

} // namespace zorvan
