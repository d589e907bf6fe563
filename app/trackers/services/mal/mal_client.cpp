#include "app/trackers/services/mal/mal_client.h"

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/await_logged.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>

namespace zorvan {

namespace {

bool malIsSuccess(int status)
{
    return status >= 200 && status <= 299;
}

QString malAnimePath(qint64 animeId, const QString &rest = QString())
{
    return QStringLiteral("/anime/%1").arg(animeId) + rest;
}

} // namespace

QMap<QString, QString> MalConstants::headers(const QString &accessToken)
{
    return {
            {QStringLiteral("Accept"), QStringLiteral("application/json")},
            {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken},
    };
}

QString MalConstants::listFields()
{
    return QStringLiteral("id,title,main_picture,alternative_titles,start_date,synopsis,mean,genres,media_type,"
                          "rating,num_episodes,average_episode_duration,start_season,status,studios,"
                          "num_scoring_users,broadcast,popularity,num_list_users,rank,nsfw,source,end_date");
}

QString MalConstants::detailFields()
{
    const QString fields = listFields();
    return fields + QStringLiteral(",recommendations%7B") + fields + QStringLiteral("%7D,related_anime%7B") + fields
            + QStringLiteral("%7D,statistics,background");
}

MalClient::MalClient(TrackerSession session, const TrackerDeployment &deployment,
                     const TrackerHttpClientMaker &makeClient, std::function<void()> onInvalidated,
                     std::function<void(const TrackerSession &)> onSessionUpdated)
    : m_session(std::move(session)),
      m_apiBase(deployment.malApiBase),
      m_http(QStringLiteral("MAL"), makeClient()),
      m_auth(deployment, makeClient),
      m_onInvalidated(std::move(onInvalidated)),
      m_onSessionUpdated(std::move(onSessionUpdated))
{}

MalClient::~MalClient() = default;

QUrl MalClient::address(const QString &path) const
{
    QByteArray base = m_apiBase.toEncoded();
    while (base.endsWith('/'))
        base.chop(1);
    return QUrl::fromEncoded(base + path.toUtf8());
}

QCoro::Task<HttpResponse> MalClient::_send(QByteArray method, QString path, std::optional<TrackerFormFields> formBody)
{
    const std::shared_ptr<MalClient> self = shared_from_this();
    const QUrl url = address(path);
    const QMap<QString, QString> headers = MalConstants::headers(m_session.accessToken);
    // Named, not defaulted: a defaulted aggregate argument inside a co_await trips GCC 12.
    TrackerRequestOptions options;
    if (formBody)
        co_return co_await m_http.sendForm(std::move(method), url, std::move(*formBody), headers, std::move(options));
    co_return co_await m_http.sendJson(std::move(method), url, std::nullopt, headers, std::move(options));
}

QCoro::Task<std::optional<JsonValue>> MalClient::_request(QByteArray method, QString path,
                                                          std::optional<TrackerFormFields> formBody)
{
    const std::shared_ptr<MalClient> self = shared_from_this();
    if (m_session.needsRefresh()) {
        // A failed early refresh leaves the call to the current token.
        co_await awaitLogged(_refresh(), QStringLiteral("MyAnimeList: the early token refresh failed"));
    }
    HttpResponse response = co_await _send(method, path, formBody);
    if (response.statusCode == 401) {
        try {
            co_await _refresh();
        } catch (...) {
            // The refresh has logged why; the call stays refused.
            throw TrackerApiException(TrackerService::mal, 401);
        }
        response = co_await _send(method, path, formBody);
    }
    if (!malIsSuccess(response.statusCode))
        throw TrackerApiException(TrackerService::mal, response.statusCode);
    co_return TrackerHttpClient::decodeJson(response.body);
}

QCoro::Task<TrackerSession> MalClient::_refresh()
{
    const std::shared_ptr<MalClient> self = shared_from_this();
    auto refresh = [self]() { return self->doRefresh(); };
    SharedFuture<TrackerSession> refreshing = m_refreshing.run(refresh);
    co_return co_await refreshing;
}

QCoro::Task<TrackerSession> MalClient::doRefresh()
{
    const std::shared_ptr<MalClient> self = shared_from_this();
    std::optional<TrackerSession> refreshed;
    std::exception_ptr failure;
    try {
        refreshed = co_await m_auth.refresh(m_session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        appLogger(lcTrackers()).warning(QStringLiteral("MAL: refresh failed"), describeError(failure).text);
        bool permanent = false;
        visitError<TrackerAuthException>(failure, [&](const TrackerAuthException &e) { permanent = e.permanent(); });
        if (permanent)
            tellSessionRefused(m_onInvalidated);
        std::rethrow_exception(failure);
    }
    m_session = *refreshed;
    if (m_onSessionUpdated)
        m_onSessionUpdated(m_session);
    co_return TrackerSession(m_session);
}

QCoro::Task<std::optional<JsonValue>> MalClient::getMyUser()
{
    const std::optional<JsonValue> json = co_await _request("GET", QStringLiteral("/users/@me"));
    if (!json || !json->isObject())
        co_return std::nullopt;
    co_return json;
}

QCoro::Task<MalPage<MalAnime>> MalClient::getAnimePage(QString path, TrackerFormFields parameters, int limit, int page)
{
    parameters.append({QStringLiteral("limit"), QString::number(limit)});
    if (page > 1)
        parameters.append({QStringLiteral("offset"), QString::number(qint64(limit) * (page - 1))});
    parameters.append({QStringLiteral("fields"), MalConstants::listFields()});
    // Form-encoded: a blank as "+", the commas of the field list as "%2C".
    const QString target = path + QLatin1Char('?') + QString::fromLatin1(TrackerHttpClient::encodeForm(parameters));
    const std::optional<JsonValue> json = co_await _request("GET", target);
    co_return MalPage<MalAnime>::fromJson(json);
}

QCoro::Task<MalPage<MalAnime>> MalClient::searchAnime(QString query)
{
    TrackerFormFields parameters{{QStringLiteral("q"), query}};
    co_return co_await getAnimePage(QStringLiteral("/anime"), std::move(parameters), kSearchLimit, 1);
}

QCoro::Task<MalPage<MalAnime>> MalClient::getAnimeRanking(MalRankingType type, int limit, int page)
{
    TrackerFormFields parameters{{QStringLiteral("ranking_type"), malRankingTypeName(type)}};
    co_return co_await getAnimePage(QStringLiteral("/anime/ranking"), std::move(parameters), limit, page);
}

QCoro::Task<MalPage<MalAnime>> MalClient::getSuggestedAnime(int limit, int page)
{
    co_return co_await getAnimePage(QStringLiteral("/anime/suggestions"), TrackerFormFields(), limit, page);
}

QCoro::Task<MalPage<MalAnime>> MalClient::getPlanToWatch(int limit, int page)
{
    TrackerFormFields parameters{
            {QStringLiteral("status"), QStringLiteral("plan_to_watch")},
            {QStringLiteral("sort"), QStringLiteral("list_updated_at")},
            {QStringLiteral("nsfw"), QStringLiteral("true")},
    };
    co_return co_await getAnimePage(QStringLiteral("/users/@me/animelist"), std::move(parameters), limit, page);
}

QCoro::Task<std::optional<MalAnimeDetail>> MalClient::getAnimeDetail(qint64 animeId)
{
    const QString target = malAnimePath(animeId, QStringLiteral("?fields=") + MalConstants::detailFields());
    const std::optional<JsonValue> json = co_await _request("GET", target);
    if (!json || !json->isObject())
        co_return std::nullopt;
    co_return MalAnimeDetail::fromJson(*json);
}

QCoro::Task<MalPage<MalCharacter>> MalClient::getAnimeCharacters(qint64 animeId)
{
    const QString target = malAnimePath(animeId,
                                        QStringLiteral("/characters?limit=%1&fields=role,main_picture,"
                                                       "first_name,last_name")
                                                .arg(kCharacterLimit));
    const std::optional<JsonValue> json = co_await _request("GET", target);
    co_return MalPage<MalCharacter>::fromJsonEntries(json);
}

QCoro::Task<void> MalClient::updateMyListStatus(qint64 animeId, TrackerFormFields form)
{
    co_await _request("PUT", malAnimePath(animeId, QStringLiteral("/my_list_status")), std::move(form));
}

QCoro::Task<void> MalClient::deleteMyListStatus(qint64 animeId)
{
    co_await _request("DELETE", malAnimePath(animeId, QStringLiteral("/my_list_status")));
}

QCoro::Task<std::optional<AnimeListSnapshot>> MalClient::getAnimeListSnapshot(qint64 animeId)
{
    const std::optional<JsonValue> json =
            co_await _request("GET", malAnimePath(animeId, QStringLiteral("?fields=num_episodes,my_list_status")));
    if (!json || !json->isObject())
        co_return std::nullopt;
    AnimeListSnapshot snapshot = AnimeListSnapshot::fromMyAnimeList(*json);
    // MyAnimeList has sent the flag as a boolean, as 1 and as a text.
    if (const JsonValue status = json->member("my_list_status"); status.isObject())
        snapshot.isRewatching = json_view::flexibleBool(status.member("is_rewatching"));
    co_return snapshot;
}

QCoro::Task<std::optional<int>> MalClient::getMyListScore(qint64 animeId)
{
    std::optional<JsonValue> json;
    bool unknown = false;
    try {
        json = co_await _request("GET", malAnimePath(animeId, QStringLiteral("?fields=my_list_status")));
    } catch (const TrackerApiException &error) {
        if (error.statusCode() != 404)
            throw;
        unknown = true;
    }
    if (unknown || !json)
        co_return std::nullopt;
    const JsonValue status = json->member("my_list_status");
    if (!status.isObject())
        co_return std::nullopt;
    const std::optional<qint64> score = json_view::flexibleInt(status.member("score"));
    if (!score || *score < 1)
        co_return std::nullopt;
    co_return int(std::min<qint64>(*score, 10));
}

void MalClient::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_onInvalidated = {};
    m_onSessionUpdated = {};
    m_http.dispose();
    m_auth.dispose();
}

} // namespace zorvan
