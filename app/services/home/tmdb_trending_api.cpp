/*
 * Sends GET requests to the TMDB API and reads the weekly trending ids from the answers. tmdbGet
 * builds the URL and sets a time limit around tmdbExchange, which sends the request, reads the
 * body and decodes it. Failures leave tmdbGet as exceptions; trendingIds catches them and returns
 * an empty list.
 */
#include "app/services/home/tmdb_trending_api.h"

#include "app/services/services_log.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

QCoro::Task<TmdbAnswer> tmdbExchange(HttpStreamClient &client, HttpRequest request)
{
    StreamedResponse response = co_await client.send(std::move(request));
    // The status is copied first because the response is moved away on the next line.
    TmdbAnswer answer{.status = response.statusCode};
    const QByteArray body = co_await readBody(std::move(response), kMaxAnswerBytes);
    // A body with another status is read but not parsed, so an HTML error page reaches the caller
    // as a status, not as a JSON exception.
    if (answer.status == 200)
        answer.body = (co_await decodeResponseBody(body, QByteArrayLiteral("application/json"))).json();
    co_return answer;
}

} // namespace

QCoro::Task<TmdbAnswer> tmdbGet(HttpStreamClient &client, const TmdbConfig &config, QString path, QUrlQuery query)
{
    QUrl url = config.apiBase;
    url.setPath(path);
    // query is this function's own copy, so the key does not end up in the caller's object.
    query.addQueryItem(QStringLiteral("api_key"), config.apiKey);
    url.setQuery(query);
    HttpRequest request{.url = url, .headers = {{"Accept", "application/json"}}};
    // The limit spans the whole exchange: sending, reading the body and decoding.
    co_return co_await namedTimeout(tmdbExchange(client, std::move(request)), kTmdbRequestTimeoutMs,
                                    QStringLiteral("TMDB request"));
}

TmdbTrendingApi::TmdbTrendingApi(std::shared_ptr<HttpStreamClient> client, TmdbConfig config)
    : m_client(std::move(client)), m_config(std::move(config))
{}

QCoro::Task<QList<int>> TmdbTrendingApi::trendingIds(int page, bool shows)
{
    const QString media = shows ? QStringLiteral("tv") : QStringLiteral("movie");
    QList<int> ids;
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("page"), QString::number(page));
        const TmdbAnswer answer =
                co_await tmdbGet(*m_client, m_config, QStringLiteral("/3/trending/%1/week").arg(media), query);
        if (answer.status != 200)
            co_return ids;
        const JsonValue results = answer.body.member("results");
        results.forEachElement([&ids](const JsonValue &entry) {
            if (!entry.isObject())
                return;
            // Entries without a numeric id are skipped and the rest keep TMDB's order, which
            // TrendingCatalog turns into ranks.
            if (const std::optional<double> id = entry.member("id").number())
                ids << int(*id);
        });
    } catch (...) {
        appLogger(lcServers())
                .debug(QStringLiteral("TMDB trending lookup failed (%1 p%2)").arg(media).arg(page),
                       errorText(std::current_exception()));
        // Drops ids gathered before the exception, so a failure does not yield part of a page.
        ids.clear();
    }
    co_return ids;
}

} // namespace zorvan
