/*
 * Provides the parts of the endpoint race that need no template: its log lines, the masking of
 * endpoint details in logged fields, and an HTTP probe. The log helpers all pass through logRace,
 * which appends the fields to the message. The probe gives each request a separate client and
 * folds a bad status, a time-out, an abort and a client error into one result type, so that a
 * failing endpoint is an answer to its caller and not an exception.
 */
#include "app/utils/http/endpoint_race.h"

#include "app/utils/http/managed_http_client.h"

#include <QObject>

namespace zorvan {

QString endpointRacePhaseText(EndpointRacePhase phase)
{
    return QStringLiteral("EndpointRacePhase.") + enumName(phase);
}

QString logFieldsText(const LogFields &fields)
{
    QStringList parts;
    // A variant without a value prints as null, so a "type" that is absent beside an elapsedMs of
    // 42 gives "{type: null, elapsedMs: 42}".
    for (const auto &[name, value] : fields)
        parts << name + QStringLiteral(": ") + (value.isNull() ? QStringLiteral("null") : value.toString());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

LogFields sanitizeEndpointFields(const LogFields &fields, const QString &url)
{
    QStringList sensitive;
    if (!url.isEmpty()) {
        sensitive << url;
        const QUrl parsed(url);
        // An empty host is left out because it names nothing to mask.
        if (!parsed.host().isEmpty())
            sensitive << parsed.host();
        // Very short paths are left alone: masking "/" would rewrite every slash in a text and
        // make the line unreadable.
        if (parsed.path().size() > 3)
            sensitive << parsed.path();
    }
    LogFields safe;
    for (const auto &[name, value] : fields) {
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            safe.append({name, value});
            break;
        case QMetaType::QString: {
            // The whole URL first, so its host and path are not cut out of it piecemeal.
            QString text = value.toString();
            for (const QString &part : std::as_const(sensitive))
                text.replace(part, QStringLiteral("[endpoint]"));
            safe.append({name, text});
            break;
        }
        // Other types could carry the address in their text form, so only the type name is kept; a
        // QUrl value is logged as "QUrl".
        default:
            safe.append({name, QString::fromLatin1(value.typeName())});
        }
    }
    return safe;
}

namespace endpoint_race {

void logRace(LogLevel level, const QString &message, const LogFields &fields)
{
    // The fields describe the event; they are part of its line, not an error.
    appLogger(lcEndpoints())
            .log(level, fields.isEmpty() ? message : message + QLatin1Char(' ') + logFieldsText(fields));
}

QString errorTypeName(const std::exception_ptr &error)
{
    return describeError(error).kind;
}

// Handed to namedTimeout as the operation name for the short wait on the cached endpoint.
QString headStartName()
{
    return QStringLiteral("Endpoint head start");
}

void logNoCandidates(const QString &label)
{
    logRace(LogLevel::warning,
            QStringLiteral("No endpoint candidates available for ") + label + QStringLiteral(" discovery"));
}

void logCachedIsFallbackTier(const QString &label)
{
    logRace(LogLevel::debug,
            QStringLiteral("Cached ") + label
                    + QStringLiteral(" endpoint is fallback-tier, racing without a head start"));
}

void logTestingCached(const QString &label)
{
    logRace(LogLevel::debug,
            QStringLiteral("Testing cached ") + label + QStringLiteral(" endpoint with a head start on the race"));
}

void logCachedSucceeded(const QString &label, qint64 elapsedMs)
{
    logRace(LogLevel::info,
            QStringLiteral("Cached ") + label + QStringLiteral(" endpoint succeeded, using immediately"),
            {{QStringLiteral("elapsedMs"), elapsedMs}});
}

// Logged when the cached endpoint answers unsuccessfully within the head start. If it is also in
// the candidate list, the race then probes it again with the normal time-out.
void logCachedFailed(const QString &label, qint64 elapsedMs)
{
    logRace(LogLevel::warning,
            QStringLiteral("Cached ") + label + QStringLiteral(" endpoint failed, falling back to candidate race"),
            {{QStringLiteral("elapsedMs"), elapsedMs}});
}

// The running probe joins the race as an entry instead of being restarted, so it keeps its shorter
// limit of 1500 ms, counted from its own start.
void logCachedPending(const QString &label)
{
    logRace(LogLevel::debug,
            QStringLiteral("Cached ") + label
                    + QStringLiteral(" endpoint still pending after head start, racing all candidates"));
}

// The count is that of the raced entries. It includes a pending cached endpoint, so it can exceed
// the candidate list by one when that endpoint was made for its URL and is not in the list.
void logNoWorkingEndpoint(const QString &label, int candidateCount, qint64 elapsedMs)
{
    logRace(LogLevel::error, QStringLiteral("No working ") + label + QStringLiteral(" endpoints after race"),
            {{QStringLiteral("candidateCount"), candidateCount}, {QStringLiteral("elapsedMs"), elapsedMs}});
}

// fromPreferred is true when the cached endpoint won, either within its head start or later in the
// race. The type is null when the race has no display types.
void logFirstFound(const QString &label, const std::optional<QString> &type, bool fromPreferred, qint64 elapsedMs)
{
    logRace(LogLevel::info, label + QStringLiteral(" race found first working endpoint"),
            {{QStringLiteral("type"), type ? QVariant(*type) : QVariant()},
             {QStringLiteral("fromPreferred"), fromPreferred},
             {QStringLiteral("elapsedMs"), elapsedMs}});
}

// Only a warning, since the first working endpoint has already been handed to the listener by
// then.
void logSweepFoundNothing(const QString &label)
{
    logRace(LogLevel::warning, label + QStringLiteral(" latency sweep found no additional working endpoints"));
}

void logSweepCompleted(const QString &label, int successfulCandidates, qint64 elapsedMs)
{
    logRace(LogLevel::debug, QStringLiteral("Completed latency sweep for ") + label + QStringLiteral(" endpoints"),
            {{QStringLiteral("successfulCandidates"), successfulCandidates}, {QStringLiteral("elapsedMs"), elapsedMs}});
}

} // namespace endpoint_race

namespace {

// The response to `request` through `client`, which the frame keeps alive
// until the request has finished, however its waiter ends.
QCoro::Task<StreamedResponse> probeSendKeepingClient(std::shared_ptr<HttpStreamClient> client, HttpRequest request)
{
    // Awaiting here, and not just returning the client's task, is what keeps this frame and its
    // share of the client alive until the send ends.
    co_return co_await client->send(std::move(request));
}

} // namespace

QCoro::Task<EndpointProbeResult> probeEndpointUrl(HttpRequest request, qint64 timeoutMs,
                                                  QPointer<AbortController> abort, ProbeClientFactory makeClient)
{
    EndpointProbeResult outcome;
    // An abort that has already fired ends the probe before a client is made, leaving status and
    // latency at 0.
    if (abort && abort->isAborted()) {
        outcome.error = QStringLiteral("cancelled");
        co_return outcome;
    }
    // Taken before the client exists, so the latency covers its creation and the connection up to
    // the response head; the body is not read.
    const qint64 started = appClock().steadyMs();
    // A client of its own: closing it ends this probe's connection and nothing else.
    const std::shared_ptr<HttpStreamClient> client =
            makeClient ? makeClient() : std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr));
    QCoro::Task<StreamedResponse> sent = probeSendKeepingClient(client, std::move(request));
    // Acts as the receiver of the abort connection. When the coroutine frame goes, the connection
    // goes too, along with the share of the client held by the lambda.
    QObject guard;
    if (abort)
        QObject::connect(abort.data(), &AbortController::aborted, &guard, [client] { client->close(); });
    try {
        const StreamedResponse response =
                co_await namedTimeout(std::move(sent), timeoutMs, QStringLiteral("Endpoint probe"));
        outcome.statusCode = response.statusCode;
        // Any answer outside 200 to 299 counts as a failure although the endpoint was reached: 404
        // gives statusCode 404 and the error "HTTP 404".
        outcome.success = response.statusCode >= 200 && response.statusCode < 300;
        if (!outcome.success)
            outcome.error = QStringLiteral("HTTP ") + QString::number(response.statusCode);
    } catch (const TimeoutException &) {
        outcome.error = QStringLiteral("timed out");
    } catch (const Error &error) {
        // Closing the client on abort surfaces as an ordinary client error, so the abort state
        // decides whether it is reported as cancelled or with the error's own message.
        outcome.error = (abort && abort->isAborted()) ? QStringLiteral("cancelled") : error.message();
    }
    // Reached after success and handled failures alike, so a timed-out probe also reports how long
    // it took.
    outcome.latencyMs = appClock().steadyMs() - started;
    // After a time-out the send may still be under way; closing ends its connection, while the
    // sending task's own share keeps the client object valid until it finishes.
    client->close();
    co_return outcome;
}

} // namespace zorvan
