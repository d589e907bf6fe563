#pragma once

#include "app/seerr/core/seerr_auth_models.h"
#include "app/seerr/core/seerr_models.h"
#include "app/seerr/core/seerr_session.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class SeerrAuthService;
class SeerrHttpClient;

// What a SeerrClient tells its owner, and asks of it. All three are required.
struct SeerrClientCallbacks
{
    // The session is unusable: the server refused it and signing in again
    // failed or was refused too.
    std::function<void()> onInvalidated;
    // The client adopted a new session (after a silent sign-in).
    std::function<void(const SeerrSession &)> onSessionUpdated;
    // The current Plex token, or none; asked only for Plex sessions.
    std::function<QCoro::Task<std::optional<QString>>()> plexTokenSupplier;
};

// The API client of one signed-in Seerr session. Every call goes through
// request(), which signs in again silently once when the server answers 401
// (one sign-in per identity at a time in the whole application, through the
// environment's SeerrReauthCoalescer) and turns other unexpected statuses into
// SeerrApiException. It owns its SeerrHttpClient; the auth service is its
// owner's. A QObject so that owners can hold it by QPointer. UI thread only.
class SeerrClient : public QObject
{
    Q_OBJECT

public:
    SeerrClient(SeerrSession session, SeerrAuthService &authService, SeerrClientCallbacks callbacks,
                QObject *parent = nullptr);
    ~SeerrClient() override;

    const SeerrSession &session() const { return m_session; }
    // Replaces the session and the HTTP client's cookie; calls no callback.
    void updateSession(SeerrSession session);

    // Fetched once per client (GET /settings/public); kept once it has arrived.
    QCoro::Task<SeerrPublicSettings> getPublicSettings();

    // The request frame: sends with the session cookie; on a 401 signs in
    // again (coalesced) and repeats the request once. A second 401, or a
    // sign-in failing with SeerrAuthException, calls onInvalidated and throws
    // SeerrAuthException; other sign-in failures pass through and keep the
    // session. Then throwForStatus(); answers the decoded body (may be none).
    QCoro::Task<std::optional<JsonValue>> request(QString method, QString path, QueryParameters query = {},
                                                  std::optional<Json> body = std::nullopt);

    // Closes the HTTP client; a request in flight fails. Idempotent.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // Reads of the API (seerr_client_reads.cpp)
    // Each goes through request(); its errors reach the caller unchanged. An
    // answer of the wrong shape (details, a page, a service detail or a
    // created request that is no object) or a mistyped member fails with
    // TypeError. The details, search, trending, upcoming and recommendation
    // reads send the app's "language"; the popular lists, the services and
    // createRequest do not.
    QCoro::Task<SeerrDetails> getMovie(qint64 tmdbId);
    QCoro::Task<SeerrDetails> getTv(qint64 tmdbId);
    // Page 1 of the search for `query` (sent unchanged); movies and series only.
    QCoro::Task<SeerrPage<SeerrMedia>> search(QString query);
    QCoro::Task<SeerrPage<SeerrMedia>> getTrending(int page);
    QCoro::Task<SeerrPage<SeerrMedia>> getPopularMovies(int page);
    QCoro::Task<SeerrPage<SeerrMedia>> getPopularTv(int page);
    QCoro::Task<SeerrPage<SeerrMedia>> getUpcomingMovies(int page);
    QCoro::Task<SeerrPage<SeerrMedia>> getUpcomingTv(int page);
    QCoro::Task<SeerrPage<SeerrMedia>> getMovieRecommendations(qint64 tmdbId);
    QCoro::Task<SeerrPage<SeerrMedia>> getTvRecommendations(qint64 tmdbId);
    // The instances; an answer that is no list gives none, elements that are
    // no objects are skipped.
    QCoro::Task<QList<SeerrServiceInstance>> getRadarrServices();
    QCoro::Task<QList<SeerrServiceInstance>> getSonarrServices();
    QCoro::Task<SeerrServiceDetail> getRadarrService(qint64 id);
    QCoro::Task<SeerrServiceDetail> getSonarrService(qint64 id);
    // POST /request. Any 2xx answer is a created request: its body is read
    // when it is a request object and is none otherwise (a 201 answered {}
    // succeeds), so a caller never offers to send a request again that the
    // server has taken.
    QCoro::Task<std::optional<SeerrRequest>> createRequest(SeerrRequestPayload payload);

private:
    QCoro::Task<SeerrDetails> details(QString path);
    QCoro::Task<SeerrPage<SeerrMedia>> mediaPage(QString path, int page, std::optional<QString> fallbackType,
                                                 bool localized = true);
    QCoro::Task<QList<SeerrServiceInstance>> serviceList(QString path);
    QCoro::Task<SeerrServiceDetail> serviceDetail(QString path);
    // The "language" of the reads: the app language's code, read at each call.
    QString language() const;

public:
    // (end of the reads)

private:
    QCoro::Task<void> reauthCoalesced();
    void adopt(const SeerrSession &session);
    QString identityKey() const;

    SeerrSession m_session;
    SeerrAuthService *m_authService;
    SeerrClientCallbacks m_callbacks;
    std::unique_ptr<SeerrHttpClient> m_http;
    std::optional<SeerrPublicSettings> m_publicSettings;
    bool m_disposed = false;
    LifeGuard m_life;
};

} // namespace zorvan
