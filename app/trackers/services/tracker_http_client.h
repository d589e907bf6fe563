#pragma once

#include "app/trackers/core/tracker_service.h"
#include "app/utils/http/abortable_http_request.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace zorvan {

class HttpStreamClient;

// Form fields in the order they are sent.
using TrackerFormFields = QList<std::pair<QString, QString>>;

// The named arguments of a tracker call.
struct TrackerRequestOptions
{
    // The methods the endpoint may be called with; any other is refused before sending.
    QList<QByteArray> allowedMethods = {"GET", "POST", "PATCH", "PUT", "DELETE"};
    // Names the call in the log and in the time-out error; "<label> <METHOD> <path>" when none.
    std::optional<QString> operation;
    qint64 timeoutMs = 20'000;
};

// The HTTP side of a tracker's API client: restricts the methods, applies the
// time-out, encodes JSON and form bodies and logs one debug line per call
// ("<operation> -> <status> (<ms>ms)"). Every status is handed back; judging
// it is the caller's business. A time-out fails with TimeoutException
// "<operation> timed out"; transport errors pass through. It owns its HTTP
// client (a managed one in the app) and closes it in dispose(). Several
// calls may run at once. UI thread only.
class TrackerHttpClient
{
public:
    // `label` names the service in log lines: "Trakt", "Simkl", "AniList", "MAL" or "MDBList".
    TrackerHttpClient(QString label, std::shared_ptr<HttpStreamClient> client);
    TrackerHttpClient(const TrackerHttpClient &) = delete;
    TrackerHttpClient &operator=(const TrackerHttpClient &) = delete;

    const QString &label() const { return m_label; }

    // ArgumentError "Unsupported HTTP method: <method>" for a method the
    // options do not allow, before anything is sent.
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl uri, std::optional<QString> body = std::nullopt,
                                   std::optional<QMap<QString, QString>> headers = std::nullopt,
                                   TrackerRequestOptions options = {});
    // `body` as JSON text with "Content-Type: application/json" unless the
    // headers name a content type (in any letter case); without a body no
    // body and the headers as given.
    QCoro::Task<HttpResponse> sendJson(QByteArray method, QUrl uri, std::optional<Json> body = std::nullopt,
                                       std::optional<QMap<QString, QString>> headers = std::nullopt,
                                       TrackerRequestOptions options = {});
    // The fields URL-encoded ("k=v&k2=v2", in their order) with
    // "Content-Type: application/x-www-form-urlencoded".
    QCoro::Task<HttpResponse> sendForm(QByteArray method, QUrl uri, TrackerFormFields fields,
                                       std::optional<QMap<QString, QString>> headers = std::nullopt,
                                       TrackerRequestOptions options = {});

    // The decoded JSON of a body (of any type); none for an empty body and a
    // body that is not JSON. Never throws.
    static std::optional<JsonValue> decodeJson(QByteArrayView body);
    // The form body of `fields`: each key and value in the query-component
    // encoding (a space as "+"), "=" between, "&" between the fields.
    static QByteArray encodeForm(const TrackerFormFields &fields);

    void dispose();

private:
    QString m_label;
    std::shared_ptr<HttpStreamClient> m_client;
};

// One page of a paged list endpoint, its position from the response's
// pagination headers: "x-pagination-page" and "x-pagination-page-count" (1
// when missing or not an integer) and "x-pagination-item-count" (none then).
template <typename T>
struct TrackerPage
{
    QList<T> items;
    int page = 1;
    int pageCount = 1;
    std::optional<qint64> itemCount;

    static TrackerPage fromResponse(QList<T> items, const HttpResponse &response);
};

namespace tracker_page_detail {
std::optional<qint64> integerHeader(const HttpResponse &response, QByteArrayView name);
}

template <typename T>
TrackerPage<T> TrackerPage<T>::fromResponse(QList<T> items, const HttpResponse &response)
{
    TrackerPage page;
    page.items = std::move(items);
    page.page = int(tracker_page_detail::integerHeader(response, "x-pagination-page").value_or(1));
    page.pageCount = int(tracker_page_detail::integerHeader(response, "x-pagination-page-count").value_or(1));
    page.itemCount = tracker_page_detail::integerHeader(response, "x-pagination-item-count");
    return page;
}

} // namespace zorvan
