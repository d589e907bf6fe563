#pragma once

#include "app/iptv/store/engine/engine_messages.h"
#include "app/iptv/store/engine/iptv_dispatcher.h"

#include <QObject>
#include <QThread>

#include <memory>

namespace zorvan {

// The worker's end of the link: takes the requests and answers each through
// the backend. Lives on the worker thread and is made and destroyed there.
class EngineRequestPort : public QObject
{
    Q_OBJECT

public:
    EngineRequestPort(std::unique_ptr<IptvRequestDispatcher> backend, EngineSend send);
    // Destroys the backend first; a request still waiting then ends with it.
    ~EngineRequestPort() override;

    // Queues the request for the worker thread and returns at once. Callable
    // from any thread while the worker runs.
    void post(EngineRequest request);

private:
    // Starts the answer and returns without waiting for it: requests overlap
    // wherever one of them waits.
    void take(const EngineRequest &request);

    std::unique_ptr<IptvRequestDispatcher> m_backend;
    EngineSend m_send;
};

// The engine's thread, "iptv-engine", with an event loop of its own. It opens
// the backend through the factory, announces its request port (or that it
// did not start) and serves requests until it is stopped. The backend and
// everything it opens live on this thread alone.
class EngineWorker : public QThread
{
    Q_OBJECT

public:
    // `send` must stay callable until the worker has stopped.
    EngineWorker(QString dbPath, IptvBackendFactory factory, EngineSend send);
    // Stops the worker and waits for it.
    ~EngineWorker() override;

    // Ends the event loop once the event under way is handled, then closes
    // the backend on the worker thread and waits for all of it. UI thread.
    void stop();

protected:
    void run() override;

private:
    const QString m_dbPath;
    IptvBackendFactory m_factory;
    EngineSend m_send;
};

} // namespace zorvan
