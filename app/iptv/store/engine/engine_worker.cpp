#include "app/iptv/store/engine/engine_worker.h"

#include "app/iptv/store/engine/iptv_engine_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/crypto.h"
#include "app/utils/logging/app_logger.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <exception>

namespace zorvan {

namespace {

// The failure the UI side reads when the backend did not open: its own text
// for a failure or a classified fault, the generic text for anything else.
IptvFailure startFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const IptvFailure &failure) {
        return failure;
    } catch (const IptvError &) {
        return iptv::failureFor(error);
    } catch (...) {
        return IptvFailure(IptvFailureCode::requestFailed);
    }
}

QCoro::Task<QVariant> failedWork(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return QVariant();
}

// The backend's work for a request; a dispatch that throws before it hands
// out a task fails the same way as one whose task fails.
QCoro::Task<QVariant> startWork(IptvRequestDispatcher &backend, const EngineRequest &request)
{
    try {
        return backend.dispatch(request.method, request.args);
    } catch (...) {
        return failedWork(std::current_exception());
    }
}

// Every request gets exactly one reply. Runs on the worker thread and keeps
// nothing of the port, which may go before the work ends.
QCoro::Task<void> answer(EngineSend send, qint64 id, QString method, QCoro::Task<QVariant> work)
{
    EngineReply reply;
    reply.id = id;
    try {
        reply.value = co_await std::move(work);
    } catch (const IptvFailure &failure) {
        reply.failure = failure;
    } catch (...) {
        appLogger(lcIptvEngine())
                .warning(QStringLiteral("IPTV request failed: ") + method, errorText(std::current_exception()));
        reply.failure = IptvFailure(IptvFailureCode::requestFailed);
    }
    send(std::move(reply));
}

} // namespace

EngineRequestPort::EngineRequestPort(std::unique_ptr<IptvRequestDispatcher> backend, EngineSend send)
    : m_backend(std::move(backend)), m_send(std::move(send))
{
    setObjectName(QStringLiteral("iptv-engine-requests"));
}

EngineRequestPort::~EngineRequestPort()
{
    m_backend.reset();
}

void EngineRequestPort::post(EngineRequest request)
{
    QMetaObject::invokeMethod(
            this, [this, request = std::move(request)] { take(request); }, Qt::QueuedConnection);
}

void EngineRequestPort::take(const EngineRequest &request)
{
    runDetached(answer(m_send, request.id, request.method, startWork(*m_backend, request)),
                QStringLiteral("IPTV request ended without its reply"));
}

EngineWorker::EngineWorker(QString dbPath, IptvBackendFactory factory, EngineSend send)
    : m_dbPath(std::move(dbPath)), m_factory(std::move(factory)), m_send(std::move(send))
{
    setObjectName(QStringLiteral("iptv-engine"));
}

EngineWorker::~EngineWorker()
{
    stop();
}

void EngineWorker::stop()
{
    quit();
    wait();
}

void EngineWorker::run()
{
    // The store seals and opens secrets on this thread.
    const auto releaseCrypto = qScopeGuard([] { releaseThreadCryptoState(); });
    std::unique_ptr<EngineRequestPort> port;
    try {
        IptvBackendHooks hooks;
        hooks.onTopics = [send = m_send](const QSet<QString> &topics) { send(EngineTopics{topics}); };
        hooks.onRefreshState = [send = m_send](const QString &playlistId, const RefreshProgress &progress) {
            send(EngineRefreshState{playlistId, progress});
        };
        std::unique_ptr<IptvRequestDispatcher> backend = m_factory(m_dbPath, std::move(hooks));
        if (!backend)
            throw IptvFailure(IptvFailureCode::requestFailed);
        port = std::make_unique<EngineRequestPort>(std::move(backend), m_send);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        appLogger(lcIptvEngine()).warning(QStringLiteral("The IPTV engine did not start"), errorText(error));
        m_send(EngineStartFailed{startFailure(error)});
        return;
    }
    m_send(EngineReady{port.get()});
    exec();
    port.reset();
}

} // namespace zorvan
