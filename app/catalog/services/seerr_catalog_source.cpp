#include "app/catalog/services/seerr_catalog_source.h"

#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_log.h"
#include "app/services/home/tmdb_config.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/country_codes.h"
#include "app/utils/text/optional_text.h"

#include <QDate>
#include <QSet>

#include <array>
#include <utility>

namespace zorvan {

namespace {

constexpr qsizetype kSeerrDetailListCap = 20;

struct SeerrImageSize
{
    int width;
    const char *name;
};

constexpr std::array<SeerrImageSize, 7> kSeerrPosterSizes{{{92, "w92"},
                                                           {154, "w154"},
                                                           {185, "w185"},
                                                           {342, "w342"},
                                                           {500, "w500"},
                                                           {600, "w600_and_h900_bestv2"},
                                                           {780, "w780"}}};
constexpr std::array<SeerrImageSize, 4> kSeerrBackdropSizes{
        {{300, "w300"}, {780, "w780"}, {1280, "w1280"}, {1920, "w1920_and_h800_multi_faces"}}};
constexpr QStringView kSeerrPosterSize = u"w600_and_h900_bestv2";
constexpr QStringView kSeerrBackdropSize = u"w1920_and_h800_multi_faces";
constexpr QStringView kSeerrCastSize = u"w300";

std::optional<qint64> seerrPositive(const std::optional<qint64> &value)
{
    if (value && *value >= 1)
        return value;
    return std::nullopt;
}

// The year of a record: the first four characters of its release date (its
// first air date when it has none) as a number.
std::optional<qint64> seerrYear(const std::optional<QString> &releaseDate, const std::optional<QString> &firstAirDate)
{
    const std::optional<QString> &date = releaseDate ? releaseDate : firstAirDate;
    if (!date || date->size() < 4)
        return std::nullopt;
    bool ok = false;
    const int year = date->left(4).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return year;
}

// An ISO-8601 date, or date and time; none when it does not parse.
std::optional<QDateTime> seerrDate(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(*text, Qt::ISODate);
        if (date.isValid())
            parsed = date.startOfDay();
    }
    if (!parsed.isValid())
        return std::nullopt;
    if (parsed.timeSpec() != Qt::UTC && parsed.timeSpec() != Qt::LocalTime)
        parsed = parsed.toUTC();
    return parsed;
}

std::optional<QDateTime> seerrReleaseDate(const std::optional<QString> &releaseDate,
                                          const std::optional<QString> &firstAirDate)
{
    return seerrDate(releaseDate ? releaseDate : firstAirDate);
}

// The original title of a record, unless it is the display title.
std::optional<QString> seerrOriginalTitle(const std::optional<QString> &originalTitle,
                                          const std::optional<QString> &originalName, const QString &displayTitle)
{
    std::optional<QString> original = trimmedOrNone(originalTitle ? originalTitle : originalName);
    if (original == displayTitle)
        return std::nullopt;
    return original;
}

// Upper-case country codes (a known country name as its code), each once.
void seerrAddCountry(QStringList &out, const QString &entry)
{
    if (entry.trimmed().isEmpty())
        return;
    const QString code = CountryCodes::getCountryCode(entry).value_or(entry.trimmed().toUpper());
    if (!code.isEmpty() && !out.contains(code))
        out.append(code);
}

// Lower-case language codes, each once.
void seerrAddLanguage(QStringList &out, const std::optional<QString> &entry)
{
    const std::optional<QString> trimmed = trimmedOrNone(entry);
    if (!trimmed)
        return;
    const QString code = trimmed->toLower();
    if (!out.contains(code))
        out.append(code);
}

std::optional<QStringList> seerrNonEmpty(QStringList list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

// The trimmed names of named values, blank ones left out; none when none is left.
std::optional<QStringList> seerrNames(const std::optional<QList<SeerrNamedValue>> &values)
{
    QStringList out;
    if (values) {
        for (const SeerrNamedValue &value : *values) {
            if (std::optional<QString> name = trimmedOrNone(value.name))
                out.append(std::move(*name));
        }
    }
    return seerrNonEmpty(std::move(out));
}

std::optional<CatalogAvailability> seerrAvailability(SeerrMediaStatus status)
{
    switch (status) {
    case SeerrMediaStatus::available:
        return CatalogAvailability::available;
    case SeerrMediaStatus::partiallyAvailable:
        return CatalogAvailability::partiallyAvailable;
    case SeerrMediaStatus::pending:
    case SeerrMediaStatus::processing:
    case SeerrMediaStatus::deleted:
        return CatalogAvailability::unavailable;
    case SeerrMediaStatus::unknown:
        break;
    }
    return std::nullopt;
}

// The request state of one quality variant: its requests (4K ones or the
// others) and its media status.
std::optional<CatalogRequestState> seerrRequestState(const std::optional<QList<SeerrRequest>> &requests, bool fourK,
                                                     SeerrMediaStatus status)
{
    bool pending = false;
    bool approved = false;
    bool declined = false;
    if (requests) {
        for (const SeerrRequest &request : *requests) {
            if (request.is4k.value_or(false) != fourK)
                continue;
            pending = pending || request.status == SeerrRequestStatus::pending;
            approved = approved || request.status == SeerrRequestStatus::approved;
            declined = declined || request.status == SeerrRequestStatus::declined;
        }
    }
    if (pending)
        return CatalogRequestState::pending;
    if (status == SeerrMediaStatus::processing)
        return CatalogRequestState::processing;
    if (approved || status == SeerrMediaStatus::pending)
        return CatalogRequestState::approved;
    if (declined)
        return CatalogRequestState::declined;
    return std::nullopt;
}

std::optional<CatalogServerState> seerrServerState(const std::optional<SeerrMediaInfo> &info)
{
    if (!info)
        return std::nullopt;
    CatalogServerState state;
    if (info->seasons) {
        qint64 total = 0;
        qint64 available = 0;
        for (const SeerrSeasonInfo &season : *info->seasons) {
            if (season.seasonNumber <= 0)
                continue;
            ++total;
            if (season.status == SeerrMediaStatus::available)
                ++available;
        }
        if (total > 0) {
            state.totalSeasons = total;
            state.availableSeasons = available;
        }
    }
    state.availability = seerrAvailability(info->status);
    state.availability4k = seerrAvailability(info->status4k);
    state.request = seerrRequestState(info->requests, false, info->status);
    state.request4k = seerrRequestState(info->requests, true, info->status4k);
    if (state == CatalogServerState{})
        return std::nullopt;
    return state;
}

// The certification, the one of the US first.
std::optional<QString> seerrCertification(const SeerrDetails &details, bool movie)
{
    QList<std::pair<std::optional<QString>, std::optional<QString>>> entries; // country, value
    if (movie) {
        if (details.releases && details.releases->results) {
            for (const SeerrReleaseCountry &country : *details.releases->results) {
                std::optional<QString> value = trimmedOrNone(country.rating);
                if (!value && country.releaseDates) {
                    for (const SeerrReleaseDate &date : *country.releaseDates) {
                        value = trimmedOrNone(date.certification);
                        if (value)
                            break;
                    }
                }
                entries.append({country.iso3166_1, std::move(value)});
            }
        }
    } else if (details.contentRatings && details.contentRatings->results) {
        for (const SeerrContentRating &rating : *details.contentRatings->results)
            entries.append({rating.iso3166_1, trimmedOrNone(rating.rating)});
    }
    for (const auto &[country, value] : entries) {
        if (value && country && country->toUpper() == QLatin1String("US"))
            return value;
    }
    for (const auto &[country, value] : entries) {
        if (value)
            return value;
    }
    return std::nullopt;
}

// Only a web address is offered as a trailer: the server's answer may name any scheme.
bool seerrIsWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The first trailer with a web address, or with a YouTube key.
std::optional<QString> seerrTrailerUrl(const SeerrDetails &details)
{
    if (!details.relatedVideos)
        return std::nullopt;
    for (const SeerrRelatedVideo &video : *details.relatedVideos) {
        if (!video.type || video.type->compare(QLatin1String("trailer"), Qt::CaseInsensitive) != 0)
            continue;
        if (const std::optional<QString> url = trimmedOrNone(video.url)) {
            if (seerrIsWebAddress(*url))
                return url;
            continue;
        }
        const std::optional<QString> key = trimmedOrNone(video.key);
        if (!key || !video.site || video.site->compare(QLatin1String("youtube"), Qt::CaseInsensitive) != 0)
            continue;
        // A key that is an address of its own is taken as it is: a web one only.
        const std::optional<QString> url = youTubeTrailerUrl(key);
        if (url && seerrIsWebAddress(*url))
            return url;
    }
    return std::nullopt;
}

std::optional<CatalogAirStatus> seerrAirStatus(const std::optional<QString> &status, bool show)
{
    const std::optional<QString> trimmed = trimmedOrNone(status);
    if (!trimmed)
        return std::nullopt;
    const QString text = trimmed->toLower();
    if (text == QLatin1String("returning series") || text == QLatin1String("airing"))
        return CatalogAirStatus::airing;
    if (text == QLatin1String("ended"))
        return CatalogAirStatus::ended;
    if (text == QLatin1String("canceled") || text == QLatin1String("cancelled"))
        return CatalogAirStatus::canceled;
    for (const char *upcoming : {"planned", "pilot", "rumored", "in production", "post production"}) {
        if (text == QLatin1String(upcoming))
            return CatalogAirStatus::upcoming;
    }
    if (text == QLatin1String("released") && show)
        return CatalogAirStatus::ended;
    return std::nullopt;
}

std::optional<qint64> seerrEpisodeCount(const SeerrDetails &details)
{
    if (const std::optional<qint64> count = seerrPositive(details.numberOfEpisodes))
        return count;
    std::optional<qint64> sum;
    if (details.seasons) {
        for (const SeerrSeason &season : *details.seasons) {
            if (const std::optional<qint64> count = seerrPositive(season.episodeCount))
                sum = sum.value_or(0) + *count;
        }
    }
    return sum;
}

std::optional<CatalogCreditRole> seerrCrewRole(const SeerrCrewMember &member)
{
    const QString job = member.job.value_or(QString()).trimmed().toLower();
    if (job == QLatin1String("director"))
        return CatalogCreditRole::director;
    for (const char *writer : {"writer", "screenplay", "story", "teleplay"}) {
        if (job == QLatin1String(writer))
            return CatalogCreditRole::writer;
    }
    for (const char *producer : {"producer", "executive producer", "co-producer"}) {
        if (job == QLatin1String(producer))
            return CatalogCreditRole::producer;
    }
    if (job == QLatin1String("composer") || job == QLatin1String("original music composer"))
        return CatalogCreditRole::composer;
    if (member.department.value_or(QString()).trimmed().toLower() == QLatin1String("writing"))
        return CatalogCreditRole::writer;
    return std::nullopt;
}

std::optional<QList<CatalogCredit>> seerrCredits(const SeerrDetails &details)
{
    QList<CatalogCredit> out;
    QSet<std::pair<int, QString>> seen;
    const auto add = [&](const std::optional<QString> &name, std::optional<CatalogCreditRole> role) {
        const std::optional<QString> trimmed = trimmedOrNone(name);
        if (!trimmed || !role)
            return;
        if (seen.contains({int(*role), *trimmed}))
            return;
        seen.insert({int(*role), *trimmed});
        out.append(CatalogCredit{*trimmed, *role});
    };
    if (details.createdBy) {
        for (const SeerrNamedValue &creator : *details.createdBy)
            add(creator.name, CatalogCreditRole::creator);
    }
    if (details.credits && details.credits->crew) {
        for (const SeerrCrewMember &member : *details.credits->crew)
            add(member.name, seerrCrewRole(member));
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

void seerrLogDetailFailure(const QString &message)
{
    appLogger(lcSeerr()).warning(message, errorText(std::current_exception()));
}

QCoro::Task<std::optional<SeerrDetails>> seerrLoadDetails(QPointer<SeerrClient> client, bool movie, qint64 tmdbId)
{
    try {
        if (!client)
            throw StateError(QStringLiteral("The Seerr client is gone"));
        if (movie)
            co_return co_await client->getMovie(tmdbId);
        co_return co_await client->getTv(tmdbId);
    } catch (...) {
        seerrLogDetailFailure(QStringLiteral("Seerr: detail load failed for tmdb:%1").arg(tmdbId));
    }
    co_return std::nullopt;
}

QCoro::Task<SeerrPage<SeerrMedia>> seerrLoadRecommendations(QPointer<SeerrClient> client, bool movie, qint64 tmdbId)
{
    try {
        if (!client)
            throw StateError(QStringLiteral("The Seerr client is gone"));
        if (movie)
            co_return co_await client->getMovieRecommendations(tmdbId);
        co_return co_await client->getTvRecommendations(tmdbId);
    } catch (...) {
        seerrLogDetailFailure(QStringLiteral("Seerr: recommendations load failed for tmdb:%1").arg(tmdbId));
    }
    co_return SeerrPage<SeerrMedia>{};
}

} // namespace

SeerrCatalogSource::SeerrCatalogSource(SeerrClient &client, QUrl tmdbImageHost) : m_client(&client)
{
    if (tmdbImageHost.scheme() != QLatin1String("https") || tmdbImageHost.host().isEmpty())
        tmdbImageHost = defaultTmdbImageHost();
    m_imageBase = tmdbImageHost.toString(QUrl::StripTrailingSlash);
    while (m_imageBase.endsWith(u'/'))
        m_imageBase.chop(1);
}

SeerrCatalogSource::~SeerrCatalogSource()
{
    m_life.end();
}

QUrl SeerrCatalogSource::defaultTmdbImageHost()
{
    return TmdbConfig::fromBuild().imageBase;
}

QString SeerrCatalogSource::displayName() const
{
    return QStringLiteral("Seerr");
}

QList<CatalogRowId> SeerrCatalogSource::supportedRows() const
{
    return {CatalogRowId::trending, CatalogRowId::popularMovies, CatalogRowId::popularShows,
            CatalogRowId::upcomingMovies, CatalogRowId::upcomingShows};
}

SeerrClient &SeerrCatalogSource::requireClient() const
{
    if (!m_client)
        throw StateError(QStringLiteral("The Seerr client is gone"));
    return *m_client;
}

QCoro::Task<CatalogPage> SeerrCatalogSource::fetchRow(CatalogRowId row, int limit, int page)
{
    Q_UNUSED(limit);
    std::optional<QCoro::Task<SeerrPage<SeerrMedia>>> call;
    switch (row) {
    case CatalogRowId::trending:
        call.emplace(requireClient().getTrending(page));
        break;
    case CatalogRowId::popularMovies:
        call.emplace(requireClient().getPopularMovies(page));
        break;
    case CatalogRowId::popularShows:
        call.emplace(requireClient().getPopularTv(page));
        break;
    case CatalogRowId::upcomingMovies:
        call.emplace(requireClient().getUpcomingMovies(page));
        break;
    case CatalogRowId::upcomingShows:
        call.emplace(requireClient().getUpcomingTv(page));
        break;
    default:
        throw ArgumentError(QStringLiteral("Seerr does not serve %1").arg(enumName(row)));
    }
    const SeerrPage<SeerrMedia> answer = co_await m_life.guard(std::move(*call));
    co_return toCatalogPage(answer);
}

QCoro::Task<QList<CatalogItem>> SeerrCatalogSource::search(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return QList<CatalogItem>();
    const SeerrPage<SeerrMedia> answer = co_await m_life.guard(requireClient().search(trimmed));
    co_return toCatalogPage(answer).items;
}

QCoro::Task<CatalogDetail> SeerrCatalogSource::fetchDetail(CatalogItem item)
{
    if (!item.ids.tmdb)
        co_return CatalogDetail{std::move(item), {}, {}, {}};
    const qint64 tmdbId = *item.ids.tmdb;
    const bool movie = item.kind == MediaKind::movie;
    const LifeGuard::Token life = m_life.token();
    const SharedFuture<std::optional<SeerrDetails>> detailsCall = share(seerrLoadDetails(m_client, movie, tmdbId));
    const SharedFuture<SeerrPage<SeerrMedia>> recommendationsCall =
            share(seerrLoadRecommendations(m_client, movie, tmdbId));
    const std::optional<SeerrDetails> details = co_await detailsCall;
    const SeerrPage<SeerrMedia> recommendations = co_await recommendationsCall;
    co_await life.check();

    CatalogDetail out;
    out.recommendations = toCatalogPage(recommendations).items;
    if (out.recommendations.size() > kSeerrDetailListCap)
        out.recommendations.resize(kSeerrDetailListCap);
    if (details) {
        out.item = item.enrichedWith(toDetailCatalogItem(*details, item.kind));
        out.cast = toCast(*details);
    } else {
        out.item = std::move(item);
    }
    co_return out;
}

QCoro::Task<std::optional<CatalogItemIds>> SeerrCatalogSource::resolveItemIds(MediaKind kind, ExternalIds externalIds)
{
    Q_UNUSED(kind);
    CatalogItemIds ids = CatalogItemIds::fromExternal(externalIds);
    if (!ids.tmdb)
        co_return std::nullopt;
    co_return ids;
}

void SeerrCatalogSource::dispose()
{
    m_watchlistChanges.dispose();
}

QCoro::Task<void> SeerrCatalogSource::ensureWatchlistLoaded()
{
    co_return;
}

std::optional<bool> SeerrCatalogSource::isOnWatchlist(MediaKind kind, const CatalogItemIds &ids) const
{
    Q_UNUSED(kind);
    Q_UNUSED(ids);
    return false;
}

QCoro::Task<void> SeerrCatalogSource::addToWatchlist(MediaKind kind, CatalogItemIds ids)
{
    Q_UNUSED(kind);
    Q_UNUSED(ids);
    throw StateError(QStringLiteral("Seerr has no watchlist"));
    co_return;
}

QCoro::Task<void> SeerrCatalogSource::removeFromWatchlist(MediaKind kind, CatalogItemIds ids)
{
    Q_UNUSED(kind);
    Q_UNUSED(ids);
    throw StateError(QStringLiteral("Seerr has no watchlist"));
    co_return;
}

bool SeerrCatalogSource::canRequest(MediaKind kind) const
{
    if (!m_client)
        return false;
    return seerrMayRequest(m_client->session().permissions, kind == MediaKind::movie);
}

std::optional<QString> SeerrCatalogSource::tmdbImageUrl(const std::optional<QString> &path, QStringView size) const
{
    if (!path || path->isEmpty())
        return std::nullopt;
    return m_imageBase + QLatin1String("/t/p/") + size.toString() + *path;
}

std::optional<std::map<int, QString>> SeerrCatalogSource::tmdbPosterVariants(const std::optional<QString> &path) const
{
    if (!path || path->isEmpty())
        return std::nullopt;
    std::map<int, QString> out;
    for (const SeerrImageSize &size : kSeerrPosterSizes)
        out.emplace(size.width, *tmdbImageUrl(path, QString::fromLatin1(size.name)));
    return out;
}

std::optional<std::map<int, QString>> SeerrCatalogSource::tmdbBackdropVariants(const std::optional<QString> &path) const
{
    if (!path || path->isEmpty())
        return std::nullopt;
    std::map<int, QString> out;
    for (const SeerrImageSize &size : kSeerrBackdropSizes)
        out.emplace(size.width, *tmdbImageUrl(path, QString::fromLatin1(size.name)));
    return out;
}

CatalogPage SeerrCatalogSource::toCatalogPage(const SeerrPage<SeerrMedia> &page) const
{
    CatalogPage out;
    for (const SeerrMedia &media : page.items) {
        if (media.displayTitle().isEmpty())
            continue;
        out.items.append(toCatalogItem(media));
    }
    out.hasMore = page.hasMore;
    out.total = page.totalResults;
    return out;
}

CatalogItem SeerrCatalogSource::toCatalogItem(const SeerrMedia &media) const
{
    const bool movie = media.isMovie();
    CatalogItem item;
    item.source = CatalogSourceId::seerr;
    item.kind = movie ? MediaKind::movie : MediaKind::show;
    item.title = media.displayTitle();
    item.year = seerrYear(media.releaseDate, media.firstAirDate);
    item.overview = trimmedOrNone(media.overview);
    item.rating = media.voteAverage;
    item.votes = media.voteCount;
    item.ids.tmdb = media.id;
    item.posterUrl = tmdbImageUrl(media.posterPath, kSeerrPosterSize);
    item.posterVariants = tmdbPosterVariants(media.posterPath);
    item.backdropUrl = tmdbImageUrl(media.backdropPath, kSeerrBackdropSize);
    item.backdropVariants = tmdbBackdropVariants(media.backdropPath);
    item.serverState = seerrServerState(media.mediaInfo);
    item.releaseDate = seerrReleaseDate(media.releaseDate, media.firstAirDate);
    item.originalTitle = seerrOriginalTitle(media.originalTitle, media.originalName, item.title);
    QStringList languages;
    seerrAddLanguage(languages, media.originalLanguage);
    item.languages = seerrNonEmpty(std::move(languages));
    QStringList countries;
    if (media.originCountry) {
        for (const QString &country : *media.originCountry)
            seerrAddCountry(countries, country);
    }
    item.countries = seerrNonEmpty(std::move(countries));
    if (movie)
        item.isAdult = media.adult;
    return item;
}

CatalogItem SeerrCatalogSource::toDetailCatalogItem(const SeerrDetails &details, MediaKind kind) const
{
    const bool movie = kind == MediaKind::movie;
    const bool show = kind == MediaKind::show;
    CatalogItem item;
    item.source = CatalogSourceId::seerr;
    item.kind = kind;
    item.title = details.displayTitle();
    item.year = seerrYear(details.releaseDate, details.firstAirDate);
    item.overview = trimmedOrNone(details.overview);
    item.runtimeMinutes = seerrPositive(details.runtime);
    if (!item.runtimeMinutes && details.episodeRunTime) {
        for (const qint64 minutes : *details.episodeRunTime) {
            if (minutes > 0) {
                item.runtimeMinutes = minutes;
                break;
            }
        }
    }
    item.rating = details.voteAverage;
    item.votes = details.voteCount;
    item.genres = seerrNames(details.genres);
    item.certification = seerrCertification(details, movie);
    if (movie)
        item.trailerUrl = seerrTrailerUrl(details);
    item.airStatus = seerrAirStatus(details.status, show);
    if (show) {
        item.episodeCount = seerrEpisodeCount(details);
        if (details.networks) {
            for (const SeerrNamedValue &network : *details.networks) {
                if (std::optional<QString> name = trimmedOrNone(network.name)) {
                    item.network = std::move(name);
                    break;
                }
            }
        }
    }
    item.ids.imdb = trimmedOrNone(details.imdbId);
    if (!item.ids.imdb && details.externalIds)
        item.ids.imdb = trimmedOrNone(details.externalIds->imdbId);
    item.ids.tmdb = seerrPositive(details.id);
    if (details.externalIds)
        item.ids.tvdb = seerrPositive(details.externalIds->tvdbId);
    item.posterUrl = tmdbImageUrl(details.posterPath, kSeerrPosterSize);
    item.posterVariants = tmdbPosterVariants(details.posterPath);
    item.backdropUrl = tmdbImageUrl(details.backdropPath, kSeerrBackdropSize);
    item.backdropVariants = tmdbBackdropVariants(details.backdropPath);
    item.serverState = seerrServerState(details.mediaInfo);
    item.releaseDate = seerrReleaseDate(details.releaseDate, details.firstAirDate);
    if (show && (item.airStatus == CatalogAirStatus::ended || item.airStatus == CatalogAirStatus::canceled))
        item.endDate = seerrDate(details.lastAirDate);
    item.originalTitle = seerrOriginalTitle(details.originalTitle, details.originalName, item.title);
    item.tagline = trimmedOrNone(details.tagline);
    item.studios = seerrNames(details.productionCompanies);

    QStringList countries;
    if (details.originCountry) {
        for (const QString &country : *details.originCountry)
            seerrAddCountry(countries, country);
    }
    if (details.productionCountries) {
        for (const SeerrProductionCountry &country : *details.productionCountries) {
            const std::optional<QString> code = trimmedOrNone(country.iso3166_1);
            seerrAddCountry(countries, code ? *code : country.name.value_or(QString()));
        }
    }
    item.countries = seerrNonEmpty(std::move(countries));

    QStringList languages;
    seerrAddLanguage(languages, details.originalLanguage);
    if (details.languages) {
        for (const QString &language : *details.languages)
            seerrAddLanguage(languages, language);
    }
    if (details.spokenLanguages) {
        for (const SeerrSpokenLanguage &language : *details.spokenLanguages)
            seerrAddLanguage(languages, language.iso639_1);
    }
    item.languages = seerrNonEmpty(std::move(languages));

    item.credits = seerrCredits(details);
    if (const std::optional<QStringList> keywords = seerrNames(details.keywords)) {
        QList<CatalogTag> tags;
        for (const QString &keyword : *keywords)
            tags.append(CatalogTag{keyword, std::nullopt, false});
        item.tags = std::move(tags);
    }
    item.budget = seerrPositive(details.budget);
    item.revenue = seerrPositive(details.revenue);
    if (movie)
        item.isAdult = details.adult;
    return item;
}

QList<CatalogCastMember> SeerrCatalogSource::toCast(const SeerrDetails &details) const
{
    QList<CatalogCastMember> out;
    if (!details.credits || !details.credits->cast)
        return out;
    const QList<SeerrCastMember> &cast = *details.credits->cast;
    for (qsizetype i = 0; i < std::min(kSeerrDetailListCap, cast.size()); ++i) {
        const SeerrCastMember &member = cast[i];
        std::optional<QString> name = trimmedOrNone(member.name);
        if (!name)
            continue;
        out.append(CatalogCastMember{std::move(*name), trimmedOrNone(member.character),
                                     tmdbImageUrl(member.profilePath, kSeerrCastSize)});
    }
    return out;
}

} // namespace zorvan
