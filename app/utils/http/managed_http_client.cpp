/*
 * Wraps a streaming HTTP client so that it can be closed without losing track of running requests.
 * Each request is tracked from send() until its body ends, fails, is cancelled or is dropped, and
 * the relay around the body reports that moment to a shared state object. Closing refuses new
 * requests, aborts the tracked ones and waits a limited time for them to drain before the inner
 * client is closed. The state is held separately from the wrapper, so a suspended send or close
 * can outlive it. A registry keeps weak references to these states in order to close them
 * together.
 */
#include "app/utils/http/managed_http_client.h"

#include "app/utils/async/named_timeout.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QSet>

#include <vector>

namespace zorvan {

namespace {

// Shared by the tracked set and the relay of its body. Before a response exists only the abort
// controller can end the transfer; afterwards the hook cancels the relay too.
struct TrackedRequest
{
    explicit TrackedRequest(QUrl u) : url(std::move(u)) {}
    QUrl url;
    AbortController abort; // aborting it ends the transfer
    bool done = false;
    // Set once a response exists: ends the transfer and releases its connection.
    std::function<void()> cancelHook;
};

QString fields(const QString &client, qsizetype active)
{
    return QStringLiteral("client: %1, activeRequests: %2").arg(client).arg(active);
}

} // namespace

struct ManagedHttpClient::State : std::enable_shared_from_this<ManagedHttpClient::State>
{
    std::shared_ptr<HttpStreamClient> inner;
    QString clientName;
    // Decides what a drain timeout does: true closes the inner client with requests still tracked,
    // false leaves the closing to the last complete() call.
    bool forceCloseOnDrainTimeout = false;
    QSet<std::shared_ptr<TrackedRequest>> tracked;
    bool closing = false;
    bool closed = false;
    std::optional<SharedFuture<void>> pendingClose;
    std::vector<Promise<void>> drainWaiters;

    // Can be called repeatedly for one request, since only the call that removes it from the set
    // has an effect. The last removal wakes the drain waiters and, during a close, closes the
    // inner client. The waiter list is emptied before any of them is woken, so code resumed by it
    // cannot disturb the loop.
    void complete(const std::shared_ptr<TrackedRequest> &request)
    {
        if (!tracked.remove(request))
            return;
        request->done = true;
        if (tracked.isEmpty()) {
            for (Promise<void> &waiter : std::exchange(drainWaiters, {}))
                waiter.setValue();
            if (closing)
                closeInner();
        }
    }

    // The closed flag is set only when the inner close did not throw, so a failed close can be
    // tried again.
    void closeInner()
    {
        if (closed)
            return;
        try {
            inner->close();
        } catch (...) {
            appLogger(lcHttp()).warning(QStringLiteral("HTTP client close failed"),
                                        errorText(std::current_exception()));
            return;
        }
        closed = true;
    }

    QCoro::Task<void> closeSequence(qint64 drainTimeoutMs)
    {
        // Keeps the state alive across the wait, even if the client is destroyed meanwhile.
        const std::shared_ptr<State> self = shared_from_this();
        // Iterates over a copy, because aborting or cancelling a request can call complete(),
        // which removes it from the tracked set.
        for (const std::shared_ptr<TrackedRequest> &request : QSet(tracked)) {
            request->abort.abort();
            if (request->cancelHook)
                std::exchange(request->cancelHook, {})();
        }
        // The aborts above may already have emptied the set. A waiter added then would have no
        // later complete() to wake it.
        if (!tracked.isEmpty()) {
            Promise<void> drained;
            drainWaiters.push_back(drained);
            const SharedFuture<void> done = drained.future();
            try {
                co_await namedTimeout(done, drainTimeoutMs, QStringLiteral("HTTP client drain"));
            } catch (const TimeoutException &) {
                if (forceCloseOnDrainTimeout) {
                    appLogger(lcHttp()).debug(QStringLiteral("HTTP client drain timed out, force-closing"),
                                              fields(clientName, tracked.size()));
                    closeInner();
                    co_return;
                }
                appLogger(lcHttp()).warning(QStringLiteral("HTTP client drain timed out"),
                                            fields(clientName, tracked.size()));
            }
        }
        // After a timeout without forced closing, requests are still tracked and this is skipped.
        // If two remain, the first to finish changes nothing and the second closes the inner
        // client from complete().
        if (tracked.isEmpty())
            closeInner();
        if (!closed)
            appLogger(lcHttp()).warning(QStringLiteral("HTTP client close deferred until active requests finish"),
                                        fields(clientName, tracked.size()));
    }
};

namespace {

// The body of a tracked response: relays the inner stream and finishes the
// tracked request when it ends, fails or is cancelled. A body cancelled by a
// close before anyone listened is empty.
class RelayStream final : public ByteStream, public std::enable_shared_from_this<RelayStream>
{
public:
    RelayStream(std::shared_ptr<ByteStream> inner, std::weak_ptr<ManagedHttpClient::State> owner,
                std::shared_ptr<TrackedRequest> request)
        : m_inner(std::move(inner)), m_owner(std::move(owner)), m_request(std::move(request))
    {}
    // A body dropped unread (one refused for its announced size) ends its
    // transfer as the inner stream goes, and its request is finished: a
    // close does not wait for it.
    ~RelayStream() override { finish(); }

