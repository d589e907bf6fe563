/*
 * Tests whether an address answers as the expected Plex server, measures how long that takes, and
 * supplies these probes to the search for a working connection. A single probe turns request
 * errors into an unsuccessful result, and the averaged probe runs it twice. connectionProbes packs
 * both as callbacks, which the factory at the end passes to each search it creates. A search hands
 * out one connection per call of next() until it gives none, and is cancelled through an abort
 * controller it owns.
 */
#include "app/services/plex_client.h"

#include "app/utils/app_logger.h"
#include "app/utils/clock.h"
#include "app/utils/enum_names.h"
#include "app/utils/managed_http_client.h"
#include "app/utils/media_server_http_client.h"
#include "app/utils/utils_log.h"

#include <QPointer>

namespace zorvan {

namespace {

// Applies to each of the two runs of an averaged probe, not to both together.
constexpr qint64 kAverageProbeTimeoutMs = 5'000;
const QString kUnexpectedIdentity = QStringLiteral("Unexpected server identity");

// Builds the text from the kind, the message if it is not blank, and the status if there is one. A
// receive timeout with message "no data" and status 504 reads "Receive timeout: no data (HTTP
// 504)"; with neither it is just "Receive timeout".
QString httpErrorText(const MediaServerHttpException &error)
{
    QString text;
    switch (error.type()) {
    case MediaServerHttpErrorType::connectionTimeout:
        text = QStringLiteral("Connection timeout");
        break;
    case MediaServerHttpErrorType::receiveTimeout:
        text = QStringLiteral("Receive timeout");
        break;
    case MediaServerHttpErrorType::connectionError:
        text = QStringLiteral("Connection error");
        break;
    default:
        text = enumName(error.type());
    }
    if (const QString message = error.message().trimmed(); !message.isEmpty())
        text += QStringLiteral(": ") + message;
    if (error.statusCode())
        text += QStringLiteral(" (HTTP %1)").arg(*error.statusCode());
    return text;
}

// None when the answer carries no such text. Compared with an expected identifier, none is a
// mismatch, so a server that does not name itself fails the check.
std::optional<QString> machineIdentifierOf(const MediaServerResponse &response)
{
    return response.data.json().member("MediaContainer").member("machineIdentifier").text();
}

// true, false or none by the usual spellings of a transcoder capability.
std::optional<bool> parseTranscoderVideoCapability(const JsonValue &value)
{
    // None means that the server gave no clear answer, which is kept apart from false. The text "
    // TRUE " gives true and the number 0 gives false, while the number 2 or the text "yes" gives
    // none.
    switch (value.kind()) {
    case JsonValue::Kind::boolean:
        return value.boolean();
    case JsonValue::Kind::integer:
        if (*value.integer() == 1)
            return true;
        if (*value.integer() == 0)
            return false;
        return std::nullopt;
    case JsonValue::Kind::text: {
        const QString text = value.text()->trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<ConnectionTestResult> PlexClient::testConnectionWithLatency(PlexProbeTarget target, qint64 timeoutMs,
                                                                        PlexProbeEnvironment environment)
{
    std::optional<QString> deviceName;
    // The device name is needed only for the headers sent along with a client identifier. It is
    // resolved before the clock starts, so the time this takes counts neither as latency nor
    // against the timeout.
    if (target.clientIdentifier && environment.identity) {
        const DeviceIdentity identity = co_await environment.identity->resolve();
        deviceName = sanitizeHeaderValue(identity.deviceName);
    }
    const qint64 started = appClock().steadyMs();
    // Measured on the steady clock, so a change of the system time during the probe does not
    // distort the latency.
    const auto elapsed = [started] { return appClock().steadyMs() - started; };
    MediaServerHttpClientOptions clientOptions;
    clientOptions.baseUrl = target.url;
    // An environment can supply its own client; otherwise the platform's is created.
    clientOptions.client = environment.makeClient ? environment.makeClient() : createPlatformClient();
    clientOptions.connectTimeoutMs = timeoutMs;
    clientOptions.receiveTimeoutMs = timeoutMs;
    MediaServerHttpClient http(std::move(clientOptions));

    ConnectionTestResult result;
    // Records the time spent so far as well, so a failed probe also has a latency.
    const auto fail = [&result, &elapsed](QString error) {
        result.success = false;
        result.error = std::move(error);
        result.latencyMs = elapsed();
    };
    try {
        const bool plain = target.url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
        // Failures set this flag instead of returning, so that control still reaches the close()
        // at the end.
        bool identified = true;
        // Over plain http the server must name itself before it is sent the token: this request
        // carries only an Accept header. With any other address, or without an expected
        // identifier, the step is skipped and the identifier, if expected, is compared in the
        // answer to "/".
        if (target.expectedMachineIdentifier && plain) {
            MediaServerRequestOptions check;
            check.abort = target.abort;
            check.headers = {{QStringLiteral("Accept"), QStringLiteral("application/json")}};
            check.timeoutMs = timeoutMs;
            const MediaServerResponse identity = co_await http.get(QStringLiteral("/identity"), check);
            if (identity.statusCode != 200) {
                fail(QStringLiteral("HTTP ") + QString::number(identity.statusCode));
                identified = false;
            } else if (machineIdentifierOf(identity) != target.expectedMachineIdentifier) {
                fail(kUnexpectedIdentity);
                identified = false;
            }
        }
        if (identified) {
            MediaServerRequestOptions request;
            request.abort = target.abort;
            request.headers = {{QStringLiteral("Accept"), QStringLiteral("application/json")},
                               {QStringLiteral("X-Plex-Token"), target.token}};
            if (target.clientIdentifier) {
                request.headers.insert(QStringLiteral("X-Plex-Client-Identifier"), *target.clientIdentifier);
                request.headers.insert(QStringLiteral("X-Plex-Product"), QStringLiteral("Zorvan"));
                request.headers.insert(QStringLiteral("X-Plex-Device-Name"),
                                       deviceName.value_or(QStringLiteral("Zorvan")));
            }
            // The second request gets what the first left over: with a timeout of 5000 ms and 1200
            // ms spent, 3800 ms remain. The lower bound of 1 keeps the value positive when the
            // time is already used up.
            request.timeoutMs = std::max<qint64>(1, timeoutMs - elapsed());
            const MediaServerResponse root = co_await http.get(QStringLiteral("/"), request);
            // Taken before the body is read, so parsing does not count. After an identity check
            // the figure covers both requests.
            result.latencyMs = elapsed();
            if (root.statusCode != 200) {
                fail(QStringLiteral("HTTP ") + QString::number(root.statusCode));
            } else if (target.expectedMachineIdentifier
                       && machineIdentifierOf(root) != target.expectedMachineIdentifier) {
                fail(kUnexpectedIdentity);
            } else {
                result.success = true;
                const JsonValue container = root.data.json().member("MediaContainer");
                // Without a MediaContainer object the probe still succeeds and the capability
                // keeps its initial value.
                if (container.isObject())
                    result.transcoderVideo = parseTranscoderVideoCapability(container.member("transcoderVideo"));
            }
        }
    } catch (const MediaServerHttpException &error) {
        fail(httpErrorText(error));
    } catch (...) {
        fail(describeError(std::current_exception()).text);
    }
    // The catch blocks do not return either, so the client is closed after success, refusal and
    // exception alike.
    http.close();
    co_return result;
}

// Runs the probes one after the other and gives up at the first failure, passing on that run's
// latency but not its error text. Latencies of 120 and 81 ms give 100, as the division drops the
// remainder. The transcoder capability is not passed on, so a caller that needs it has to use the
// single probe.
QCoro::Task<ConnectionTestResult> PlexClient::testConnectionWithAverageLatency(PlexProbeTarget target,
                                                                               PlexProbeEnvironment environment)
{
    const ConnectionTestResult first = co_await testConnectionWithLatency(target, kAverageProbeTimeoutMs, environment);
    if (!first.success)
        co_return ConnectionTestResult{.success = false, .latencyMs = first.latencyMs};
    const ConnectionTestResult second = co_await testConnectionWithLatency(target, kAverageProbeTimeoutMs, environment);
    if (!second.success)
        co_return ConnectionTestResult{.success = false, .latencyMs = second.latencyMs};
    co_return ConnectionTestResult{.success = true, .latencyMs = (first.latencyMs + second.latencyMs) / 2};
}

PlexConnectionProbes PlexClient::connectionProbes(PlexProbeEnvironment environment)
{
    // Both callbacks hold their own copy of the environment and can outlive this call. They are
    // plain functions that return the task of a coroutine taking its arguments by value, so a
    // running probe does not depend on the callback still existing.
    return PlexConnectionProbes{
            .probe =
                    [environment](PlexProbeTarget target, qint64 timeoutMs) {
                        return testConnectionWithLatency(std::move(target), timeoutMs, environment);
                    },
            .measure =
                    [environment](PlexProbeTarget target) {
                        return testConnectionWithAverageLatency(std::move(target), environment);
                    },
    };
}

namespace {

// The manager's view of one run of the connection search.
class PlexServerConnectionSearch final : public PlexConnectionSearch
{
public:
    // The search gets a raw pointer to the controller, replacing whatever abort the options held.
    // The controller is on the heap, so its address stays the same for as long as this object
    // lives.
    PlexServerConnectionSearch(PlexServer server, PlexConnectionSearchOptions options)
        : m_abort(std::make_unique<AbortController>())
    {
        options.abort = m_abort.get();
        m_stream.emplace(findBestWorkingConnection(std::move(server), std::move(options)));
    }

    // Calls must not overlap, since they advance one shared iterator. Once the search has ended or
    // been cancelled, each further call gives none without touching the stream.
    QCoro::Task<std::optional<PlexServerConnection>> next() override
    {
        if (m_ended || m_abort->isAborted())
            co_return std::nullopt;
        try {
            // The first call obtains the iterator and with it the first connection; later calls
            // advance it to the next one.
            if (!m_iterator)
                m_iterator.emplace(co_await m_stream->begin());
            else
                co_await ++*m_iterator;
        } catch (const MediaServerHttpException &error) {
            // Cancelling is an expected end and is logged at debug level, other HTTP errors as a
            // warning. Both end the search; exceptions of other types pass through to the caller.
            const bool cancelled = error.type() == MediaServerHttpErrorType::cancelled;
            appLogger(lcEndpoints())
                    .log(cancelled ? LogLevel::debug : LogLevel::warning,
                         cancelled ? QStringLiteral("Plex connection search cancelled")
                                   : QStringLiteral("Plex connection search failed"),
                         errorText(std::current_exception()));
            m_ended = true;
            co_return std::nullopt;
        }
        // A cancel may arrive during the wait above, so the flag is tested again and a connection
        // found meanwhile is dropped.
        if (m_abort->isAborted() || *m_iterator == m_stream->end()) {
            m_ended = true;
            co_return std::nullopt;
        }
        // The first star opens the optional, the second reads the connection the iterator stands
        // on.
        co_return **m_iterator;
    }

    void cancel() override { m_abort->abort(); }

private:
    // Declared before the stream so that it is destroyed after it, because the search keeps a
    // pointer to the controller. For the same reason the iterator comes after the stream it
    // belongs to.
    std::unique_ptr<AbortController> m_abort;
    std::optional<QCoro::AsyncGenerator<PlexConnection>> m_stream;
    std::optional<QCoro::AsyncGenerator<PlexConnection>::iterator> m_iterator;
    bool m_ended = false;
};

} // namespace

PlexConnectionSearchFactory makePlexConnectionSearchFactory(PlexProbeEnvironment environment, PlexHosts hosts)
{
    // Environment and hosts are copied into the factory and used for each request. Every call
    // makes a new search with its own controller, so cancelling one leaves the others running.
    return [environment, hosts](PlexConnectionSearchRequest request) -> std::shared_ptr<PlexConnectionSearch> {
        // The abort member is not set here; the constructor of the search fills it in.
        PlexConnectionSearchOptions options{.clientIdentifier = request.clientIdentifier,
                                            .preferredUrl = request.storedEndpoint,
                                            .onTranscoderCapability = request.onTranscoderCapability,
                                            .probes = PlexClient::connectionProbes(environment),
                                            .hosts = hosts};
        return std::make_shared<PlexServerConnectionSearch>(std::move(request.server), std::move(options));
    };
}

} // namespace zorvan
