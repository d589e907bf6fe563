/*
 * Loads the extras and related hubs that hang below a detail page, and handles its ambient
 * colours, offline artwork paths and hand-offs to other pages. Each loader fetches through a
 * server client, swallows any exception into the debug log, and passes its result to a setter only
 * if the screen still exists and is mounted. Ambient colours need a resolver that may arrive after
 * the item, so the item waits in a pending slot until one is set.
 */
#include "app/screens/media_detail/media_detail_log.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/utils/logging/app_logger.h"

#include <QPointer>

#include <utility>

// The optional sections below the page: extras and related hubs. They load
// after the item, fail silently and always end with their loaded flag.

namespace zorvan {

namespace {

std::optional<QString> firstOf(const std::optional<QString> &first, const std::optional<QString> &second)
{
    return first ? first : second;
}

} // namespace

QCoro::Task<void> MediaDetailScreenState::loadExtras(std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    // The screen can be destroyed while the fetch is suspended. This pointer then reads null,
    // while the client and item stay usable because the coroutine holds them by value.
    QPointer<MediaDetailScreenState> self(this);
    // Only movies and shows have trailers and extras.
    if (!client || !(item.isMovie() || item.isShow())) {
        setStateIfMounted([&] { m_extrasLoaded = true; });
        co_return;
    }
    // Stays without a value when the fetch throws, so setExtras can tell a failed load from a
    // server that has no extras, which gives an empty list.
    std::optional<QList<MediaItem>> extras;
    try {
        const QList<MediaItem> loaded = co_await client->fetchExtras(item.id());
        // Each extra opens on the item's server.
        QList<MediaItem> placed;
        placed.reserve(loaded.size());
        for (const MediaItem &extra : loaded) {
            // The parent item's server id and name win. The extra's own values are used only where
            // the item has none.
            placed << extra.copyWith({.serverId = firstOf(item.serverId(), extra.serverId()),
                                      .serverName = firstOf(item.serverName(), extra.serverName())});
        }
        extras = std::move(placed);
    } catch (...) {
        appLogger(lcMediaDetail()).debug(QStringLiteral("Extras load failed"), errorText(std::current_exception()));
    }
    // The pointer test must come first, since isMounted() would otherwise be called on a destroyed
    // screen.
    if (!self || !isMounted())
        co_return;
    setExtras(std::move(extras));
}

QCoro::Task<void> MediaDetailScreenState::loadRelatedHubs(std::shared_ptr<MediaServerClient>, MediaItem item)
{
    QPointer<MediaDetailScreenState> self(this);
    // Stays empty when the fetch throws, so setRelatedHubs sees a failed load and an empty answer
    // as the same thing.
    QList<MediaHub> hubs;
    // The item's own server suggests what is related to it.
    const std::shared_ptr<MediaServerClient> client = item.serverId() ? clientForServer(item.serverId()) : nullptr;
    // An item without a server id gets no client above and ends here, marked as loaded with no
    // hubs. The client passed by the caller is not consulted.
    if (!client || !(item.isMovie() || item.isShow())) {
        setStateIfMounted([&] { m_relatedHubsLoaded = true; });
        co_return;
    }
    try {
        QList<MediaHub> loaded = co_await client->fetchRelatedHubs(item.id());
        hubs = std::move(loaded);
    } catch (...) {
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("Related hubs load failed"), errorText(std::current_exception()));
    }
    if (!self || !isMounted())
        co_return;
    setRelatedHubs(std::move(hubs));
}

QCoro::Task<void> MediaDetailScreenState::resolveAmbientColors(std::shared_ptr<MediaServerClient>, MediaItem item)
{
    // The TV layout never shows ambient colours.
    if (m_env->isTv())
        co_return;
    if (!m_ambientResolver) {
        // Only one item is kept: a later call before the resolver arrives replaces the earlier
        // one.
        m_pendingAmbientItem = std::move(item);
        co_return;
    }
    m_ambientResolver(item);
}

std::optional<QString> MediaDetailScreenState::offlineArtworkCandidatePath(const QString &path) const
{
    const std::optional<QString> serverId = metadata().serverId();
    DownloadProviderActions *downloads = m_env->downloads();
    // A path is looked up only when offline, with a known server and a non-empty path. In the
    // other cases the caller gets no value.
    if (!isOffline() || !serverId || path.isEmpty() || !downloads)
        return std::nullopt;
    return downloads->getArtworkLocalPath(*serverId, path);
}

void MediaDetailScreenState::navigateToActorMedia(const MediaRole &role)
{
    const MediaItem item = metadata();
    if (!role.id || role.id->isEmpty() || !item.serverId())
        return;
    ActorMediaRequest request{.actorName = role.tag,
                              .personId = *role.id,
                              .thumbPath = role.thumbPath,
                              .role = role.role,
                              .serverId = *item.serverId(),
                              .serverName = item.serverName().value_or(QString()),
                              .backend = item.backend()};
    startDetached(m_env->openActorMedia(std::move(request)), "Person page failed");
}

void MediaDetailScreenState::openItemDetails(const MediaItem &item)
{
    startDetached(m_env->openItemDetails(item), "Detail page failed");
}

void MediaDetailScreenState::setAmbientResolver(AmbientResolver resolver)
{
    m_ambientResolver = std::move(resolver);
    // The exchange empties the slot before the resolver runs, so a waiting item is delivered once
    // and setting another resolver later does not replay it.
    if (m_ambientResolver && m_pendingAmbientItem)
        m_ambientResolver(*std::exchange(m_pendingAmbientItem, std::nullopt));
}

} // namespace zorvan
