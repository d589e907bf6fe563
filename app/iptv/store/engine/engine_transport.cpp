/*
 * Carries calls to the engine worker and its messages back. A call parks a promise in m_pending
 * under a new id and posts the request; the worker's answer returns as a queued message to
 * receive(), which finds the promise by that id and completes it. close() and the destructor both
 * go through shutDown(), whose work m_closed lets happen once.
 */
#include "app/iptv/store/engine/engine_transport.h"

#include "app/iptv/store/engine/engine_worker.h"
#include "app/iptv/store/engine/iptv_engine_log.h"
#include "app/utils/logging/app_logger.h"

#include <QMetaObject>

#include <utility>

namespace zorvan {

EngineTransport::EngineTransport() : m_events(std::make_unique<IptvEngineEvents>())
{
    setObjectName(QStringLiteral("iptv-engine"));
}

EngineTransport::~EngineTransport()
{
    // Ends the guard that close() waits through before shutDown() fails the pending calls, a
    // waiting "close" among them.
    m_life.end();
    shutDown();
}

namespace {
// Hands the transport out once the worker has started; a start-up that
// failed destroys it, which waits for the worker to end.
QCoro::Task<std::unique_ptr<EngineTransport>> whenStarted(std::unique_ptr<EngineTransport> transport,
                                                          SharedFuture<void> started)
{
    co_await started;
    co_return std::move(transport);
}
} // namespace

QCoro::Task<std::unique_ptr<EngineTransport>> EngineTransport::spawn(QString dbPath, IptvBackendFactory factory)
{
    std::unique_ptr<EngineTransport> transport(new EngineTransport());
    transport->startWorker(std::move(dbPath), std::move(factory));
    // Taken before the move below, which leaves `transport` null.
    SharedFuture<void> started = transport->m_startup.future();
    return whenStarted(std::move(transport), std::move(started));
}

void EngineTransport::startWorker(QString dbPath, IptvBackendFactory factory)
{
    // The worker posts every message to this object, which outlives it: the
    // worker is stopped and waited for before the transport goes.
    EngineSend send = [this](EngineMessage message) {
        // Queued, so receive() runs on this object's thread, in the order sent, and never inside
        // the worker's send.
        QMetaObject::invokeMethod(
                this, [this, message = std::move(message)] { receive(message); }, Qt::QueuedConnection);
    };
    m_worker = std::make_unique<EngineWorker>(std::move(dbPath), std::move(factory), std::move(send));
    m_worker->start();
}

QCoro::Task<QVariant> EngineTransport::call(QString method, QVariantList args)
{
    const SharedFuture<QVariant> reply = request(std::move(method), std::move(args));
    co_return co_await reply;
}

SharedFuture<QVariant> EngineTransport::request(QString method, QVariantList args)
{
    // Until EngineReady arrives there is no port to post to, so a call that early fails just like
    // one made after the close.
    if (m_closed || !m_requestPort)
        return SharedFuture<QVariant>::failed(std::make_exception_ptr(IptvFailure(IptvFailureCode::engineStopped)));
    const qint64 id = m_nextId++;
    Promise<QVariant> pending;
    // The hash keeps a copy that must share its state with the local promise: receive() completes
    // the copy, while the caller waits on the future of the local one.
    m_pending.insert(id, pending);
    m_requestPort->post(EngineRequest{id, std::move(method), std::move(args)});
    return pending.future();
}

QCoro::Task<void> EngineTransport::close()
{
    if (m_closed)
        co_return;
    try {
        co_await m_life.guard(call(QStringLiteral("close")));
    } catch (...) {
        appLogger(lcIptvEngine())
                .debug(QStringLiteral("The IPTV engine did not answer its close"), errorText(std::current_exception()));
    }
    shutDown();
}

void EngineTransport::shutDown()
{
    if (m_closed)
        return;
    m_closed = true;
    // The port is destroyed on the worker thread during stop(), so the pointer to it is dropped
    // first.
    m_requestPort = nullptr;
    if (m_worker)
        m_worker->stop();
    // Ends a start-up still being waited for. After a successful start the value from receive()
    // came first, so this must change nothing then.
    m_startup.setException(std::make_exception_ptr(IptvFailure(IptvFailureCode::engineStopped)));
    const QHash<qint64, Promise<QVariant>> pending = std::exchange(m_pending, {});
    for (Promise<QVariant> waiting : pending)
        waiting.setException(std::make_exception_ptr(IptvFailure(IptvFailureCode::engineStopped)));
    m_events->close();
}

void EngineTransport::receive(const EngineMessage &message)
{
    // Messages queued before the worker stopped can still arrive here, such as an EngineReady
    // whose port is already gone.
    if (m_closed)
        return;
    if (const auto *ready = std::get_if<EngineReady>(&message)) {
        // Set before the start-up completes, so whoever waits for it can send a request at once.
        m_requestPort = ready->requestPort;
        m_startup.setValue();
    } else if (const auto *failed = std::get_if<EngineStartFailed>(&message)) {
        m_startup.setException(std::make_exception_ptr(failed->failure));
    } else if (const auto *reply = std::get_if<EngineReply>(&message)) {
        const auto found = m_pending.find(reply->id);
        if (found == m_pending.end()) {
            appLogger(lcIptvEngine()).debug(QStringLiteral("IPTV reply without its call dropped"));
            return;
        }
        // Copied out because erasing the entry invalidates `found`; the call is no longer pending
        // by the time its waiter hears of the result.
        Promise<QVariant> waiting = found.value();
        m_pending.erase(found);
        if (reply->failure)
            waiting.setException(std::make_exception_ptr(*reply->failure));
        else
            waiting.setValue(reply->value);
    } else if (const auto *topics = std::get_if<EngineTopics>(&message)) {
        m_events->publishTopics(topics->topics);
    } else if (const auto *state = std::get_if<EngineRefreshState>(&message)) {
        m_events->publishRefreshState(state->playlistId, state->progress);
    }
}

} // namespace zorvan
