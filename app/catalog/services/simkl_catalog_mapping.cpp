/*
 * Turns Simkl's search, trending, best, plan-to-watch, recommendation and detail records into
 * CatalogItem values. Each builder starts from baseItem and passes raw fields through small value
 * rules, where unusable input mostly becomes nullopt, so one bad field leaves a gap without
 * spoiling the entry. The media kind is settled before air status and episode count, which depend
 * on it, and the original title before the alternate titles, which leave it out. Apart from
 * fromDetail, the builders also store the ids of anime in m_animeIds, which SimklCatalogSource
 * reads to choose the catalogue for a detail request.
 */
#include "app/catalog/services/simkl_catalog_mapping.h"

#include "app/services/playback/seek_accumulators.h"
#include "app/trackers/core/simkl/simkl_images.h"
#include "app/trackers/services/simkl/simkl_client.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/text/country_codes.h"
#include "app/utils/text/optional_text.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zorvan {

namespace {

// The rating and votes the card shows: Simkl's own, else MyAnimeList's, else IMDb's.
const SimklRating *simklMainRating(const std::optional<SimklRatings> &ratings)
{
    if (!ratings)
        return nullptr;
    // The order of this list is the order of preference. A source wins by being present, even if
    // its record holds votes but no rating.
    for (const std::optional<SimklRating> *rating : {&ratings->simkl, &ratings->mal, &ratings->imdb}) {
        // The pointer reaches into the caller's `ratings`, so it is valid only as long as that
        // record lives.
        if (*rating)
            return &**rating;
    }
    return nullptr;
}

// Rating and votes are taken from one source together, so the count belongs to the number shown.
// Without a source the item is left as it was.
void simklSetMainRating(CatalogItem &item, const std::optional<SimklRatings> &ratings)
{
    if (const SimklRating *rating = simklMainRating(ratings)) {
        item.rating = rating->rating;
        item.votes = rating->votes;
    }
}

std::optional<QList<CatalogRank>> simklRank(const std::optional<qint64> &rank, CatalogRankScope scope, bool allTime)
{
    // Ranks start at 1, so 0 and negative numbers count as no rank.
    if (!rank || *rank <= 0)
        return std::nullopt;
    CatalogRank out;
    out.rank = *rank;
    out.scope = scope;
    out.allTime = allTime;
    return QList<CatalogRank>{out};
}

// Zero is kept, because "nobody" is still an answer; only a negative count is treated as missing.
std::optional<qint64> simklNotNegative(const std::optional<qint64> &value)
{
    if (value && *value >= 0)
        return value;
    return std::nullopt;
}

std::optional<CatalogAudience> simklAudience(const std::optional<qint64> &viewers, CatalogAudiencePeriod period,
                                             const std::optional<qint64> &planning,
                                             const std::optional<QString> &dropRate)
{
    CatalogAudience audience;
    audience.viewers = simklNotNegative(viewers);
    audience.planning = simklNotNegative(planning);
    audience.dropRate = SimklCatalogMapping::percentFraction(dropRate);
    // Tested on the cleaned figures, so a record with viewers of -1 and nothing else gives no
    // audience at all.
    if (!audience.viewers && !audience.planning && !audience.dropRate)
        return std::nullopt;
    // The period describes the viewers only. It stays unset when just planning or the drop rate is
    // known, whatever period the caller passed.
    if (audience.viewers)
        audience.viewersPeriod = period;
    return audience;
}

std::optional<QStringList> simklCountry(const std::optional<QString> &text)
{
    const std::optional<QString> trimmed = trimmedOrNone(text);
    if (!trimmed)
        return std::nullopt;
    // The whole trimmed text is taken as one code; several countries in one text are not split
    // here.
    return QStringList{CountryCodes::normalizeCode(*trimmed)};
}

std::optional<QStringList> simklLanguage(const std::optional<QString> &text)
{
    const std::optional<QString> trimmed = trimmedOrNone(text);
    if (!trimmed)
        return std::nullopt;
    // Lower case gives one spelling per language: "JA" and "ja" both end up as "ja".
    return QStringList{trimmed->toLower()};
}

std::optional<QList<CatalogCredit>> simklCredits(const std::optional<QString> &director)
{
    std::optional<QString> name = trimmedOrNone(director);
    if (!name)
        return std::nullopt;
    // The text becomes a single director credit, even if it lists several names.
    return QList<CatalogCredit>{CatalogCredit{std::move(*name), CatalogCreditRole::director}};
}

// A recommendation names its catalogue in words of its own.
SimklCatalogType simklRecommendationType(const std::optional<QString> &type)
{
    // A missing type turns into an empty word and, like an unknown one, falls through to tv, so a
    // catalogue is always chosen.
    const QString word = type.value_or(QString()).toLower();
    if (word == QLatin1String("movie"))
        return SimklCatalogType::movies;
    if (word == QLatin1String("anime"))
        return SimklCatalogType::anime;
    return SimklCatalogType::tv;
}

// An ISO-8601 date or date and time; a text without a zone is local time.
std::optional<QDateTime> simklIsoDate(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // A text the date-time reader rejects is tried once more as a plain day. startOfDay is
        // used because a clock change can skip midnight in some time zones.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            parsed = day.startOfDay();
    }
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace

SimklCatalogMapping::SimklCatalogMapping(QUrl imageBase) : m_imageBase(std::move(imageBase)) {}

QUrl SimklCatalogMapping::webBase()
{
    return QUrl(QStringLiteral("https://simkl.com"));
}

// ---- value rules ----

MediaKind SimklCatalogMapping::kindFor(SimklCatalogType type, const std::optional<QString> &animeType)
{
    switch (type) {
    case SimklCatalogType::movies:
        return MediaKind::movie;
    case SimklCatalogType::tv:
        return MediaKind::show;
    case SimklCatalogType::anime:
        // Only anime leaves the switch, since its kind depends on the anime type word below. A
        // missing word, or one such as "ova", gives a show.
        break;
    }
    return animeType && animeType->toLower() == QLatin1String("movie") ? MediaKind::movie : MediaKind::show;
}

std::optional<CatalogFormat> SimklCatalogMapping::formatFor(SimklCatalogType type,
                                                            const std::optional<QString> &animeType)
{
    // The missing format for movies and tv matters beyond display: SimklCatalogSource::fetchDetail
    // takes a set format as a sign of anime, so a format on a plain show would send its detail
    // request to the anime catalogue.
    if (type != SimklCatalogType::anime || !animeType)
        return std::nullopt;
    const QString word = animeType->trimmed().toLower();
    if (word.isEmpty())
        return std::nullopt;
    if (word == QLatin1String("tv"))
        return CatalogFormat::tv;
    // Three spellings of the same format: with a blank, an underscore or a hyphen.
    if (word == QLatin1String("tv short") || word == QLatin1String("tv_short") || word == QLatin1String("tv-short"))
        return CatalogFormat::tvShort;
    if (word == QLatin1String("movie"))
        return CatalogFormat::movie;
    if (word == QLatin1String("special"))
        return CatalogFormat::special;
    if (word == QLatin1String("ova"))
        return CatalogFormat::ova;
    if (word == QLatin1String("ona"))
        return CatalogFormat::ona;
    if (word == QLatin1String("music") || word == QLatin1String("music video"))
        return CatalogFormat::music;
    // A word that is present but unknown still tells that there is a format, so it becomes
    // `other`; nullopt is kept for a missing or blank word.
    return CatalogFormat::other;
}

// The kind matters for "ended" alone; the other words give the same status for movies and shows.
// An unknown word gives no status.
std::optional<CatalogAirStatus> SimklCatalogMapping::airStatusFor(const std::optional<QString> &status, MediaKind kind)
{
    if (!status)
        return std::nullopt;
    const QString word = status->toLower();
    if (word == QLatin1String("airing") || word == QLatin1String("ongoing"))
        return CatalogAirStatus::airing;
    if (word == QLatin1String("ended")) {
        if (kind == MediaKind::movie)
            return std::nullopt;
        return CatalogAirStatus::ended;
    }
    if (word == QLatin1String("premiere") || word == QLatin1String("tba"))
        return CatalogAirStatus::upcoming;
    return std::nullopt;
}

// Also used for the count of unaired episodes, where it means that 0 left to air is reported as
// none.
std::optional<qint64> SimklCatalogMapping::episodeCount(const std::optional<qint64> &count, MediaKind kind)
{
    if (kind == MediaKind::movie || !count || *count < 1)
        return std::nullopt;
    return count;
}

std::optional<QString> SimklCatalogMapping::originalTitle(const std::optional<QString> &romaji, const QString &title)
{
    std::optional<QString> original = trimmedOrNone(romaji);
    // The title is trimmed for the comparison because baseItem stores it as received. Romaji
    // "KUMO" beside the title "Kumo " therefore counts as the same and gives none.
    if (!original || original->compare(title.trimmed(), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return original;
}

QStringList SimklCatalogMapping::alternateTitles(const std::optional<QStringList> &titles,
                                                 const std::optional<QString> &extra, const QString &title,
                                                 const std::optional<QString> &original)
{
    // `seen` holds lower-case forms and starts with the titles the item already shows, so that
    // they can't come back as alternates.
    QSet<QString> seen{title.trimmed().toLower()};
    // The original title is folded but not trimmed here; callers pass the result of originalTitle,
    // which has been through trimmedOrNone.
    if (original)
        seen.insert(original->toLower());
    QStringList out;
    // Keeps the first spelling met, in the order of the input. With the title "AOZORA", the list
    // "Blue Sky", " blue sky ", "Aozora" leaves just "Blue Sky": the second folds to a form
    // already seen and the third to the title.
    const auto consider = [&](const QString &candidate) {
        const QString trimmed = candidate.trimmed();
        if (trimmed.isEmpty())
            return;
        const QString folded = trimmed.toLower();
        if (seen.contains(folded))
            return;
        seen.insert(folded);
        out.append(trimmed);
    };
    if (titles) {
        for (const QString &candidate : *titles)
            consider(candidate);
    }
    // The extra title comes last, so when it repeats a title of the list, the list's spelling
    // stays.
    if (extra)
        consider(*extra);
    return out;
}

std::optional<QList<MediaRatingSource>> SimklCatalogMapping::ratingsFor(const std::optional<SimklRatings> &ratings)
{
    if (!ratings)
        return std::nullopt;
    // This order is the order of the resulting list and differs from the preference in
    // simklMainRating. The keys become the source names of the ratings.
    const std::pair<const char *, const std::optional<SimklRating> *> sources[] = {
            {"simkl", &ratings->simkl}, {"imdb", &ratings->imdb}, {"mal", &ratings->mal}};
    QList<MediaRatingSource> out;
    for (const auto &[key, rating] : sources) {
        // A source with votes but no number is left out, since there is no value to show for it.
        if (!*rating || !(*rating)->rating)
            continue;
        const double value = *(*rating)->rating;
        // Written as a negated range so that NaN is dropped too: every comparison with NaN is
        // false, and `value < 0 || value > 10` would let it through.
        if (!(value >= 0 && value <= 10))
            continue;
        MediaRatingSource source;
        source.source = QString::fromLatin1(key);
        source.value = value;
        // The count is capped before it is narrowed to int, so 3,000,000,000 becomes 2,147,483,647
        // instead of wrapping. A negative count leaves the votes unset but keeps the rating.
        if (const std::optional<qint64> votes = (*rating)->votes; votes && *votes >= 0)
            source.votes = int(std::min<qint64>(*votes, std::numeric_limits<int>::max()));
        out.append(std::move(source));
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<double> SimklCatalogMapping::percentFraction(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // The percent sign is optional: "7.5%" and "7.5" both give 0.075.
    const QString number = text->trimmed().remove(u'%');
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > 100)
        return std::nullopt;
    return value / 100;
}

std::optional<qint64> SimklCatalogMapping::weekdayFor(const std::optional<QString> &day)
{
    if (!day)
        return std::nullopt;
    // The order carries the meaning, because the index plus one is the result: "wednesday" at
    // index 2 gives 3. Only full English names match; "wed" gives none.
    static constexpr const char *kDays[] = {"monday", "tuesday",  "wednesday", "thursday",
                                            "friday", "saturday", "sunday"};
    const QString word = day->trimmed().toLower();
    for (qint64 i = 0; i < 7; ++i) {
        if (word == QLatin1String(kDays[i]))
            return i + 1;
    }
    return std::nullopt;
}

std::optional<QString> SimklCatalogMapping::broadcastTime(const std::optional<QString> &time)
{
    if (!time)
        return std::nullopt;
    // Anchored at both ends, so a time followed by further text, such as a zone name, is refused
    // and not half read. The pattern is static and so is built once.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})\\s*([AP]M)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(time->trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    int hour = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    const QString meridiem = match.captured(3).toUpper();
    // The pattern lets any two digits through, so "9:75" has to be stopped here.
    if (minutes > 59)
        return std::nullopt;
    // Without AM or PM the hour is on the 24-hour clock, 0 to 23; "24:00" is refused.
    if (meridiem.isEmpty()) {
        if (hour >= 24)
            return std::nullopt;
    } else {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // On the 12-hour clock 12 comes before 1, which the remainder takes care of: "12:30 AM"
        // gives 0 and "00:30", "12:30 PM" gives 0 + 12 and "12:30", "1:05 PM" gives 1 + 12 and
        // "13:05".
        hour = hour % 12 + (meridiem == QLatin1String("PM") ? 12 : 0);
    }
    // Both parts are padded to two digits, so "9:05" comes out as "09:05".
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

std::optional<CatalogBroadcast> SimklCatalogMapping::broadcastFor(const std::optional<SimklAirs> &airs)
{
    if (!airs)
        return std::nullopt;
    CatalogBroadcast broadcast;
    broadcast.weekday = weekdayFor(airs->day);
    broadcast.time = broadcastTime(airs->time);
    // A timezone by itself is no broadcast, so it is read only after this test.
    if (!broadcast.weekday && !broadcast.time)
        return std::nullopt;
    // The time above is not converted; it has to be read together with this zone.
    broadcast.timezone = trimmedOrNone(airs->timezone);
    return broadcast;
}

std::optional<QDateTime> SimklCatalogMapping::date(const std::optional<QString> &text)
{
    const std::optional<QString> trimmed = trimmedOrNone(text);
    if (!trimmed)
        return std::nullopt;
    if (std::optional<QDateTime> parsed = simklIsoDate(*trimmed))
        return parsed;
    // Tried only after the ISO reading has failed. The first group is the month and the second the
    // day, so "7/4/2024" is the 4th of July.
    static const QRegularExpression usDate(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch match = usDate.match(*trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    const QString iso = QStringLiteral("%1-%2-%3")
                                .arg(match.captured(3))
                                .arg(match.captured(1).toInt(), 2, 10, QLatin1Char('0'))
                                .arg(match.captured(2).toInt(), 2, 10, QLatin1Char('0'));
    // The rebuilt text, "2024-07-04" in that example, goes through the ISO reader again. This
    // gives both forms the same local start of day, and refuses impossible dates: "13/45/2024"
    // becomes "2024-13-45", which is not valid.
    return simklIsoDate(iso);
}

std::optional<CatalogSeasonInfo> SimklCatalogMapping::seasonFor(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text->trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    const std::optional<CatalogSeasonName> name = CatalogSeasonInfo::parseName(words.first());
    if (!name)
        return std::nullopt;
    CatalogSeasonInfo season;
    season.name = *name;
    if (words.size() >= 2) {
        bool ok = false;
        // The year is the last word, whatever stands between: "Spring of 2024" gives 2024. If the
        // last word is not a number, the season is kept without a year.
        const qint64 year = words.last().toLongLong(&ok, 10);
        if (ok)
            season.year = year;
    }
    return season;
}

std::optional<QList<CatalogLink>> SimklCatalogMapping::linksFor(const std::optional<QString> &url)
{
    const std::optional<QString> trimmed = trimmedOrNone(url);
    if (!trimmed)
        return std::nullopt;
    // Strict mode refuses a malformed address where the default mode would try to repair it.
    QUrl address(*trimmed, QUrl::StrictMode);
    if (!address.isValid() || address.isEmpty())
        return std::nullopt;
    // An address without a scheme is relative, so "/tv/123" takes scheme and host from webBase.
    // This has to come before the web address check below, which then sees a complete address.
    if (address.scheme().isEmpty())
        address = webBase().resolved(address);
    const std::optional<QString> web = webAddressOrNone(address.toString(QUrl::FullyEncoded));
    if (!web)
        return std::nullopt;
    return QList<CatalogLink>{CatalogLink{QStringLiteral("Simkl"), *web, false}};
}

// ---- entries ----

void SimklCatalogMapping::rememberType(SimklCatalogType type, const SimklIds &ids)
{
    // The set is keyed by Simkl id, so an anime without one can't be remembered. Meeting the same
    // id later in another list does not remove it; only forgetAnime empties the set.
    if (type == SimklCatalogType::anime && ids.simkl)
        m_animeIds.insert(*ids.simkl);
}

CatalogItem SimklCatalogMapping::baseItem(const SimklIds &ids, const std::optional<QString> &title,
                                          const std::optional<QString> &poster) const
{
    CatalogItem item;
    item.source = CatalogSourceId::simkl;
    item.ids = ids.toCatalogItemIds();
    // A missing title becomes an empty text, so the title rules that follow can compare with
    // item.title directly.
    item.title = title.value_or(QString());
    item.posterUrl = simklPosterUrl(m_imageBase, poster);
    item.posterVariants = simklPosterVariants(m_imageBase, poster);
    return item;
}

// Kept apart from baseItem because only trending, plan-to-watch and detail records pass fan art;
// the other entries get no backdrop.
void SimklCatalogMapping::setFanart(CatalogItem &item, const std::optional<QString> &fanart) const
{
    item.backdropUrl = simklFanartUrl(m_imageBase, fanart);
    item.backdropVariants = simklFanartVariants(m_imageBase, fanart);
}

CatalogItem SimklCatalogMapping::fromSearch(const SimklSearchResult &result, SimklCatalogType type)
{
    rememberType(type, result.ids);
    CatalogItem item = baseItem(result.ids, result.title, result.poster);
    // `result.type` serves as the anime type word; kindFor and formatFor ignore it for movies and
    // tv.
    item.kind = kindFor(type, result.type);
    item.originalTitle = originalTitle(result.titleRomaji, item.title);
    item.altTitles = alternateTitles(result.allTitles, result.titleEn, item.title, item.originalTitle);
    item.year = result.year;
    simklSetMainRating(item, result.ratings);
    item.airStatus = airStatusFor(result.status, item.kind);
    item.episodeCount = episodeCount(result.epCount, item.kind);
    item.ratings = ratingsFor(result.ratings);
    item.format = formatFor(type, result.type);
    item.links = linksFor(result.url);
    return item;
}

CatalogItem SimklCatalogMapping::fromTrending(const SimklTrendingItem &entry, SimklCatalogType type)
{
    rememberType(type, entry.ids);
    CatalogItem item = baseItem(entry.ids, entry.title, entry.poster);
    item.kind = kindFor(type, entry.animeType);
    item.originalTitle = originalTitle(entry.titleRomaji, item.title);
    item.altTitles = alternateTitles(entry.altTitles, std::nullopt, item.title, item.originalTitle);
    item.year = entry.year();
    item.overview = entry.overview;
    item.runtimeMinutes = entry.runtimeMinutes();
    simklSetMainRating(item, entry.ratings);
    item.genres = entry.genres;
    item.trailerUrl = webAddressOrNone(trailerUrl(entry));
    item.airStatus = airStatusFor(entry.status, item.kind);
    item.episodeCount = episodeCount(entry.totalEpisodes, item.kind);
    item.network = entry.network;
    setFanart(item, entry.fanart);
    item.ratings = ratingsFor(entry.ratings);
    item.ranks = simklRank(entry.rank, CatalogRankScope::trending, false);
    // The trending figures count viewers over a week, while fromBest reports its own over a month,
    // so the two are not comparable without the period.
    item.audience = simklAudience(entry.watched, CatalogAudiencePeriod::week, entry.planToWatch, entry.dropRate);
    // The theatre date goes before the general release date. The choice is made by presence,
    // before the text is parsed.
    item.releaseDate = date(entry.theater ? entry.theater : entry.releaseDate);
    item.physicalReleaseDate = date(entry.dvdDate);
    item.format = formatFor(type, entry.animeType);
    item.countries = simklCountry(entry.country);
    item.languages = simklLanguage(entry.originalLanguage);
    item.links = linksFor(entry.url);
    return item;
}

CatalogItem SimklCatalogMapping::fromBest(const SimklBestItem &entry, SimklCatalogType type)
{
    rememberType(type, entry.ids);
    CatalogItem item = baseItem(entry.ids, entry.title, entry.poster);
    // No anime type is read from a best entry, so the list alone decides: everything on the anime
    // list becomes a show.
    item.kind = type == SimklCatalogType::movies ? MediaKind::movie : MediaKind::show;
    item.year = entry.year;
    simklSetMainRating(item, entry.ratings);
    item.ratings = ratingsFor(entry.ratings);
    item.audience = simklAudience(entry.watched, CatalogAudiencePeriod::month, std::nullopt, std::nullopt);
    // Without an anime type the format stays unset. For these entries the id kept by rememberType
    // is what marks them as anime for a later detail request.
    item.format = formatFor(type, std::nullopt);
    item.links = linksFor(entry.url);
    return item;
}

// `entry` supplies what belongs to the user's list, such as episode counts, the date added and the
// user's own rating; `media` supplies what belongs to the title.
CatalogItem SimklCatalogMapping::fromPlanToWatch(const SimklAllItemsEntry &entry, const SimklAllItemsMedia &media,
                                                 SimklCatalogType type)
{
    rememberType(type, media.ids);
    CatalogItem item = baseItem(media.ids, media.title, media.poster);
    item.kind = kindFor(type, entry.animeType);
    item.year = media.year;
    item.overview = media.overview;
    item.runtimeMinutes = media.runtime;
    item.genres = media.genres;
    item.airStatus = airStatusFor(media.status, item.kind);
    item.episodeCount = episodeCount(entry.totalEpisodesCount, item.kind);
    item.network = media.network;
    setFanart(item, media.fanart);
    item.addedAt = date(entry.addedToWatchlistAt);
    item.userRating = entry.userRating;
    item.format = formatFor(type, entry.animeType);
    // The same rule as for the total: a movie, or a show with nothing left to air, gets no count.
    item.unairedEpisodeCount = episodeCount(entry.notAiredEpisodesCount, item.kind);
    return item;
}

CatalogItem SimklCatalogMapping::fromRecommendation(const SimklRecommendation &recommendation)
{
    // The catalogue comes from the recommendation itself and not from the title it was found on,
    // since the two may differ.
    const SimklCatalogType type = simklRecommendationType(recommendation.type);
    rememberType(type, recommendation.ids);
    CatalogItem item = baseItem(recommendation.ids, recommendation.title, recommendation.poster);
    item.kind = kindFor(type, recommendation.animeType);
    // No original title is set for a recommendation, so only the title itself is kept out of the
    // alternates.
    item.altTitles = alternateTitles(std::nullopt, recommendation.enTitle, item.title, std::nullopt);
    item.year = recommendation.year;
    item.format = formatFor(type, recommendation.animeType);
    item.recommendationCount = simklNotNegative(recommendation.usersCount);
    item.recommendationPercent = percentFraction(recommendation.usersPercent);
    return item;
}

// `type` has to be the catalogue the detail was requested from, because kind and format are
// derived from it.
CatalogItem SimklCatalogMapping::fromDetail(const SimklDetail &detail, SimklCatalogType type) const
{
    CatalogItem item = baseItem(detail.ids, detail.title, detail.poster);
    item.kind = kindFor(type, detail.animeType);
    item.originalTitle = originalTitle(detail.titleRomaji, item.title);
    item.altTitles = alternateTitles(detail.altTitles, detail.enTitle, item.title, item.originalTitle);
    item.year = detail.year;
    item.overview = detail.overview;
    item.runtimeMinutes = detail.runtime;
    simklSetMainRating(item, detail.ratings);
    item.genres = detail.genres;
    item.certification = detail.certification;
    item.trailerUrl = webAddressOrNone(youTubeTrailerUrl(detail.trailer));
    item.airStatus = airStatusFor(detail.status, item.kind);
    item.episodeCount = episodeCount(detail.totalEpisodes, item.kind);
    item.network = detail.network;
    setFanart(item, detail.fanart);
    item.ratings = ratingsFor(detail.ratings);
    // A detail's rank is an all-time popularity rank, unlike the trending rank that fromTrending
    // sets.
    item.ranks = simklRank(detail.rank, CatalogRankScope::popular, true);
    // Only the drop rate is passed, so the audience has no viewers and the period given here is
    // never stored.
    item.audience = simklAudience(std::nullopt, CatalogAudiencePeriod::allTime, std::nullopt, detail.droprate);
    item.broadcast = broadcastFor(detail.airs);
    // `released` is preferred and the first air date stands in when it is absent.
    item.releaseDate = date(detail.released ? detail.released : detail.firstAired);
    item.physicalReleaseDate = date(detail.dvdDate);
    item.endDate = date(detail.lastAired);
    item.broadcastSeason = seasonFor(detail.seasonNameYear);
    item.format = formatFor(type, detail.animeType);
    item.studios = detail.studios;
    item.countries = simklCountry(detail.country);
    item.languages = simklLanguage(detail.language);
    item.credits = simklCredits(detail.director);
    item.links = linksFor(detail.url);
    item.budget = detail.budget;
    item.revenue = detail.revenue;
    return item;
}

} // namespace zorvan
