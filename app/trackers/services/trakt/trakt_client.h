#pragma once

#include "app/trackers/core/tracker_session.h"
#include "app/trackers/core/trakt/trakt_scrobble_request.h"
#include "app/trackers/core/trakt/trakt_user.h"
#include "app/trackers/services/tracker.h"
#include "app/trackers/services/tracker_http_client.h"
#include "app/trackers/services/trakt/trakt_constants.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class HttpStreamClient;
class TraktCatalogReads;

// The API client of one Trakt account. Every call goes through one frame: a
// token due within five minutes of its expiry is refreshed first (a failure
// of that is ignored and the call goes on with the old token); a 401 refreshes
// once and sends again; an answer outside the call's accepted statuses fails
// with TrackerRateLimitException (429, with the "retry-after" seconds) or
// TrackerApiException. Refreshes are shared: calls that need one while one
// runs wait for it. A refresh Trakt refuses for good (400, 401, 403, or a
// session without a refresh token) calls `onInvalidated`; a new session is
// handed to `onSessionUpdated` with the old user name.
//
// The client owns its HTTP client; dispose() closes it. Calls under way when
// the client goes keep what they use and end on their own. UI thread only.
class TraktClient final : public TrackerClient
{
public:
    using OnInvalidated = std::function<void()>;
    using OnSessionUpdated = std::function<void(const TrackerSession &session)>;

    // Statuses a call accepts unless it names its own.
    static const QList<int> kDefaultAllowStatuses;

    TraktClient(TrackerSession session, OnInvalidated onInvalidated, OnSessionUpdated onSessionUpdated,
                const TrackerDeployment &deployment, std::shared_ptr<HttpStreamClient> httpClient);
    ~TraktClient() override;
    TraktClient(const TraktClient &) = delete;
    TraktClient &operator=(const TraktClient &) = delete;

    // The session the next call sends the token of.
    const TrackerSession &session() const;
    const TraktConstants &constants() const;

    // The frame: the decoded body of an accepted answer; null for an empty
    // or malformed body. `path` is below the API base and may carry its
    // encoded query. Methods: GET, POST, PUT, DELETE.
    QCoro::Task<JsonValue> request(QByteArray method, QString path, std::optional<Json> body = std::nullopt,
                                   QList<int> allowStatuses = kDefaultAllowStatuses);
    // The frame, answering the accepted response itself (for its headers).
    QCoro::Task<HttpResponse> requestResponse(QByteArray method, QString path, std::optional<Json> body = std::nullopt,
                                              QList<int> allowStatuses = kDefaultAllowStatuses);
    // One send with the current token: no refresh, no status check.
    QCoro::Task<HttpResponse> send(QByteArray method, QString path, std::optional<Json> body = std::nullopt);

    // Trades the refresh token for a new session (shared while one runs).
    // TrackerAuthException "Refresh failed: HTTP <status>" (permanent for 400,
    // 401 and 403) or "Missing refresh token"; TrackerNotConfiguredException,
    // sending nothing, when this build has no Trakt client secret. After a
    // refusal for good every later refresh fails with it at once, sending
    // nothing, so the session is invalidated once.
    QCoro::Task<TrackerSession> refresh();
    // The account's name; the answer must hold a "user" object.
    QCoro::Task<TraktUser> getUserSettings();
    // Asks Trakt to forget the access token. Never fails: a failure is logged
    // at debug level; without the client secret nothing is sent.
    QCoro::Task<void> revoke();

    // Scrobbles (409, a repeat Trakt already has, counts as accepted).
    QCoro::Task<JsonValue> scrobbleStart(TraktScrobbleRequest request);
    QCoro::Task<JsonValue> scrobblePause(TraktScrobbleRequest request);
    QCoro::Task<JsonValue> scrobbleStop(TraktScrobbleRequest request);
    // History rows; `watchedAt` as traktWatchedAtText gives it.
    QCoro::Task<JsonValue> addToHistory(TraktScrobbleRequest request, std::optional<QString> watchedAt);
    QCoro::Task<JsonValue> removeFromHistory(TraktScrobbleRequest request);
    // The user's ratings of one type ("movies", "shows", "seasons",
    // "episodes"); an answer that is not a list gives an empty list.
    QCoro::Task<QList<JsonValue>> getRatings(QString type);
    QCoro::Task<JsonValue> addRatings(Json body);
    QCoro::Task<JsonValue> removeRatings(Json body);

    // Search, the watchlist, lists and people.
    TraktCatalogReads &catalog() { return *m_catalog; }

    void dispose() override;

    struct Core;

private:
    std::shared_ptr<Core> m_core;
    std::unique_ptr<TraktCatalogReads> m_catalog;
};

} // namespace zorvan