    std::shared_ptr<StreamSubscription> listen(Handlers handlers) override
    {
        if (!m_inner) { // cancelled before anyone listened
            // Delivered in a later turn, so the listener has its subscription before it hears that
            // the body is done.
            runInNextTurn([onDone = std::move(handlers.onDone)] {
                if (onDone)
                    onDone();
            });
            return std::make_shared<CallbackSubscription>([] {});
        }
        // The relay owns the inner stream, which receives these handlers, so a strong pointer in
        // them could form a cycle. Each handler finishes the request before calling the listener,
        // which therefore sees it as no longer tracked.
        std::weak_ptr<RelayStream> weak = shared_from_this();
        m_subscription = m_inner->listen({std::move(handlers.onData),
                                          [weak, onError = std::move(handlers.onError)](std::exception_ptr error) {
                                              if (auto self = weak.lock())
                                                  self->finish();
                                              if (onError)
                                                  onError(std::move(error));
                                          },
                                          [weak, onDone = std::move(handlers.onDone)] {
                                              if (auto self = weak.lock())
                                                  self->finish();
                                              if (onDone)
                                                  onDone();
                                          }});
        return std::make_shared<CallbackSubscription>([weak] {
            if (auto self = weak.lock())
                self->cancel();
        });
    }

    // Ends the transfer, whether or not anyone listens, and finishes the request.
    void cancel()
    {
        m_request->abort.abort();
        // The member is emptied before the call, so a nested cancel() does not cancel the same
        // subscription twice.
        if (auto subscription = std::exchange(m_subscription, {}))
            subscription->cancel();
        m_inner.reset(); // an unread body lets go of its connection
        finish();
    }

private:
    // Reached from the stream's end, an error, cancel() and the destructor, often more than once
    // for a body; complete() ignores the repeats. The owner is weak because a body may outlive the
    // client's state.
    void finish()
    {
        m_subscription.reset();
        if (auto owner = m_owner.lock())
            owner->complete(m_request);
    }

