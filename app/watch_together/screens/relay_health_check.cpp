/*
 * Sends one health request and turns its outcome into a single yes or no. Two timers and the
 * reply's signals compete to settle one promise, and the coroutine waits on that promise's future.
 * The connect limit runs first and hands over to the response limit once the request has gone out.
 * Afterwards timers, signal handlers and client are taken down in a fixed order, because the
 * handlers refer to variables of this coroutine.
 */
#include "app/watch_together/screens/relay_health_check.h"

#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/watch_together_log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace zorvan {

namespace {

// The answer of one health request, or why there is none.
struct HealthAnswer
{
    int status = 0;
    QByteArray body;
};

// Stands for a request that finished without any HTTP status, such as a refused connection.
class HealthRequestError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(HealthRequestError)
};

} // namespace

QCoro::Task<bool> checkRelayHealth(QUrl healthUri, Clock &clock)
{
    auto client = std::make_unique<QNetworkAccessManager>();
    // A redirect is not followed: a 302 arrives as an answer with status 302 and so counts as
    // unhealthy.
    client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(healthUri);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = client->get(request);
    Promise<HealthAnswer> outcome;
    ClockTimer connectLimit(clock);
    ClockTimer responseLimit(clock);
    connectLimit.start(kRelayHealthConnectTimeoutMs, [outcome]() mutable {
        outcome.setException(std::make_exception_ptr(TimeoutException(
                QStringLiteral("WatchTogether health check connection timed out"), kRelayHealthConnectTimeoutMs)));
    });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&connectLimit, &responseLimit, outcome]() mutable {
        // requestSent can come more than once; only the first, within the connect limit, may start
        // the response limit. Sent after 4 s, the request has until second 9.
        if (!connectLimit.isActive())
            return;
        connectLimit.stop();
        responseLimit.start(kRelayHealthResponseTimeoutMs, [outcome]() mutable {
            outcome.setException(std::make_exception_ptr(TimeoutException(
                    QStringLiteral("WatchTogether health check timed out"), kRelayHealthResponseTimeoutMs)));
        });
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, outcome]() mutable {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A 404 or 503 has a status and is an answer, not an exception; only a missing status is a
        // failure here.
        if (!status.isValid()) {
            outcome.setException(std::make_exception_ptr(HealthRequestError(reply->errorString())));
            return;
        }
        outcome.setValue(HealthAnswer{.status = status.toInt(), .body = reply->readAll()});
    });
    bool healthy = false;
    try {
        const HealthAnswer answer = co_await outcome.future();
        healthy = answer.status == 200 && QString::fromUtf8(answer.body).trimmed() == QStringLiteral("ok");
    } catch (...) {
        appLogger(lcWatchTogether())
                .warning(QStringLiteral("Watch Together health check failed"), errorText(std::current_exception()));
    }
    connectLimit.stop();
    responseLimit.stop();
    // Must precede abort(), which emits finished and would run the handler again on a settled
    // outcome.
    reply->disconnect();
    if (!reply->isFinished())
        reply->abort();
    // The reply goes with its client, once this turn has let go of both.
    client.release()->deleteLater();
    co_return healthy;
}

} // namespace zorvan
