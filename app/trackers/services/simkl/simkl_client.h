#pragma once

#include "app/trackers/core/simkl/simkl_catalog.h"
#include "app/trackers/core/tracker_session.h"
#include "app/trackers/services/simkl/simkl_constants.h"
#include "app/trackers/services/tracker.h"
#include "app/trackers/services/tracker_http_client.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class HttpStreamClient;

// One request through the Simkl frame.
struct SimklRequest
{
    QByteArray method = "GET";
    // Below the base; its own query, if any, is replaced.
    QString path;
    // Sent before the fixed client_id, app-name and app-version entries.
    QueryParameters query;
    std::optional<Json> body;
    // Another host than the API (the static files); no token goes to it.
    std::optional<QUrl> baseOverride;
    // Statuses besides 200-299 that count as success.
    QList<int> allowStatuses;
};

// The API client of one Simkl account. Every request carries Simkl's fixed
// headers and query entries; only a request to the API host carries the
// account's token, and only there is a 401 the end of the session: the
// client calls `onInvalidated` (once) and fails with TrackerAuthException
// "Session invalidated (401)" (permanent). Any other status outside 200-299
// and the call's own successes is TrackerApiException(simkl, status), 429
// included. Simkl sessions have no refresh. Owns its HTTP client; a request
// under way when the client is disposed or dropped finishes or fails on its
// own, and no longer calls `onInvalidated`. UI thread only.
class SimklClient final : public TrackerClient
{
public:
    SimklClient(TrackerSession session, std::function<void()> onInvalidated, SimklConstants constants,
                std::shared_ptr<HttpStreamClient> http);
    ~SimklClient() override;
    SimklClient(const SimklClient &) = delete;
    SimklClient &operator=(const SimklClient &) = delete;

    const TrackerSession &session() const;
    const SimklConstants &constants() const;

    // The decoded body of a success; a null value for an empty or malformed body.
    QCoro::Task<JsonValue> _request(SimklRequest request);
    // The response of a success as it came.
    QCoro::Task<HttpResponse> _requestResponse(SimklRequest request);

    // GET /users/settings: the object, or none when the body is no object.
    QCoro::Task<std::optional<JsonValue>> getUserSettings();

    // ---- scrobbles, history and ratings ----
    // POST /scrobble/<action>; a stop answered 409 counts as done.
    QCoro::Task<void> scrobble(QString action, Json body, bool isStop);
    QCoro::Task<void> addToHistory(Json body);
    QCoro::Task<void> removeFromHistory(Json body);
    // GET /sync/ratings/<type>: the list, the list under `type` of an
    // object, or an empty list.
    QCoro::Task<QList<JsonValue>> getRatings(QString type);
    QCoro::Task<void> addRatings(Json body);
    QCoro::Task<void> removeRatings(Json body);

    // ---- catalog ----
    // GET /search/<search path> with q, page 1, the limit (1..50) and
    // extended=full; the page numbers from the pagination headers. Only the
    // object elements of a list body are read.
    QCoro::Task<TrackerPage<SimklSearchResult>> searchCatalog(SimklCatalogType type, QString query, int limit);
    // The weekly trending file of the static host; empty unless the body is a list.
    QCoro::Task<QList<SimklTrendingItem>> getTrending(SimklCatalogType type);
    // The most watched tv or anime; ArgumentError "Simkl has no supported
    // best-movies catalog" for movies, before anything is sent.
    QCoro::Task<QList<SimklBestItem>> getBest(SimklCatalogType type);
    // GET /<detail path>/<id>; none unless the body is an object.
    QCoro::Task<std::optional<SimklDetail>> getDetail(SimklCatalogType type, qint64 simklId);
    // The plan-to-watch list; empty unless the body is an object.
    QCoro::Task<SimklAllItems> getAllItems();
    // POST /sync/add-to-list; the answer is not read.
    QCoro::Task<void> addToList(Json body);

    void dispose() override;

private:
    struct Frame;
    // The frame's work keeps the frame, so it may outlive this object.
    static QCoro::Task<HttpResponse> sendFramed(std::shared_ptr<Frame> frame, SimklRequest request);

    std::shared_ptr<Frame> m_frame;
};

// The trailer of a trending entry as a link: a link it names as it is, else
// the YouTube page of the video id; none when blank.
std::optional<QString> trailerUrl(const SimklTrendingItem &item);

} // namespace zorvan
