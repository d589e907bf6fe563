/*
 * Takes over the options, creating an inner client when none is given, and passes the graceful
 * close on to it.
 */
#include "app/utils/media_server_http_client.h"

namespace zorvan {

MediaServerHttpClient::MediaServerHttpClient(MediaServerHttpClientOptions options)
    : m_baseUrl(std::move(options.baseUrl)), m_client(std::move(options.client)),
      m_connectTimeoutMs(options.connectTimeoutMs), m_receiveTimeoutMs(options.receiveTimeoutMs),
      m_defaultHeaders(std::move(options.defaultHeaders))
{
    if (!m_client)
        m_client = std::make_shared<QtHttpStreamClient>(m_receiveTimeoutMs);
}

QCoro::Task<void> MediaServerHttpClient::closeGracefully(qint64 drainTimeoutMs)
{
    // Set before the wait, so isClosing() already answers true while requests drain.
    m_closing = true;
    // This copy keeps the inner client alive across the wait.
    const std::shared_ptr<HttpStreamClient> client = m_client;
    co_await client->closeGracefully(drainTimeoutMs);
}

} // namespace zorvan
