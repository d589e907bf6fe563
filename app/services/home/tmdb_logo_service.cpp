/*
 * Finds a clear logo in two stages: the media server turns an item into a TMDB id, then TMDB's
 * image list turns the id into a URL. resolveLogoUrlForItem does the first stage and hands over to
 * logoUrlFor, which answers from the title cache or calls lookUp. Episodes of one show share its
 * title entry, while a hit in the item cache spares the server request too. The service can be
 * destroyed while a coroutine is suspended, so the waits go through a life token.
 */
#include "app/services/home/tmdb_logo_service.h"

#include "app/media/items/external_ids.h"
#include "app/media/media_server_client.h"
#include "app/services/home/tmdb_trending_api.h"
#include "app/services/services_log.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

TmdbLogoService::TmdbLogoService(TmdbConfig config, ClientFactory makeClient)
    : m_config(std::move(config)), m_makeClient(std::move(makeClient))
{}

TmdbLogoService::~TmdbLogoService()
{
    // Must come before the members are destroyed, so that suspended coroutines find their token
    // dead instead of using a destroyed service.
    m_life.end();
}

bool TmdbLogoService::preferTmdbOverServer(const MediaItem &item)
{
    return item.backend() == MediaBackend::plex;
}

std::optional<QString> TmdbLogoService::cachedLogoUrlForItem(const MediaItem &item) const
{
    // Absence says nothing about whether a lookup was made: resolveLogoUrlForItem stores found
    // URLs here, not misses.
    const auto found = m_itemLogoCache.constFind(item.globalKey());
    if (found == m_itemLogoCache.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<std::optional<QString>> TmdbLogoService::resolveLogoUrlForItem(std::shared_ptr<MediaServerClient> client,
                                                                           MediaItem item)
{
    // An item with its own logo stops here unless it comes from Plex; the empty result tells the
    // caller to keep the server's artwork.
    const bool ownLogo = item.clearLogoPath() && !item.clearLogoPath()->isEmpty();
    if (ownLogo && !preferTmdbOverServer(item))
        co_return std::nullopt;
    if (const std::optional<QString> cached = cachedLogoUrlForItem(item))
        co_return cached;
    if (!isAvailable()) {
        logTmdbUnavailableOnce(m_unavailableLogged);
        co_return std::nullopt;
    }
    if (!client)
        co_return std::nullopt;
    // Taken before the first co_await, since m_life itself may be gone after one.
    const LifeGuard::Token life = m_life.token();
    const QString globalKey = item.globalKey();
    try {
        QString sourceId = item.id();
        // TMDB logos belong to shows, so the show's id is wanted. An episode carries it as
        // grandparent; where that is missing the parent id is tried, and the item's own id comes
        // last.
        if (item.isEpisode() || item.isSeason())
            sourceId = item.grandparentId().value_or(item.parentId().value_or(item.id()));
        const ExternalIds ids = co_await client->fetchExternalIds(sourceId);
        bool numeric = false;
        // Without a TMDB id, or with one that is not an integer, numeric stays false and the next
        // check ends the lookup.
        const int tmdbId = ids.tmdb ? ids.tmdb->toInt(&numeric) : 0;
        // life.guard below cannot replace this check: its argument calls logoUrlFor on this object
        // before the guard is entered.
        if (!life.alive() || !numeric)
            co_return std::nullopt;
        // Anything that is not a movie is looked up as a show. The insert after this wait has no
        // alive() test of its own and relies on the guard not to return normally once the service
        // has ended.
        std::optional<QString> url = co_await life.guard(logoUrlFor(!item.isMovie(), tmdbId));
        if (url)
            m_itemLogoCache.insert(globalKey, *url);
        co_return url;
    } catch (...) {
        appLogger(lcServers())
                .debug(QStringLiteral("TMDB logo resolution failed for %1").arg(globalKey),
                       errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TmdbLogoService::logoUrlFor(bool show, int tmdbId)
{
    // TMDB numbers movies and shows separately, so the kind is part of the key: "movie-550" and
    // "tv-550" are different titles.
    const QString key = (show ? QStringLiteral("tv-") : QStringLiteral("movie-")) + QString::number(tmdbId);
    // An entry that holds no URL is still a hit: it records that TMDB has no usable logo, and no
    // new request is made.
    const auto cached = m_logoCache.constFind(key);
    if (cached != m_logoCache.cend())
        co_return std::optional<QString>(*cached);
    if (!isAvailable()) {
        logTmdbUnavailableOnce(m_unavailableLogged);
        co_return std::nullopt;
    }
    co_return co_await lookUp(key, show, tmdbId);
}

QCoro::Task<std::optional<QString>> TmdbLogoService::lookUp(QString key, bool show, int tmdbId)
{
    const LifeGuard::Token life = m_life.token();
    try {
        if (!m_client)
            m_client = m_makeClient();
        // The request holds the client, so a context torn down meanwhile leaves it whole.
        const std::shared_ptr<HttpStreamClient> client = m_client;
        // Asks for English logos and those without a language, the two sorts pickLogoUrl chooses
        // from.
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("include_image_language"), QStringLiteral("en,null"));
        const QString media = show ? QStringLiteral("tv") : QStringLiteral("movie");
        const QString path = QStringLiteral("/3/%1/%2/images").arg(media).arg(tmdbId);
        const TmdbAnswer answer = co_await life.guard(tmdbGet(*client, m_config, path, query));
        if (answer.status == 404) {
            m_logoCache.insert(key, std::nullopt);
            co_return std::nullopt;
        }
        // Returning without a cache entry lets the next call ask again, since such a status may be
        // temporary.
        if (answer.status != 200)
            co_return std::nullopt;
        std::optional<QString> url = pickLogoUrl(answer.body.member("logos"), m_config.imageBase);
        m_logoCache.insert(key, url);
        co_return url;
    } catch (...) {
        appLogger(lcServers())
                .debug(QStringLiteral("TMDB logo lookup failed for %1").arg(key), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

std::optional<QString> TmdbLogoService::pickLogoUrl(const JsonValue &logos, const QUrl &imageBase)
{
    std::optional<JsonValue> english;
    std::optional<JsonValue> neutral;
    // The walk is not cut short; once an English entry is found the remaining elements are skipped
    // one by one. The first entry of each sort is kept, so TMDB's order decides among equals.
    logos.forEachElement([&](const JsonValue &entry) {
        if (english || !entry.isObject())
            return;
        const JsonValue language = entry.member("iso_639_1");
        const std::optional<QString> code = language.text();
        if (code == u"en")
            english = entry;
        else if (!neutral && (language.isNull() || code == u"null"))
            neutral = entry;
    });
    const std::optional<JsonValue> chosen = english ? english : neutral;
    if (!chosen)
        return std::nullopt;
    const std::optional<QString> filePath = chosen->member("file_path").text();
    if (!filePath || filePath->isEmpty())
        return std::nullopt;
    QUrl url = imageBase;
    // setPath replaces the whole path of the image host. TMDB's file paths begin with a slash, so
    // "/abc.png" becomes "/t/p/original/abc.png".
    url.setPath(QStringLiteral("/t/p/original") + *filePath);
    return url.toString();
}

} // namespace zorvan
