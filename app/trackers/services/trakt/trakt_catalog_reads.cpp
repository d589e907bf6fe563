/*
 * Builds the path and query of each Trakt catalogue call and sends it through the TraktClient that
 * owns this object. The reads pass the pending response to a free coroutine that awaits it and
 * decodes a page, a list or the people of a title. The public methods are no coroutines
 * themselves: they touch m_client only while starting the request, and the task they return holds
 * no pointer to this object. The two watchlist changes return the client's decoded answer
 * directly.
 */
#include "app/trackers/services/trakt/trakt_catalog_reads.h"

#include "app/trackers/services/trackers_log.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Every read asks for the full metadata and the image paths.
constexpr const char *kTraktExtended = "extended=full,images";

// The text enumName gives goes into the URL as it is, so the enumerators' names are part of the
// request.
QString traktCatalogPath(TraktCatalogType type)
{
    return QLatin1Char('/') + enumName(type);
}

QString traktTitlePath(TraktCatalogType type, const QString &id)
{
    // Encoding keeps a "/" or "?" inside the id from changing which path is asked.
    return traktCatalogPath(type) + QLatin1Char('/') + encodePathSegment(id);
}

// Starts with "&", so it must follow an existing query parameter: page 1 and limit 30 give
// "&page=1&limit=30". The page comes first here, while the public methods take the limit first.
QString traktPaging(int page, int limit)
{
    return QStringLiteral("&page=%1&limit=%2").arg(page).arg(limit);
}

template <typename T>
QList<T> traktCatalogDecodeList(const QByteArray &body)
{
    const std::optional<JsonValue> decoded = TrackerHttpClient::decodeJson(body);
    if (!decoded || !decoded->isList())
        return {};
    QList<T> items;
    qsizetype answered = 0;
    // The counter rises for every element, including those past the limit and those that are no
    // objects, which are skipped. Were the limit 3, an answer of object, number, object, object
    // would give two items and a count of 4, so the drop is logged.
    decoded->forEachElement([&](const JsonValue &element) {
        if (answered++ < answer_bounds::kMaxPageEntries && element.isObject())
            items.append(T::fromJson(element));
    });
    if (answered > answer_bounds::kMaxPageEntries)
        answer_bounds::logDroppedEntries(appLogger(lcTrackers()), QStringLiteral("Trakt catalogue page"),
                                         answer_bounds::kMaxPageEntries, answered);
    return items;
}

template <typename T>
QCoro::Task<TrackerPage<T>> traktCatalogPageOf(QCoro::Task<HttpResponse> pending)
{
    const HttpResponse response = co_await std::move(pending);
    // The whole response goes along with the items, as the body alone is not all that the page is
    // made from.
    co_return TrackerPage<T>::fromResponse(traktCatalogDecodeList<T>(response.body), response);
}

template <typename T>
QCoro::Task<QList<T>> traktCatalogListOf(QCoro::Task<HttpResponse> pending)
{
    const HttpResponse response = co_await std::move(pending);
    co_return traktCatalogDecodeList<T>(response.body);
}

QCoro::Task<TraktPeople> traktCatalogPeopleOf(QCoro::Task<HttpResponse> pending)
{
    const HttpResponse response = co_await std::move(pending);
    const std::optional<JsonValue> decoded = TrackerHttpClient::decodeJson(response.body);
    // Without decodable JSON the title simply has no people; anything that decodes is left to
    // fromJson to accept or refuse.
    co_return decoded ? TraktPeople::fromJson(*decoded) : TraktPeople();
}

} // namespace

QCoro::Task<TrackerPage<TraktCatalogEntry>> TraktCatalogReads::searchCatalog(QString query)
{
    const QString path = QStringLiteral("/search/movie,show?query=") + QString::fromLatin1(encodeQueryComponent(query))
            + QLatin1Char('&') + QLatin1String(kTraktExtended) + traktPaging(1, 30);
    return traktCatalogPageOf<TraktCatalogEntry>(m_client->requestResponse("GET", path));
}

QCoro::Task<TrackerPage<TraktCatalogEntry>> TraktCatalogReads::getWatchlist(int limit, int page)
{
    const QString path = QStringLiteral("/sync/watchlist?") + QLatin1String(kTraktExtended) + traktPaging(page, limit);
    return traktCatalogPageOf<TraktCatalogEntry>(m_client->requestResponse("GET", path));
}

QCoro::Task<TrackerPage<TraktCatalogEntry>> TraktCatalogReads::getTrending(TraktCatalogType type, int limit, int page)
{
    const QString path = traktCatalogPath(type) + QStringLiteral("/trending?") + QLatin1String(kTraktExtended)
            + traktPaging(page, limit);
    return traktCatalogPageOf<TraktCatalogEntry>(m_client->requestResponse("GET", path));
}

QCoro::Task<TrackerPage<TraktCatalogMedia>> TraktCatalogReads::getPopular(TraktCatalogType type, int limit, int page)
{
    const QString path = traktCatalogPath(type) + QStringLiteral("/popular?") + QLatin1String(kTraktExtended)
            + traktPaging(page, limit);
    return traktCatalogPageOf<TraktCatalogMedia>(m_client->requestResponse("GET", path));
}

QCoro::Task<QList<TraktCatalogMedia>> TraktCatalogReads::getRecommended(TraktCatalogType type, int limit)
{
    // The type follows the fixed prefix here, unlike in the other title lists, where it opens the
    // path.
    const QString path = QStringLiteral("/recommendations") + traktCatalogPath(type) + QLatin1Char('?')
            + QLatin1String(kTraktExtended)
            + QStringLiteral("&limit=%1&ignore_collected=false&ignore_watchlisted=true").arg(limit);
    return traktCatalogListOf<TraktCatalogMedia>(m_client->requestResponse("GET", path));
}

QCoro::Task<QList<TraktCatalogMedia>> TraktCatalogReads::getRelated(TraktCatalogType type, QString id)
{
    const QString path = traktTitlePath(type, id) + QStringLiteral("/related?") + QLatin1String(kTraktExtended)
            + QStringLiteral("&limit=20");
    return traktCatalogListOf<TraktCatalogMedia>(m_client->requestResponse("GET", path));
}

QCoro::Task<TraktPeople> TraktCatalogReads::getPeople(TraktCatalogType type, QString id)
{
    QString path = traktTitlePath(type, id) + QStringLiteral("/people?") + QLatin1String(kTraktExtended);
    // Extends the value of "extended", giving "extended=full,images,guest_stars". This works only
    // while that parameter is the last one in the path.
    if (type == TraktCatalogType::shows)
        path += QStringLiteral(",guest_stars");
    return traktCatalogPeopleOf(m_client->requestResponse("GET", path));
}

QCoro::Task<JsonValue> TraktCatalogReads::addToWatchlist(Json body)
{
    // The explicit list leaves out 204, which kDefaultAllowStatuses has; such an answer raises
    // TrackerApiException.
    return m_client->request("POST", QStringLiteral("/sync/watchlist"), std::move(body), {200, 201});
}

QCoro::Task<JsonValue> TraktCatalogReads::removeFromWatchlist(Json body)
{
    return m_client->request("POST", QStringLiteral("/sync/watchlist/remove"), std::move(body));
}

} // namespace zorvan
