#pragma once

#include "app/utils/export.h"
#include "app/utils/http/streamed_http_client.h"

#include <QSslConfiguration>

#include <memory>
#include <optional>

namespace zorvan {

// The wrapper every request of the application leaves through: it tracks the
// requests in flight (from send() until their body has ended, been cancelled
// or failed), can abort all of them, and closes its inner client only once
// they have drained. Every client not yet closed is registered so that
// closeAllGracefully() can drain them all at exit. UI thread only.
class APP_EXPORT ManagedHttpClient final : public HttpStreamClient
{
public:
    static constexpr qint64 kDefaultDrainMs = 2'000;
    static constexpr qint64 kExitDrainMs = 5'000;

    ManagedHttpClient(std::shared_ptr<HttpStreamClient> inner, QString clientName,
                      bool forceCloseOnDrainTimeout = false);
    ~ManagedHttpClient() override;

    // Fails at once with HttpClientException "HTTP client is closing" once closing.
    QCoro::Task<StreamedResponse> send(HttpRequest request) override;
    // Starts closeGracefully() with the default drain time and does not wait.
    void close() override;
    // Aborts the requests in flight, waits at most `drainTimeoutMs` for them
    // to finish, then closes the inner client (at once when forced to,
    // otherwise as soon as the last request ends). Concurrent calls share one close.
    QCoro::Task<void> closeGracefully(qint64 drainTimeoutMs = kDefaultDrainMs) override;
    // Drains every registered client at once with kExitDrainMs each; waits for
    // all, then passes on the first failure.
    static QCoro::Task<void> closeAllGracefully();
    static int registeredClients();

    const QString &clientName() const;
    bool isClosing() const;
    bool isClosed() const;
    int trackedRequests() const;

    struct State;

private:
    std::shared_ptr<State> d;
};

// A new managed client over Qt's network stack (`ssl` as QtHttpStreamClient takes it).
APP_EXPORT std::shared_ptr<ManagedHttpClient> createPlatformClient(std::optional<QSslConfiguration> ssl = {});

} // namespace zorvan
