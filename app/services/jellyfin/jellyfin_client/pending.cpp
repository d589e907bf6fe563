// The operations of JellyfinClient that this client does not offer. Each fails
// with a MediaServerException naming the operation, so a caller sees a clear
// error instead of an empty answer.
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/exceptions/media_server_exceptions.h"

namespace zorvan {

namespace {

QCoro::Task<void> failUnsupported(const char *operation)
{
    throw MediaServerException(QStringLiteral("JellyfinClient.%1 is not supported yet").arg(QLatin1String(operation)));
    co_return;
}

// Awaits the failure above; the tail is never reached.
template <typename T>
QCoro::Task<T> unsupported(const char *operation)
{
    co_await failUnsupported(operation);
    std::terminate();
}

} // namespace

QCoro::Task<bool> JellyfinClient::deleteMediaItem(MediaItem)
{
    return unsupported<bool>("deleteMediaItem");
}

} // namespace zorvan
