#pragma once

#include "app/seerr/services/seerr_environment.h"
#include "app/utils/http/abortable_http_request.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace zorvan {

class ManagedHttpClient;

// The named arguments of SeerrHttpClient::send().
struct SeerrSendOptions
{
    // Encoded into the address's query; absent values are left out.
    QueryParameters query;
    // Sent as its JSON text with "Content-Type: application/json".
    std::optional<Json> body;
    // Whether the session cookie goes along (when one is held).
    bool authenticated = true;
    std::chrono::milliseconds timeout{30'000};
};

// One answer of the API: the raw response and its body decoded, none when the
// body is empty or not JSON.
struct SeerrResponse
{
    HttpResponse raw;
    std::optional<JsonValue> json;

    int statusCode() const { return raw.statusCode; }
};

// The transport of one Seerr server (API version 1) and one session cookie:
// builds the addresses under "<base>/api/v1", sends JSON with the headers
// Accept, Cookie (connect.sid) and Content-Type in this order, logs one debug
// line per call ("Seerr GET /path -> 200 (12ms)") and reads connect.sid from
// a sign-in answer. Only http and https base addresses are used; a send to
// any other fails before anything goes out. It owns its HTTP client (a
// ManagedHttpClient over the environment's transport) and closes it in
// dispose(). Several sends may run at once. UI thread only.
class SeerrHttpClient
{
public:
    SeerrHttpClient(const SeerrEnvironment &environment, const QString &baseUrl,
                    std::optional<QString> cookie = std::nullopt);
    ~SeerrHttpClient();
    SeerrHttpClient(const SeerrHttpClient &) = delete;
    SeerrHttpClient &operator=(const SeerrHttpClient &) = delete;

    // Trims white space, then removes every trailing "/", one at a time.
    static QString normalizeBaseUrl(const QString &baseUrl);
    // Whether `baseUrl` (normalised) is an http or https address with a host.
    static bool isSupportedBaseUrl(const QString &baseUrl);

    const QString &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &cookie() const { return m_cookie; }
    // An empty text counts as none.
    void setCookie(std::optional<QString> cookie);

    // "<base>/api/v1<path>", the query encoded only when non-empty.
    QUrl requestUrl(const QString &path, const QueryParameters &query = {}) const;

    // ArgumentError "Unsupported HTTP method: <method>" for anything but GET,
    // POST, PUT and DELETE, and ArgumentError for a base address that is not
    // http or https, both before anything is sent. A time-out fails with
    // TimeoutException "Seerr <METHOD> <path> timed out"; transport errors
    // pass through. Never judges the status.
    QCoro::Task<SeerrResponse> send(QString method, QString path, SeerrSendOptions options = {});

    // Reads connect.sid from the response's "set-cookie" header (several
    // headers joined by ", "): the first non-empty value is stored as the
    // cookie and true returned; otherwise false and the cookie is kept.
    bool captureSessionCookie(const HttpResponse &response);

    // 2xx and 401 pass; any other status throws SeerrApiException with the
    // body's non-empty "message" text, else "HTTP <status>".
    static void throwForStatus(const SeerrResponse &response);

    // Starts a graceful close of the HTTP client without waiting; a send still
    // in flight fails.
    void dispose();

private:
    SeerrEnvironment m_environment;
    QString m_baseUrl;
    std::optional<QString> m_cookie;
    std::shared_ptr<ManagedHttpClient> m_http;
};

} // namespace zorvan