    std::shared_ptr<ByteStream> m_inner;
    std::weak_ptr<ManagedHttpClient::State> m_owner;
    std::shared_ptr<TrackedRequest> m_request;
    std::shared_ptr<StreamSubscription> m_subscription;
};

} // namespace

ManagedHttpClient::ManagedHttpClient(std::shared_ptr<HttpStreamClient> inner, QString clientName,
                                     bool forceCloseOnDrainTimeout)
    : d(std::make_shared<State>())
{
    d->inner = std::move(inner);
    d->clientName = std::move(clientName);
    d->forceCloseOnDrainTimeout = forceCloseOnDrainTimeout;
}

ManagedHttpClient::~ManagedHttpClient()
{
    // Whatever is still tracked is aborted with the inner client.
    d->closing = true;
    d->closeInner();
}

const QString &ManagedHttpClient::clientName() const
{
    return d->clientName;
}
bool ManagedHttpClient::isClosing() const
{
    return d->closing;
}
bool ManagedHttpClient::isClosed() const
{
    return d->closed;
}
// Includes requests whose response has arrived but whose body has not ended yet.
int ManagedHttpClient::trackedRequests() const
{
    return int(d->tracked.size());
}

QCoro::Task<StreamedResponse> ManagedHttpClient::send(HttpRequest request)
{
    // After the co_await the client object may be gone, so the rest of the function uses this copy
    // and not the member.
    const std::shared_ptr<State> state = d;
    if (state->closing)
        throw HttpClientException(QStringLiteral("HTTP client is closing"), request.url);
    auto tracked = std::make_shared<TrackedRequest>(request.url);
    state->tracked.insert(tracked);
    if (request.abort) {
        // The signal connected below would not report an abort that happened earlier, so that case
        // is passed on by hand.
        if (request.abort->isAborted())
            tracked->abort.abort();
        QObject::connect(request.abort.data(), &AbortController::aborted, &tracked->abort, &AbortController::abort);
    }
    // The inner client listens to the tracked controller alone, which both the caller's abort and
    // a close can trigger.
    request.abort = &tracked->abort;
    try {
        const std::shared_ptr<HttpStreamClient> inner = state->inner;
        StreamedResponse response = co_await inner->send(std::move(request));
        auto relay = std::make_shared<RelayStream>(std::move(response.body), state, tracked);
        std::weak_ptr<RelayStream> weakRelay = relay;
        // The relay holds the request and the request holds this hook, so a strong pointer would
        // keep both alive for good.
        tracked->cancelHook = [weakRelay] {
            if (auto r = weakRelay.lock())
                r->cancel();
        };
        response.body = std::move(relay);
        co_return response;
    } catch (...) {
        // No relay took over the request, so it must be completed here; otherwise a drain would
        // wait for it until the timeout.
        state->complete(tracked);
        throw;
    }
}

void ManagedHttpClient::close()
{
    runDetached(closeGracefully(kDefaultDrainMs), QStringLiteral("Closing the HTTP client failed"));
}

namespace {

// Calls made while a close is running join it and their own timeout is ignored: after a first call
// with 5000 ms, a second with 100 ms still waits for the first to end. The closing flag is never
// cleared, so send() keeps refusing requests even if the drain times out.
QCoro::Task<void> closeState(std::shared_ptr<ManagedHttpClient::State> state, qint64 drainTimeoutMs)
{
    state->closing = true;
    if (state->closed)
        co_return;
    if (state->pendingClose) {
        const SharedFuture<void> running = *state->pendingClose;
        co_await running;
        co_return;
    }
    const SharedFuture<void> running = share(state->closeSequence(drainTimeoutMs));
    state->pendingClose = running;
    std::exception_ptr failure;
    try {
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!state->closed)
        state->pendingClose.reset(); // a later call may try again
    if (failure)
        std::rethrow_exception(failure);
}

// Stores the error instead of throwing it, so one failing client does not cut short the wait for
// the others. The pointer must stay valid until the task ends.
QCoro::Task<void> closeCollecting(std::shared_ptr<ManagedHttpClient::State> state, std::exception_ptr *failure)
{
    try {
        co_await closeState(std::move(state), ManagedHttpClient::kExitDrainMs);
    } catch (...) {
        *failure = std::current_exception();
    }
}

} // namespace

QCoro::Task<void> ManagedHttpClient::closeGracefully(qint64 drainTimeoutMs)
{
    return closeState(d, drainTimeoutMs);
}

std::shared_ptr<ManagedHttpClient> createPlatformClient(HttpClientRegistry *registry,
                                                        std::optional<QSslConfiguration> ssl, HttpCookies cookies)
{
    const QString name = QStringLiteral("QNetworkAccessManager");
    auto client = std::make_shared<ManagedHttpClient>(
            std::make_shared<QtHttpStreamClient>(120'000, std::move(ssl), cookies), name);
    if (registry) {
        // Logs the client kind once per registry, not once per client.
        if (!std::exchange(registry->m_platformClientLogged, true))
            appLogger(lcHttp()).info(QStringLiteral("Platform HTTP client: ") + name + QStringLiteral(" on linux"));
        registry->add(*client);
    }
    return client;
}

HttpClientRegistry::HttpClientRegistry() = default;
HttpClientRegistry::~HttpClientRegistry() = default;

// Drops states that are gone or closed. A client whose close was deferred stays listed, so
// closeAllGracefully() can reach it again.
void HttpClientRegistry::forgetFinished()
{
    std::erase_if(m_clients, [](const std::weak_ptr<ManagedHttpClient::State> &w) {
        const auto state = w.lock();
        return !state || state->closed;
    });
}

void HttpClientRegistry::add(const ManagedHttpClient &client)
{
    forgetFinished();
    m_clients.push_back(client.d);
}

int HttpClientRegistry::registeredClients()
{
    forgetFinished();
    return int(m_clients.size());
}

std::function<std::shared_ptr<HttpStreamClient>()>
HttpClientRegistry::platformClients(std::optional<QSslConfiguration> ssl, HttpCookies cookies)
{
    // The returned factory may outlive the registry. The life token detects that, and clients made
    // afterwards work without being registered. The configuration is copied on each call so the
    // factory can be used repeatedly.
    return [this, life = m_life.token(), ssl = std::move(ssl), cookies]() -> std::shared_ptr<HttpStreamClient> {
        return createPlatformClient(life.alive() ? this : nullptr, ssl, cookies);
    };
}

QCoro::Task<void> HttpClientRegistry::closeAllGracefully()
{
    // Taken before the first await: clients that join meanwhile are not waited for.
    forgetFinished();
    std::vector<std::shared_ptr<ManagedHttpClient::State>> clients;
    for (const auto &w : m_clients)
        if (auto s = w.lock())
            clients.push_back(std::move(s));
    // Sized up front, because each close task keeps a pointer to its slot and a growing vector
    // would move the slots.
    auto failures = std::make_shared<std::vector<std::exception_ptr>>(clients.size());
    std::vector<QCoro::Task<void>> closes;
    for (std::size_t i = 0; i < clients.size(); ++i)
        closes.push_back(closeCollecting(clients[i], &(*failures)[i]));
    co_await awaitAll(std::move(closes));
    // Errors are looked at only after all closes have ended, and the first in list order is
    // thrown: if clients 1 and 2 fail, the caller sees the error of client 1.
    for (const std::exception_ptr &failure : *failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace zorvan
