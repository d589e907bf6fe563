#pragma once

#include "app/iptv/store/engine/engine_messages.h"
#include "app/iptv/store/engine/iptv_dispatcher.h"
#include "app/iptv/store/engine/iptv_engine_events.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace zorvan {

class EngineRequestPort;
class EngineWorker;

// The UI side's end of the link to the engine worker: sends requests, matches
// the replies to their calls by id and fans out the worker's topics and
// refresh states through `events()`. The object itself is the receive port
// ("iptv-engine") where every message of the worker arrives. UI thread only.
class EngineTransport : public QObject
{
    Q_OBJECT

public:
    // Starts the worker, which opens the backend through `factory` on its own
    // thread, and waits until it has. Fails with the worker's `IptvFailure`
    // when the backend did not open; the worker has stopped by then.
    static QCoro::Task<std::unique_ptr<EngineTransport>> spawn(QString dbPath, IptvBackendFactory factory);
    // Stops the worker when `close` did not; calls still pending fail with
    // "Live TV stopped".
    ~EngineTransport() override;

    // Sends one request and gives the reply's value (invalid when absent).
    // Fails with the reply's `IptvFailure`, or "Live TV stopped" when the
    // transport closes first or has closed.
    QCoro::Task<QVariant> call(QString method, QVariantList args = {});

    IptvEngineEvents &events() { return *m_events; }
    QHash<QString, RefreshProgress> currentRefreshStates() const { return m_events->currentRefreshStates(); }

    // Asks the engine to close (a failure of that is ignored), stops the
    // worker, fails every pending call with "Live TV stopped" and ends the
    // event streams. A reply that arrived before the one to "close" completes
    // its call normally.
    QCoro::Task<void> close();
    bool isClosed() const { return m_closed; }

    // The receive port: takes one message of the worker. A reply whose call
    // is no longer pending is dropped, as is every message once closed.
    void receive(const EngineMessage &message);

private:
    EngineTransport();
    void startWorker(QString dbPath, IptvBackendFactory factory);
    SharedFuture<QVariant> request(QString method, QVariantList args);
    void shutDown();

    std::unique_ptr<EngineWorker> m_worker;
    EngineRequestPort *m_requestPort = nullptr; // lives on the worker thread, known once started
    Promise<void> m_startup;
    qint64 m_nextId = 0;
    QHash<qint64, Promise<QVariant>> m_pending;
    std::unique_ptr<IptvEngineEvents> m_events;
    bool m_closed = false;
    LifeGuard m_life;
};

} // namespace zorvan
