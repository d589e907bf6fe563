/*
 * Fills and queries the in-memory indexes of the two anime mapping files. For Pallix, the rows are
 * gathered first and then filed by id in one pass, after which lookups work on sorted keys. For
 * Anime-Lists, attribute texts are parsed strictly into numbers and season references, and an
 * entry turns a provider's season and episode into AniDB episodes by trying its mappings from the
 * most specific to the most general.
 */
#include "app/trackers/core/anime_mapping_rows.h"

#include <limits>

namespace zorvan {

// An absent season does not equal 0, so a row without season numbers can still be regular.
bool PallixMappingRow::isRegularSeries() const
{
    if (isMovie() || tvdbSeason == 0 || tmdbSeason == 0)
        return false;
    if (!type)
        return true;
    const QString upper = type->toUpper();
    return upper == QLatin1String("TV") || upper == QLatin1String("ONA") || upper == QLatin1String("UNKNOWN");
}

// The keys hold positions in the row list, so rows must not be moved or removed afterwards. A
// second call would file every row again.
void PallixIndex::finish()
{
    for (qint32 at = 0; at < qint32(rows.size()); ++at) {
        const PallixMappingRow &row = rows.at(at);
        if (row.tvdbId)
            tvdb.add(*row.tvdbId, at);
        if (row.tmdbIds) {
            for (const qint64 id : *row.tmdbIds)
                tmdb.add(id, at);
        }
        if (row.imdbIds) {
            for (const QString &id : *row.imdbIds) {
                if (!id.isEmpty())
                    imdb.add(id, at);
            }
        }
        if (row.malId)
            mal.add(*row.malId, at);
        if (row.anidbId)
            anidb.add(*row.anidbId, at);
    }
    // Lookups are binary searches and need this sort. It is stable, so the first row found for a
    // MyAnimeList or AniDB id is the earliest in the file.
    tvdb.finish();
    tmdb.finish();
    imdb.finish();
    mal.finish();
    anidb.finish();
}

// Looks at the keys rather than the rows: it is true before the rows are filed, and also when no
// row carries one of these five ids.
bool PallixIndex::isEmpty() const
{
    return tvdb.isEmpty() && tmdb.isEmpty() && imdb.isEmpty() && mal.isEmpty() && anidb.isEmpty();
}

QString PallixIndex::logSummary() const
{
    return QStringLiteral("%1 tvdb entries").arg(tvdb.keyCount());
}

std::optional<qint64> parseAnimeListInteger(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        at = 1;
    }
    // Covers the empty text as well as a sign with no digit after it.
    if (at == text.size())
        return std::nullopt;
    // Gathered as a negative number, which reaches the lowest value too.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. The division rounds toward
        // zero: with -922337203685477580 gathered so far, a next digit 8 lands exactly on the
        // lowest value and passes, while 9 is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart in 64 bits, so 9223372036854775808 is accepted
    // only with a minus sign.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

std::optional<AnimeListSeasonRef> AnimeListSeasonRef::parse(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    if (*text == QLatin1String("a"))
        return AnimeListSeasonRef{.season = std::nullopt, .isAbsolute = true};
    const std::optional<qint64> season = parseAnimeListInteger(*text);
    if (!season || *season < std::numeric_limits<int>::min() || *season > std::numeric_limits<int>::max())
        return std::nullopt;
    return AnimeListSeasonRef{.season = int(*season), .isAbsolute = false};
}

// The three steps exclude each other: a later one runs only if the earlier ones found nothing, so
// one result never mixes match kinds. Within a step, several mappings may each add a match.
QList<AnimeEpisodeMatch> AnimeListEntry::resolveEpisode(int episode, int season, AnimeListProvider provider) const
{
    QList<AnimeEpisodeMatch> matches;
    for (const AnimeListEpisodeMapping &mapping : mappings) {
        if (mapping.provider != provider || mapping.season != season)
            continue;
        for (const AnimeListExplicitEpisodeMapping &named : mapping.explicitMappings) {
            if (named.episodes.contains(episode))
                matches.append(AnimeEpisodeMatch{anidbId, mapping.anidbSeason, named.anidbEpisode,
                                                 AnimeListMatchKind::explicitMapping});
        }
    }
    if (!matches.isEmpty())
        return matches;

    for (const AnimeListEpisodeMapping &mapping : mappings) {
        if (mapping.provider != provider || mapping.season != season || !mapping.start)
            continue;
        // The bounds are AniDB numbers, so the offset comes off first: episode 14 with offset 12
        // is AniDB episode 2, inside a range of 1 to 12. The subtraction is done in 64 bits
        // because a negative offset could overflow an int. A range without an end is open upward.
        const qint64 anidbEpisode = qint64(episode) - mapping.offset;
        if (anidbEpisode >= *mapping.start && (!mapping.end || anidbEpisode <= *mapping.end) && anidbEpisode >= 1)
            matches.append(
                    AnimeEpisodeMatch{anidbId, mapping.anidbSeason, int(anidbEpisode), AnimeListMatchKind::range});
    }
    if (!matches.isEmpty())
        return matches;

    const std::optional<AnimeListSeasonRef> &reference =
            provider == AnimeListProvider::tmdb ? tmdbSeason : defaultTvdbSeason;
    const int offset = provider == AnimeListProvider::tmdb ? tmdbOffset : episodeOffset;
    if (!reference || reference->isAbsolute || reference->season != season)
        return matches;
    // With offset 12, episode 13 becomes AniDB episode 1, while episode 12 becomes 0 and has no
    // match. Default matches always lie in AniDB season 1.
    const qint64 anidbEpisode = qint64(episode) - offset;
    if (anidbEpisode <= 0 || anidbEpisode > std::numeric_limits<int>::max())
        return matches;
    matches.append(AnimeEpisodeMatch{anidbId, 1, int(anidbEpisode), AnimeListMatchKind::defaultMapping});
    return matches;
}

// Checks seasons only, so it can be true for an entry that resolves no match for a given episode.
bool AnimeListEntry::takesPartInSeason(int season, AnimeListProvider provider) const
{
    const std::optional<AnimeListSeasonRef> &reference =
            provider == AnimeListProvider::tmdb ? tmdbSeason : defaultTvdbSeason;
    if (reference && !reference->isAbsolute && reference->season == season)
        return true;
    for (const AnimeListEpisodeMapping &mapping : mappings) {
        if (mapping.provider == provider && mapping.season == season)
            return true;
    }
    return false;
}

bool AnimeListsIndex::isEmpty() const
{
    return byTvdb.isEmpty() && byTmdbTv.isEmpty();
}

QString AnimeListsIndex::logSummary() const
{
    // Counts distinct ids, not entries, as several entries may share one id.
    return QStringLiteral("%1 tvdb ids, %2 tmdb ids").arg(byTvdb.size()).arg(byTmdbTv.size());
}

} // namespace zorvan
