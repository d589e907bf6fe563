#pragma once

#include "app/trackers/core/tracker_session.h"
#include "app/trackers/services/tracker.h"
#include "app/trackers/services/tracker_http_client.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/http/url_utils.h"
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

class MdblistAuthService;
struct TrackerApiEnvironment;

// The API client of one MDBList account. Every call carries the session's
// bearer token; a token due within five minutes is refreshed first (a failure
// of that early refresh is let go and the call goes out with the old token),
// and a 401 refreshes once and sends again. 200, 201 and 204 are success; 429
// fails with TrackerRateLimitException, any other status with
// TrackerApiException. Concurrent refreshes are one. A refresh that succeeds
// hands the new session to `onSessionUpdated`; one the service refuses for
// good calls `onInvalidated`. Owns two HTTP clients (the API's and the token
// calls'), closed by dispose(). A call keeps what it uses, so it may run on
// past dispose() (and the client's end) and finish or fail there. UI thread only.
class MdblistClient final : public TrackerClient
{
public:
    MdblistClient(TrackerSession session, std::function<void()> onInvalidated,
                  std::function<void(const TrackerSession &)> onSessionUpdated,
                  const TrackerApiEnvironment &environment);
    ~MdblistClient() override;
    MdblistClient(const MdblistClient &) = delete;
    MdblistClient &operator=(const MdblistClient &) = delete;

    // The session in force (a refresh replaces it).
    const TrackerSession &session() const;

    // `path` on the API base, `query` (when given) as its query; the decoded
    // body of a success, none when it is empty or not JSON.
    QCoro::Task<std::optional<JsonValue>> _request(QByteArray method, QString path, std::optional<Json> body = {},
                                                   std::optional<QueryParameters> query = {});
    // One call with the token in force, whatever its status.
    QCoro::Task<HttpResponse> _send(QByteArray method, QString path, std::optional<Json> body = {},
                                    std::optional<QueryParameters> query = {});
    // The new session; callers while one runs share it.
    SharedFuture<TrackerSession> _refresh();

    // The account (GET /user) when the answer is an object; its "username"
    // names the account.
    QCoro::Task<std::optional<JsonValue>> getUser();
    // Asks the service to forget the token. Never fails: a failure is logged
    // at debug level.
    QCoro::Task<void> revoke();

    // POST /scrobble/<action> ("start", "pause" or "stop").
    QCoro::Task<void> scrobble(QString action, Json body);
    QCoro::Task<void> addToWatched(Json body);
    QCoro::Task<void> removeFromWatched(Json body);
    // The list under `type` ("movies", "shows", "seasons", "episodes") of
    // GET /sync/ratings; empty when the answer holds none.
    QCoro::Task<QList<JsonValue>> getRatings(QString type);
    QCoro::Task<void> addRatings(Json body);
    QCoro::Task<void> removeRatings(Json body);

    // --- Catalog calls (mdblist_catalog_reads.cpp) ---
    // GET /search/any for `query`, at most 30 hits; the answer when it is an
    // object, else an empty object.
    QCoro::Task<JsonValue> searchCatalog(QString query);
    // GET /watchlist/items, `limit` entries from `offset` (sent only above 0),
    // with genres, poster and description; the answer when it is an object,
    // else an empty object.
    QCoro::Task<JsonValue> getWatchlist(int limit, int offset);
    // POST /watchlist/items/add and /watchlist/items/remove with `body`
    // ({"movies"|"shows": [{ids}]}); the decoded answer (null when empty).
    QCoro::Task<JsonValue> addToWatchlist(Json body);
    QCoro::Task<JsonValue> removeFromWatchlist(Json body);
    // --- end of catalog calls ---

    void dispose() override;

    // The session, callbacks and HTTP clients the calls share; a call holds
    // them while it runs.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace zorvan
