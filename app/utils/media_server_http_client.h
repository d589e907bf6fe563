#pragma once

#include "app/utils/streamed_http_client.h"

#include <QMap>
#include <QString>

#include <memory>

namespace zorvan {

struct MediaServerHttpClientOptions {
    QString baseUrl;
    // The inner client that moves the bytes; a client over the platform's
    // network stack when none is given.
    std::shared_ptr<HttpStreamClient> client;
    qint64 connectTimeoutMs = 10'000;
    qint64 receiveTimeoutMs = 120'000;
    QMap<QString, QString> defaultHeaders;
    bool usePlexApiClient = false; // accepted, no effect
};

// The HTTP client of the media-server layer: one per server endpoint family.
// Only the parts the artwork cache relies on live here so far: the inner
// client and the graceful close.
class MediaServerHttpClient {
public:
    explicit MediaServerHttpClient(MediaServerHttpClientOptions options = {});

    const std::shared_ptr<HttpStreamClient> &client() const { return m_client; }
    const QString &baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &url) { m_baseUrl = url; }
    qint64 connectTimeoutMs() const { return m_connectTimeoutMs; }
    qint64 receiveTimeoutMs() const { return m_receiveTimeoutMs; }
    const QMap<QString, QString> &defaultHeaders() const { return m_defaultHeaders; }
    bool isClosing() const { return m_closing; }

    // Marks the client closed, then closes the inner client, waiting at most
    // `drainTimeoutMs` for requests in flight.
    QCoro::Task<void> closeGracefully(qint64 drainTimeoutMs);

private:
    QString m_baseUrl;
    std::shared_ptr<HttpStreamClient> m_client;
    qint64 m_connectTimeoutMs;
    qint64 m_receiveTimeoutMs;
    QMap<QString, QString> m_defaultHeaders;
    bool m_closing = false;
};

} // namespace zorvan
