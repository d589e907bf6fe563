#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/export.h"
#include "app/utils/http/streamed_http_client.h"

#include <QSslConfiguration>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class HttpClientRegistry;

// The wrapper every request of the application leaves through: it tracks the
// requests in flight (from send() until their body has ended, been cancelled
// or failed), can abort all of them, and closes its inner client only once
// they have drained. A client that joined an HttpClientRegistry is drained
// with the others at exit. UI thread only.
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
    const QString &clientName() const;
    bool isClosing() const;
    bool isClosed() const;
    int trackedRequests() const;

    struct State;

private:
    friend class HttpClientRegistry;
    std::shared_ptr<State> d;
};

// A new managed client over Qt's network stack (`ssl` as QtHttpStreamClient
// takes it) that joins `registry`. Without a registry no exit drain reaches it:
// its owner closes it, and it closes at the latest when it is destroyed.
// `cookies` as QtHttpStreamClient takes them.
APP_EXPORT std::shared_ptr<ManagedHttpClient> createPlatformClient(HttpClientRegistry *registry,
                                                                   std::optional<QSslConfiguration> ssl = {},
                                                                   HttpCookies cookies = HttpCookies::keep);

// The managed clients one run drains at exit; the composition root owns it and
// hands it to whatever makes clients. It holds its clients weakly and forgets
// one once it has closed or gone, so a client may outlive it; a client never
// calls back into it. UI thread only.
class APP_EXPORT HttpClientRegistry
{
public:
    HttpClientRegistry();
    ~HttpClientRegistry();
    HttpClientRegistry(const HttpClientRegistry &) = delete;
    HttpClientRegistry &operator=(const HttpClientRegistry &) = delete;

    // `client` is drained by closeAllGracefully() unless it has closed or gone by then.
    void add(const ManagedHttpClient &client);
    // Drains every client not yet closed at once with
    // ManagedHttpClient::kExitDrainMs each; waits for all, then passes on the
    // first failure.
    QCoro::Task<void> closeAllGracefully();
    // The clients neither closed nor gone.
    int registeredClients();
    // Makes platform clients that join this registry (createPlatformClient);
    // once the registry is gone its makers make clients of no registry.
    std::function<std::shared_ptr<HttpStreamClient>()> platformClients(std::optional<QSslConfiguration> ssl = {},
                                                                       HttpCookies cookies = HttpCookies::keep);

private:
    friend std::shared_ptr<ManagedHttpClient> createPlatformClient(HttpClientRegistry *,
                                                                   std::optional<QSslConfiguration>, HttpCookies);
    void forgetFinished();

    std::vector<std::weak_ptr<ManagedHttpClient::State>> m_clients;
    // The set-up of the platform client is logged with the first one.
    bool m_platformClientLogged = false;
    LifeGuard m_life;
};

} // namespace zorvan
