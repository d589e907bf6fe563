/*
 * Sends a GET through the base client and, when the outcome qualifies, looks further down the
 * endpoint list for another address to repeat it on. The manager's generation number links the
 * steps: it is read before a request leaves and compared again before the client moves, so a
 * request whose endpoint changed meanwhile keeps its own result. An in-progress flag stops a
 * second failover from starting while one is suspended. The base URL is switched through a
 * callback, and a move that fails returns to the preferred endpoint.
 */
#include "app/utils/http/failover_http_client.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

namespace zorvan {

namespace {

// Takes a non-const reference because the stream client is moved out of it. This runs before the
// member initialisers, so the fields they still read must not be emptied here.
MediaServerHttpClientOptions baseOptions(FailoverHttpClientOptions &options)
{
    return {.baseUrl = options.baseUrl, .client = std::move(options.client), .defaultHeaders = options.defaultHeaders};
}

} // namespace

FailoverHttpClient::FailoverHttpClient(FailoverHttpClientOptions options)
    : MediaServerHttpClient(baseOptions(options)),
      m_serverLabel(std::move(options.serverLabel)),
      m_onAllEndpointsExhausted(std::move(options.onAllEndpointsExhausted)),
      m_switchEndpoint(std::move(options.switchEndpoint)),
      m_validateCandidate(std::move(options.validateCandidate))
{
    if (!options.endpoints.isEmpty())
        m_manager = std::make_unique<EndpointFailoverManager>(options.endpoints);
}

QStringList FailoverHttpClient::endpoints() const
{
    return m_manager ? m_manager->endpoints() : QStringList();
}

void FailoverHttpClient::resetEndpoints(const QStringList &endpoints, const QString &current)
{
    if (m_manager)
        m_manager->reset(endpoints, current);
}

// A request that saw generation 4 may not start a failover once the manager is at 5, because the
// endpoint has already changed. Without a manager the result is false, which is why failoverOnce()
// can use m_manager unchecked.
bool FailoverHttpClient::canFailover(std::optional<quint64> seenGeneration) const
{
    return m_manager && !m_failoverInProgress && seenGeneration && m_manager->generation() == *seenGeneration;
}

void FailoverHttpClient::exhausted() const
{
    if (m_onAllEndpointsExhausted)
        m_onAllEndpointsExhausted();
}

void FailoverHttpClient::serverUnreachable(bool viaGet)
{
    // A GET's own outcome is decided by get(): it may still fail over.
    if (!viaGet)
        exhausted();
}

QCoro::Task<MediaServerResponse> FailoverHttpClient::get(QString path, MediaServerRequestOptions options)
{
    return get(std::move(path), std::move(options), true);
}

QCoro::Task<MediaServerResponse> FailoverHttpClient::get(QString path, MediaServerRequestOptions options,
                                                         bool allowEndpointFailover)
{
    const std::optional<quint64> seen = m_manager ? std::optional(m_manager->generation()) : std::nullopt;
    std::optional<MediaServerResponse> first;
    // A handler cannot contain co_await, so the error is kept here until the failover attempt is
    // over. Past the try block exactly one of first and firstError is set.
    std::exception_ptr firstError;
    bool qualifies = false;
    try {
        first = co_await MediaServerHttpClient::get(path, options);
    } catch (const MediaServerHttpException &e) {
        firstError = std::current_exception();
        qualifies = shouldAttemptFailover(&e, std::nullopt);
        // A GET that may not move tells the owner at once that its server is not answering.
        if ((!allowEndpointFailover || !m_manager) && meansUnreachable(e.type()) && e.uri() && isOnServer(*e.uri()))
            exhausted();
    }
    if (first) {
        if (!allowEndpointFailover || first->statusCode < 500 || first->statusCode > 599 || !canFailover(seen))
            co_return std::move(*first);
    } else if (!allowEndpointFailover || !qualifies || !canFailover(seen)) {
        std::rethrow_exception(firstError);
    }
    // An empty result means no retry was sent, so the caller gets the first response or error. An
    // exception thrown here replaces that first outcome.
    std::optional<MediaServerResponse> switched = co_await failoverOnce(path, options);
    if (switched)
        co_return std::move(*switched);
    if (first)
        co_return std::move(*first);
    std::rethrow_exception(firstError);
}

QCoro::Task<void> FailoverHttpClient::resetToPreferred()
{
    if (const std::optional<QString> firstEndpoint = m_manager->resetToFirst())
        co_await m_switchEndpoint(*firstEndpoint, false);
}

QCoro::Task<std::optional<MediaServerResponse>> FailoverHttpClient::failoverOnce(QString path,
                                                                                 MediaServerRequestOptions options)
{
    if (!m_manager->hasFallback()) {
        co_await resetToPreferred();
        exhausted();
        co_return std::nullopt;
    }
    // The list is copied because validation suspends and resetEndpoints() may replace it
    // meanwhile. Only later entries are tried: with A, B, C and B current, C is the sole
    // candidate.
    const QStringList snapshot = m_manager->endpoints();
    const QString from = m_manager->current();
    const qsizetype fromIndex = snapshot.indexOf(from);
    if (fromIndex < 0 || fromIndex + 1 >= snapshot.size())
        co_return std::nullopt;
    const quint64 generation = m_manager->generation();
    m_failoverInProgress = true;

    std::exception_ptr failure;
    try {
        std::optional<QString> chosen;
        for (qsizetype i = fromIndex + 1; i < snapshot.size() && !chosen; ++i) {
            bool valid = false;
            try {
                valid = co_await m_validateCandidate(snapshot[i], options.abort);
            } catch (const MediaServerHttpException &e) {
                // Cancellation ends the whole failover through the outer handler, while another
                // error only rules out this candidate.
                if (e.type() == MediaServerHttpErrorType::cancelled)
                    throw;
                appLogger(lcHttp()).debug(QStringLiteral("Failover candidate failed validation"),
                                          errorText(std::current_exception()));
            } catch (...) {
                appLogger(lcHttp()).debug(QStringLiteral("Failover candidate failed validation"),
                                          errorText(std::current_exception()));
            }
            if (valid)
                chosen = snapshot[i];
        }
        if (!chosen) {
            exhausted();
            m_failoverInProgress = false;
            co_return std::nullopt;
        }
        if (options.abort)
            options.abort->throwIfAborted();
        if (m_manager->generation() != generation || m_manager->current() != from) {
            m_failoverInProgress = false; // another request already moved the client
            co_return std::nullopt;
        }
        // The manager moves one entry at a time: going from A to C takes two steps and passes over
        // B, which did not validate.
        while (m_manager->current() != *chosen) {
            if (!m_manager->advance()) {
                m_failoverInProgress = false;
                co_return std::nullopt;
            }
        }
        appLogger(lcHttp()).info(QStringLiteral("Switching ") + m_serverLabel
                                 + QStringLiteral(" endpoint after GET failure"));
        // Not persisted yet: the endpoint is recorded only after the retry has answered with a
        // status below 400.
        co_await m_switchEndpoint(*chosen, false);
        MediaServerResponse retry = co_await MediaServerHttpClient::get(path, options);
        // This is stricter than the test that starts a failover: a 404 from the new endpoint
        // undoes the switch, though a first 404 would have been returned directly. The caller
        // receives the retry's response, not the first one.
        if (retry.statusCode >= 400) {
            co_await resetToPreferred();
            exhausted();
            m_failoverInProgress = false;
            co_return retry;
        }
        appLogger(lcHttp()).info(m_serverLabel + QStringLiteral(" endpoint failover retry succeeded"));
        co_await m_switchEndpoint(*chosen, true);
        m_failoverInProgress = false;
        co_return retry;
    } catch (...) {
        failure = std::current_exception();
    }
    // Has its own handler so that an error while going back does not hide the failure that is
    // rethrown below.
    try {
        co_await resetToPreferred();
    } catch (...) {
        appLogger(lcHttp()).warning(QStringLiteral("Returning to the preferred endpoint failed"),
                                    errorText(std::current_exception()));
    }
    if (!isCancellation(failure))
        exhausted();
    m_failoverInProgress = false;
    std::rethrow_exception(failure);
}

} // namespace zorvan
