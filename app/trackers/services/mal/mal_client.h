#pragma once

#include "app/trackers/core/anime_list_snapshot.h"
#include "app/trackers/core/mal/mal_anime.h"
#include "app/trackers/services/oauth_proxy/oauth_proxy_auth.h"
#include "app/trackers/services/tracker.h"
#include "app/trackers/services/tracker_http_client.h"
#include "app/utils/async/future_coalescer.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

struct TrackerDeployment;

struct MalConstants
{
    static QMap<QString, QString> headers(const QString &accessToken);
    // The list fields every anime list page asks for.
    static QString listFields();
    // The detail call's literal "fields" value: the list fields, the related and
    // recommended anime with the same fields in braces ("%7B", "%7D"), statistics, background.
    static QString detailFields();
};

// The client of one MyAnimeList account (API version 2). Every call goes
// through one frame: the bearer token of the current session, a refresh first
// when the token is due (its failure swallowed), one refresh and one resend
// after a 401 (a failed refresh then fails the call with
// TrackerApiException(mal, 401)), and TrackerApiException(mal, status) for any
// status outside 200-299, 429 included. Refreshes are single-flight; a
// refreshed session replaces the client's and goes to `onSessionUpdated`; a
// permanent refresh failure calls `onInvalidated`. Made by std::make_shared: a
// call keeps the client alive until it ends. UI thread only.
class MalClient final : public TrackerClient, public std::enable_shared_from_this<MalClient>
{
public:
    // The most characters a character page asks for.
    static constexpr int kCharacterLimit = 20;
    static constexpr int kSearchLimit = 30;

    MalClient(TrackerSession session, const TrackerDeployment &deployment, const TrackerHttpClientMaker &makeClient,
              std::function<void()> onInvalidated, std::function<void(const TrackerSession &)> onSessionUpdated = {});
    ~MalClient() override;

    const TrackerSession &session() const { return m_session; }

    // The frame: `path` below the API base, with its own query. With a form
    // the request is a URL-encoded form body; without, no body. The decoded
    // body of a 2xx answer, none when it is empty or not JSON.
    QCoro::Task<std::optional<JsonValue>> _request(QByteArray method, QString path,
                                                   std::optional<TrackerFormFields> formBody = std::nullopt);
    // One exchange with the current token, no status handling.
    QCoro::Task<HttpResponse> _send(QByteArray method, QString path, std::optional<TrackerFormFields> formBody);
    // The single-flight refresh through the auth service.
    QCoro::Task<TrackerSession> _refresh();

    // "GET /users/@me": the account object, none when the answer is no object.
    QCoro::Task<std::optional<JsonValue>> getMyUser();

    // Catalog reads.
    QCoro::Task<MalPage<MalAnime>> searchAnime(QString query);
    QCoro::Task<MalPage<MalAnime>> getAnimeRanking(MalRankingType type, int limit, int page);
    QCoro::Task<MalPage<MalAnime>> getSuggestedAnime(int limit, int page);
    QCoro::Task<MalPage<MalAnime>> getPlanToWatch(int limit, int page);
    // None when the answer is not a JSON object.
    QCoro::Task<std::optional<MalAnimeDetail>> getAnimeDetail(qint64 animeId);
    QCoro::Task<MalPage<MalCharacter>> getAnimeCharacters(qint64 animeId);

    // List status.
    QCoro::Task<void> updateMyListStatus(qint64 animeId, TrackerFormFields form);
    QCoro::Task<void> deleteMyListStatus(qint64 animeId);
    // Episode count and the user's list state of one anime; none when the
    // answer is not a JSON object.
    QCoro::Task<std::optional<AnimeListSnapshot>> getAnimeListSnapshot(qint64 animeId);
    // The user's score 1..10; none for no score, and for an anime MyAnimeList
    // does not know (404).
    QCoro::Task<std::optional<int>> getMyListScore(qint64 animeId);

    void dispose() override;

private:
    QCoro::Task<TrackerSession> doRefresh();
    QCoro::Task<MalPage<MalAnime>> getAnimePage(QString path, TrackerFormFields parameters, int limit, int page);
    QUrl address(const QString &path) const;

    TrackerSession m_session;
    QUrl m_apiBase;
    TrackerHttpClient m_http;
    MalAuthService m_auth;
    std::function<void()> m_onInvalidated;
    std::function<void(const TrackerSession &)> m_onSessionUpdated;
    FutureCoalescer<TrackerSession> m_refreshing;
    bool m_disposed = false;
};

} // namespace zorvan
