#pragma once

#include "app/utils/http/endpoint_failover_interceptor.h"
#include "app/utils/http/media_server_http_client.h"

#include <functional>
#include <memory>

namespace zorvan {

struct FailoverHttpClientOptions
{
    QString baseUrl;
    QMap<QString, QString> defaultHeaders;
    // Names the server kind in log lines ("Plex", "Jellyfin").
    QString serverLabel;
    // Called when no endpoint could serve a failed request: a GET that found
    // no other working endpoint, and any request to the server that failed
    // for want of an answer and may not move (every operation but a GET with
    // failover), so that the owner can check the server at once.
    std::function<void()> onAllEndpointsExhausted;
    // Points the client's base URL at the endpoint (the owner's job); with
    // `persist` it also records it as the server's preferred endpoint.
    std::function<QCoro::Task<void>(QString endpoint, bool persist)> switchEndpoint;
    // The server's endpoints, preferred first; none: the client never fails over.
    QStringList endpoints;
    // Whether the endpoint really is the same, working server.
    std::function<QCoro::Task<bool>(QString endpoint, QPointer<AbortController> abort)> validateCandidate;
    std::shared_ptr<HttpStreamClient> client;
};

// The media-server client that fails over between a server's endpoints: a
// GET that fails for transport reasons or with a status 500..599 moves to the
// next endpoint that validates, is sent there once more, and the switch is
// kept (persisted) when that retry succeeds. Only get() fails over; at most
// one failover runs at a time, and a request that began before the endpoint
// changed keeps its own outcome. UI thread only.
class APP_EXPORT FailoverHttpClient : public MediaServerHttpClient
{
public:
    explicit FailoverHttpClient(FailoverHttpClientOptions options);

    QCoro::Task<MediaServerResponse> get(QString path, MediaServerRequestOptions options = {}) override;
    QCoro::Task<MediaServerResponse> get(QString path, MediaServerRequestOptions options, bool allowEndpointFailover);

    // The endpoint list; empty without endpoints.
    QStringList endpoints() const;
    // Replaces the list and moves to `current` in it; nothing without endpoints.
    void resetEndpoints(const QStringList &endpoints, const QString &current);
    const EndpointFailoverManager *manager() const { return m_manager.get(); }
    bool failoverInProgress() const { return m_failoverInProgress; }

protected:
    void serverUnreachable(bool viaGet) override;

private:
    QCoro::Task<std::optional<MediaServerResponse>> failoverOnce(QString path, MediaServerRequestOptions options);
    QCoro::Task<void> resetToPreferred();
    bool canFailover(std::optional<quint64> seenGeneration) const;
    void exhausted() const;

    QString m_serverLabel;
    std::function<void()> m_onAllEndpointsExhausted;
    std::function<QCoro::Task<void>(QString, bool)> m_switchEndpoint;
    std::function<QCoro::Task<bool>(QString, QPointer<AbortController>)> m_validateCandidate;
    std::unique_ptr<EndpointFailoverManager> m_manager;
    bool m_failoverInProgress = false;
};

} // namespace zorvan
