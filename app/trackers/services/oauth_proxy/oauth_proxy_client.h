#pragma once

#include "app/trackers/core/oauth_proxy_result.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AbortController;
class HttpStreamClient;

// The relay's answer to a start: its id of the sign-in and the page the user
// opens to sign in.
struct OAuthProxyStart
{
    QString session;
    QString url;
};

// A failure the relay reported. Text form: "OAuthProxyException: <message>".
class OAuthProxyException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(OAuthProxyException)
    QString toString() const override { return QStringLiteral("OAuthProxyException: ") + message(); }
};

// The client of the sign-in relay, which runs the browser sign-in of a
// service on the program's behalf: "POST <base>/auth/start" opens a sign-in,
// "GET <base>/auth/result?session=<id>" long-polls for its outcome. It owns
// its HTTP client and closes it in dispose(). UI thread only.
class OAuthProxyClient
{
public:
    static constexpr qint64 kStartTimeoutMs = 15'000;
    // One long poll; the relay answers 204 when nothing has happened by then.
    static constexpr qint64 kPollTimeoutMs = 65'000;
    static constexpr qint64 kRetryDelayMs = 2'000;

    OAuthProxyClient(QUrl relayBase, std::shared_ptr<HttpStreamClient> client);
    OAuthProxyClient(const OAuthProxyClient &) = delete;
    OAuthProxyClient &operator=(const OAuthProxyClient &) = delete;

    const QUrl &relayBase() const { return m_base; }

    // Opens a sign-in for the relay's service name ("mal", "anilist").
    // OAuthProxyException "OAuth proxy start failed: HTTP <status>" for any
    // status but 200, TypeError for an answer without "session" and "url" texts.
    QCoro::Task<OAuthProxyStart> start(QString service);

    // Long-polls until the sign-in finished: the result, or none when the
    // user refused, `cancel` was aborted (the call in flight ends at once),
    // or `isCancelled` turned true; it has no overall time limit (the relay
    // ends a stale sign-in with 410). A call that times out is followed by
    // the next at once; a failed exchange is logged and retried after kRetryDelayMs.
    // OAuthProxyException for 410 ("Session expired or already used"), a
    // relay error other than "access_denied" and any unexpected status.
    QCoro::Task<std::optional<OAuthProxyResult>> poll(QString sessionId, AbortController &cancel,
                                                      std::function<bool()> isCancelled);

    // Closes the HTTP client; later calls fail.
    void dispose();

private:
    QUrl endpoint(const QString &path) const;

    QUrl m_base;
    std::shared_ptr<HttpStreamClient> m_client;
};

} // namespace zorvan
