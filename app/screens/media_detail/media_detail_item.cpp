/*
 * Holds the item the detail page shows, starting from the one the screen was opened with and
 * replacing it as data arrives. loadFullMetadata() sets the order: offline it reads stored data
 * and awaits the downloaded episodes, online it publishes the item and then starts the logo,
 * colours, episodes, extras and hubs as separate detached tasks. refreshWatchState() and
 * refreshItemInPlace() later swap in newer copies. Coroutines that await take a life token first
 * and check it together with isMounted() before touching members again, because the page can close
 * during a wait. Changes to what is shown end in the screen's itemChanged().
 */
#include "app/screens/media_detail/media_detail_item.h"

#include "app/media/items/server_id.h"
#include "app/screens/media_detail/media_detail_log.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/optional_text.h"

#include <QPointer>

#include <utility>

// The item of the detail screen: its full load, the refreshes after watch
// changes and edits, and the optional sections below the page (extras and
// related hubs), which load after the item, fail silently and always end
// with their loaded flag.

namespace zorvan {

namespace {

// Chooses by presence, not by content: a first value that is set but empty still wins, unlike with
// firstNonEmpty().
std::optional<QString> mediaDetailItemFirstOf(const std::optional<QString> &first, const std::optional<QString> &second)
{
    return first ? first : second;
}

} // namespace

MediaDetailItem::MediaDetailItem(MediaDetailScreenState &screen) : m_screen(screen) {}

void MediaDetailItem::update(const std::function<void()> &update)
{
    if (update)
        update();
    m_screen.itemChanged();
}

// Returns whether the change ran. It already reads m_screen, so a coroutine resumed after a wait
// has to check its life token before calling it.
bool MediaDetailItem::updateIfMounted(const std::function<void()> &update)
{
    if (!m_screen.isMounted())
        return false;
    this->update(update);
    return true;
}

MediaItem MediaDetailItem::metadata() const
{
    // Until a load has stored something, the item passed to the screen stands in, so callers
    // always get an item.
    return m_fullMetadata ? *m_fullMetadata : m_screen.screen().metadata;
}

// Fills the library id and title separately. An item with id 2 and no title, next to a source with
// id 5 and title Films, becomes id 2 with title Films.
MediaItem MediaDetailItem::withFallbackLibrary(const MediaItem &item, const MediaItem &source)
{
    const std::optional<QString> id = firstNonEmpty(item.libraryId(), source.libraryId());
    const std::optional<QString> title = firstNonEmpty(item.libraryTitle(), source.libraryTitle());
    if (id == item.libraryId() && title == item.libraryTitle())
        return item;
    return item.copyWith({.libraryId = id, .libraryTitle = title});
}

void MediaDetailItem::setOnDeckEpisode(std::optional<MediaItem> episode)
{
    update([&] { m_onDeckEpisode = std::move(episode); });
}

// ---- the full metadata load ----

MediaItem MediaDetailItem::publish(const MediaItem &item, const std::optional<MediaItem> &onDeck, bool onDeckSettled)
{
    // The server the screen was opened with wins over the one named in the loaded item.
    // normalizeRefreshedItem() uses the opposite order.
    const MediaItem &opened = m_screen.screen().metadata;
    const std::optional<QString> serverId = firstNonEmpty(opened.serverId(), item.serverId());
    const std::optional<QString> serverName = firstNonEmpty(opened.serverName(), item.serverName());
    const MediaItem published =
            withFallbackLibrary(item.copyWith({.serverId = serverId, .serverName = serverName}), opened);
    std::optional<MediaItem> deck;
    if (onDeck) {
        // The on-deck episode takes the server chosen for the item, and its missing library fields
        // from the published item, so both point to the same place.
        deck = withFallbackLibrary(onDeck->copyWith({.serverId = firstNonEmpty(serverId, onDeck->serverId()),
                                                     .serverName = firstNonEmpty(serverName, onDeck->serverName())}),
                                   published);
    }
    update([&] {
        m_fullMetadata = published;
        // The early publish passes false and leaves the current on-deck episode alone. The final
        // one passes true, so a missing episode then clears the old one.
        if (onDeckSettled)
            m_onDeckEpisode = deck;
        m_isLoadingMetadata = false;
    });
    return published;
}

QCoro::Task<void> MediaDetailItem::loadFullMetadata()
{
    const LifeGuard::Token self = m_life.token();
    MediaDetailScreenEnvironment &env = m_screen.environment();
    MediaDetailEpisodes &episodes = *m_screen.episodeList();
    // Logo and colours are dropped at once because they belong to the previous load. For extras
    // and hubs only the loaded flags are reset; their old lists stay until the new ones replace
    // them.
    update([this] {
        m_isLoadingMetadata = true;
        m_extrasLoaded = false;
        m_relatedHubsLoaded = false;
        m_tmdbLogoUrl.reset();
        m_ambientColors.reset();
    });

    if (m_screen.isOffline()) {
        std::optional<MediaItem> stored;
        const MediaItem opened = metadata();
        // Without a usable server id the lookup is skipped, stored stays null and the opened item
        // is shown instead.
        if (ServerId::tryParse(opened.serverId())) {
            stored = co_await env.lookupOfflineMetadata(*opened.serverId(), opened.id());
        }
        if (!self.alive() || !m_screen.isMounted())
            co_return;
        update([&] {
            m_fullMetadata = stored ? *stored : opened;
            m_isLoadingMetadata = false;
            // The offline path starts no load for extras or hubs, so both are marked loaded here;
            // otherwise their sections would stay unfinished.
            m_extrasLoaded = true;
            m_relatedHubsLoaded = true;
        });
        const MediaItem item = metadata();
        // No logo offline; the colours come from the downloaded artwork.
        m_screen.startDetached(resolveAmbientColors(nullptr, item), "Ambient colours failed");
        if (item.isShow()) {
            // These two steps run one after the other, with a new check between them since the
            // page may close during the first.
            co_await episodes.paging()->loadSeasonsFromDownloads();
            if (!self.alive() || !m_screen.isMounted())
                co_return;
            co_await episodes.paging()->loadOfflineOnDeckEpisode();
        } else if (item.isSeason()) {
            episodes.showSeasonDirectly(item);
            co_await episodes.paging()->loadEpisodesFromDownloads();
        }
        co_return;
    }

    const std::shared_ptr<MediaServerClient> client = m_screen.getServerBoundMediaClient();
    if (!client) {
        // With no client the known item becomes the full one and every flag is settled, episodes
        // included, so nothing on the page keeps waiting.
        update([this] {
            m_fullMetadata = metadata();
            m_isLoadingMetadata = false;
            m_extrasLoaded = true;
            m_relatedHubsLoaded = true;
        });
        episodes.settleWithoutClient();
        co_return;
    }

    const QString id = metadata().id();
    std::optional<MediaItem> item;
    bool failed = false;
    try {
        // The client may call this while the fetch is still running, which lets the page show the
        // item before the on-deck episode is known. It does its own life check because the
        // coroutine's checks do not cover a callback.
        std::function<void(const MediaItem &)> onItemReady = [this, self](const MediaItem &early) {
            if (self.alive() && m_screen.isMounted())
                publish(early, std::nullopt, false);
        };
        ItemWithOnDeck result = co_await client->fetchItemWithOnDeck(id, std::move(onItemReady));
        if (!self.alive() || !m_screen.isMounted())
            co_return;
        // A result without an item falls back to metadata(), which is the early copy if one was
        // published and else the opened item.
        item = publish(result.item ? *result.item : metadata(), result.onDeckEpisode, true);
    } catch (...) {
        // The exception can arrive after the page is gone, so the handler only logs and sets a
        // flag. Members are touched after the check that follows.
        failed = true;
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("Full metadata load failed"), errorText(std::current_exception()));
    }
    if (!self.alive() || !m_screen.isMounted())
        co_return;

    if (failed) {
        // Goes back to the opened item, dropping any early copy, and settles extras and hubs as
        // loaded without requesting them. Seasons or episodes are still tried below, as they are
        // requests of their own.
        update([this] {
            m_fullMetadata = m_screen.screen().metadata;
            m_isLoadingMetadata = false;
            m_extrasLoaded = true;
            m_relatedHubsLoaded = true;
        });
        const MediaItem shown = metadata();
        if (shown.isShow()) {
            m_screen.startDetached(episodes.paging()->loadSeasons(), "Seasons load failed");
        } else if (shown.isSeason()) {
            episodes.showSeasonDirectly(shown);
            m_screen.startDetached(episodes.paging()->fetchAllEpisodes(), "Episodes load failed");
        }
        co_return;
    }

    // From here each load is detached, so a slow or failing one does not hold up the others, and
    // this coroutine ends without waiting for them.
    m_screen.startDetached(resolveTmdbLogo(client, *item), "Logo lookup failed");
    m_screen.startDetached(resolveAmbientColors(client, *item), "Ambient colours failed");
    if (item->isShow()) {
        m_screen.startDetached(episodes.paging()->loadSeasons(), "Seasons load failed");
    } else if (item->isSeason()) {
        episodes.showSeasonDirectly(*item);
        m_screen.startDetached(episodes.paging()->fetchAllEpisodes(), "Episodes load failed");
    }
    m_screen.startDetached(loadExtras(client, *item), "Extras load failed");
    m_screen.startDetached(loadRelatedHubs(client, *item), "Related hubs load failed");
}

// A null list stands for a failed load. It replaces earlier extras and still sets the flag;
// primaryTrailer() treats null and empty alike.
void MediaDetailItem::setExtras(std::optional<QList<MediaItem>> extras)
{
    updateIfMounted([&] {
        m_extras = std::move(extras);
        m_extrasLoaded = true;
    });
}

void MediaDetailItem::setRelatedHubs(QList<MediaHub> hubs)
{
    updateIfMounted([&] {
        m_relatedHubs = std::move(hubs);
        m_relatedHubsLoaded = true;
    });
}

void MediaDetailItem::setAmbientColors(std::optional<QList<QColor>> colours)
{
    updateIfMounted([&] { m_ambientColors = std::move(colours); });
}

QCoro::Task<void> MediaDetailItem::resolveTmdbLogo(std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    if (m_screen.isOffline())
        co_return;
    const LifeGuard::Token self = m_life.token();
    const std::optional<QString> url = co_await m_screen.environment().resolveTmdbLogo(client, item);
    // The page may show a different item by the time the lookup returns, so the keys must still
    // match. Without a URL the current logo state is left as it is.
    if (!self.alive() || !m_screen.isMounted() || !url || metadata().globalKey() != item.globalKey())
        co_return;
    update([&] { m_tmdbLogoUrl = url; });
}

// ---- watch state ----

QCoro::Task<void> MediaDetailItem::refreshWatchState()
{
    const std::shared_ptr<MediaServerClient> client = m_screen.getServerBoundMediaClient();
    const std::optional<QString> serverId = m_screen.screenServerId();
    if (!client || !serverId)
        co_return;
    // Read before the wait, so the refreshed copies get the name known when the request started.
    const std::optional<QString> serverName = metadata().serverName();
    const LifeGuard::Token self = m_life.token();
    try {
        ItemWithOnDeck result = co_await client->fetchItemWithOnDeck(metadata().id());
        // A reply without an item changes nothing: the page keeps its current item and on-deck
        // episode.
        if (!self.alive() || !m_screen.isMounted() || !result.item)
            co_return;
        const MediaItem item = withFallbackLibrary(
                result.item->copyWith(
                        {.serverId = serverId, .serverName = firstNonEmpty(serverName, result.item->serverName())}),
                metadata());
        std::optional<MediaItem> deck;
        if (result.onDeckEpisode) {
            deck = withFallbackLibrary(
                    result.onDeckEpisode->copyWith(
                            {.serverId = serverId,
                             .serverName = firstNonEmpty(serverName, result.onDeckEpisode->serverName())}),
                    item);
        }
        // Both fields change in one update, so the page is notified once with a matching pair. A
        // null on-deck episode is stored too, which clears the previous one.
        update([&] {
            m_fullMetadata = item;
            m_onDeckEpisode = deck;
        });
    } catch (...) {
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("Watch-state refresh failed"), errorText(std::current_exception()));
    }
}

// ---- refresh in place ----

QCoro::Task<void> MediaDetailItem::refreshItemInPlace(MediaItem item)
{
    if (!nonEmpty(item.serverId()))
        co_return;
    // The client is looked up by the item's own server, which need not be the one the screen is
    // bound to.
    const std::shared_ptr<MediaServerClient> client = m_screen.clientForServer(item.serverId());
    if (!client)
        co_return;
    const LifeGuard::Token self = m_life.token();
    try {
        std::optional<MediaItem> fetched = co_await client->fetchItem(item.id());
        if (!self.alive() || !m_screen.isMounted() || !fetched)
            co_return;
        // The key comes from the requested item, because the fetched copy gets any missing server
        // fields only later, in normalizeRefreshedItem().
        patchItemEverywhere(item.globalKey(), *fetched);
    } catch (...) {
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("Item refresh failed for ") + item.globalKey(),
                       errorText(std::current_exception()));
    }
}

// Makes a fetched copy fit to replace an entry. Server fields come from the new copy, then the
// replaced entry, then the opened item: with none in the new copy, s1 in the entry and s2 in the
// opened item, the result is s1. Library fields fall back to the replaced entry only.
MediaItem MediaDetailItem::normalizeRefreshedItem(const MediaItem &updated, const MediaItem &previous) const
{
    const MediaItem &opened = m_screen.screen().metadata;
    const std::optional<QString> serverId =
            firstNonEmpty(firstNonEmpty(updated.serverId(), previous.serverId()), opened.serverId());
    const std::optional<QString> serverName =
            firstNonEmpty(firstNonEmpty(updated.serverName(), previous.serverName()), opened.serverName());
    return withFallbackLibrary(updated.copyWith({.serverId = serverId, .serverName = serverName}), previous);
}

void MediaDetailItem::patchItemInList(QList<MediaItem> &list, const QString &globalKey, const MediaItem &updated) const
{
    // The scan goes on after a match, so an item listed twice is patched in both places.
    for (MediaItem &item : list) {
        if (item.globalKey() == globalKey)
            item = normalizeRefreshedItem(updated, item);
    }
}

QList<MediaHub> MediaDetailItem::patchItemInHubs(const QList<MediaHub> &hubs, const QString &globalKey,
                                                 const MediaItem &updated) const
{
    QList<MediaHub> result = hubs;
    bool changed = false;
    for (MediaHub &hub : result) {
        bool matched = false;
        for (MediaItem &item : hub.items) {
            if (item.globalKey() == globalKey) {
                item = normalizeRefreshedItem(updated, item);
                matched = true;
            }
        }
        changed = changed || matched;
    }
    // With no match the input list is returned, so the working copy and the storage it detached
    // are discarded.
    return changed ? result : hubs;
}

// The fields here are set without update(), so the single itemChanged() at the end covers the
// item, on-deck episode, extras and hubs. The episode lists send their own notification from
// patchItem().
void MediaDetailItem::patchItemEverywhere(const QString &globalKey, const MediaItem &updated)
{
    if (metadata().globalKey() == globalKey)
        m_fullMetadata = normalizeRefreshedItem(updated, metadata());
    if (m_onDeckEpisode && m_onDeckEpisode->globalKey() == globalKey)
        m_onDeckEpisode = normalizeRefreshedItem(updated, *m_onDeckEpisode);
    if (m_extras)
        patchItemInList(*m_extras, globalKey, updated);
    m_relatedHubs = patchItemInHubs(m_relatedHubs, globalKey, updated);
    m_screen.episodeList()->patchItem(globalKey, updated);
    m_screen.itemChanged();
}

// ---- trailer ----

std::optional<MediaItem> MediaDetailItem::primaryTrailer() const
{
    if (!m_extras || m_extras->isEmpty())
        return std::nullopt;
    const MediaItem item = metadata();
    if (const PlexMediaItem *plex = item.asPlex(); plex && nonEmpty(plex->trailerKey)) {
        // The last part of the key is the id of the extra: /library/metadata/42 gives 42. If no
        // loaded extra has that id, the search by type below still runs.
        const QString id = plex->trailerKey->section(QLatin1Char('/'), -1);
        for (const MediaItem &extra : *m_extras) {
            if (extra.id() == id)
                return extra;
        }
    }
    // The first trailer in list order wins.
    for (const MediaItem &extra : *m_extras) {
        if (isTrailerExtra(extra))
            return extra;
    }
    return std::nullopt;
}

bool MediaDetailItem::isTrailerExtra(const MediaItem &item)
{
    // A Plex subtype settles the question alone, in any letter case. Only items without one go on
    // to the raw data.
    if (const PlexMediaItem *plex = item.asPlex(); plex && plex->subtype)
        return plex->subtype->toLower() == u"trailer";
    if (!item.raw())
        return false;
    const Json &raw = item.raw()->get();
    if (!raw.is_object())
        return false;
    // Either key is enough, and a value that is not a string is skipped rather than converted,
    // which would throw.
    for (const char *key : {"ExtraType", "Type"}) {
        const auto it = raw.find(key);
        if (it != raw.end() && it->is_string()
            && QString::fromStdString(it->get<std::string>()).toLower() == u"trailer")
            return true;
    }
    return false;
}

// ---- the optional sections ----

QCoro::Task<void> MediaDetailItem::loadExtras(std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    const LifeGuard::Token self = m_life.token();
    // Only movies and shows have trailers and extras.
    if (!client || !(item.isMovie() || item.isShow())) {
        updateIfMounted([&] { m_extrasLoaded = true; });
        co_return;
    }
    std::optional<QList<MediaItem>> extras;
    try {
        const QList<MediaItem> loaded = co_await self.guard(client->fetchExtras(item.id()));
        // Each extra opens on the item's server.
        QList<MediaItem> placed;
        placed.reserve(loaded.size());
        for (const MediaItem &extra : loaded) {
            placed << extra.copyWith({.serverId = mediaDetailItemFirstOf(item.serverId(), extra.serverId()),
                                      .serverName = mediaDetailItemFirstOf(item.serverName(), extra.serverName())});
        }
        // Assigned only after the whole list is built, so an exception on the way leaves extras
        // null instead of partly filled.
        extras = std::move(placed);
    } catch (...) {
        appLogger(lcMediaDetail()).debug(QStringLiteral("Extras load failed"), errorText(std::current_exception()));
    }
    if (!self.alive() || !m_screen.isMounted())
        co_return;
    setExtras(std::move(extras));
}

QCoro::Task<void> MediaDetailItem::loadRelatedHubs(std::shared_ptr<MediaServerClient>, MediaItem item)
{
    const LifeGuard::Token self = m_life.token();
    QList<MediaHub> hubs;
    // The item's own server suggests what is related to it.
    const std::shared_ptr<MediaServerClient> client =
            item.serverId() ? m_screen.clientForServer(item.serverId()) : nullptr;
    if (!client || !(item.isMovie() || item.isShow())) {
        updateIfMounted([&] { m_relatedHubsLoaded = true; });
        co_return;
    }
    try {
        // If this throws, hubs stays empty, and the call below then replaces earlier hubs with an
        // empty list and marks them loaded.
        hubs = co_await client->fetchRelatedHubs(item.id());
    } catch (...) {
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("Related hubs load failed"), errorText(std::current_exception()));
    }
    if (!self.alive() || !m_screen.isMounted())
        co_return;
    setRelatedHubs(std::move(hubs));
}

QCoro::Task<void> MediaDetailItem::resolveAmbientColors(std::shared_ptr<MediaServerClient>, MediaItem item)
{
    // The TV layout never shows ambient colours.
    if (m_screen.environment().isTv())
        co_return;
    if (!m_ambientResolver) {
        // No resolver is set yet, so the item waits for setAmbientResolver(). There is one slot,
        // and a later item overwrites an earlier one.
        m_pendingAmbientItem = std::move(item);
        co_return;
    }
    m_ambientResolver(item);
}

void MediaDetailItem::setAmbientResolver(AmbientResolver resolver)
{
    m_ambientResolver = std::move(resolver);
    // The slot is emptied before the resolver runs, so a waiting item is handed over once. Setting
    // an empty resolver leaves it waiting.
    if (m_ambientResolver && m_pendingAmbientItem)
        m_ambientResolver(*std::exchange(m_pendingAmbientItem, std::nullopt));
}

std::optional<QString> MediaDetailItem::offlineArtworkCandidatePath(const QString &path) const
{
    const std::optional<QString> serverId = metadata().serverId();
    DownloadProviderActions *downloads = m_screen.environment().downloads();
    // Null means there is no local candidate: the page is online, the item has no server, the path
    // is empty or there are no downloads to ask.
    if (!m_screen.isOffline() || !serverId || path.isEmpty() || !downloads)
        return std::nullopt;
    return downloads->getArtworkLocalPath(*serverId, path);
}

void MediaDetailItem::navigateToActorMedia(const MediaRole &role)
{
    const MediaItem item = metadata();
    // The request needs both a person id and a server, so a role without them opens nothing.
    if (!role.id || role.id->isEmpty() || !item.serverId())
        return;
    ActorMediaRequest request{.actorName = role.tag,
                              .personId = *role.id,
                              .thumbPath = role.thumbPath,
                              .role = role.role,
                              .serverId = *item.serverId(),
                              .serverName = item.serverName().value_or(QString()),
                              .backend = item.backend()};
    m_screen.startDetached(m_screen.environment().openActorMedia(std::move(request)), "Person page failed");
}

void MediaDetailItem::openItemDetails(const MediaItem &item)
{
    m_screen.startDetached(m_screen.environment().openItemDetails(item), "Detail page failed");
}

// ---- QML reads ----

void MediaDetailItem::notifyChanged()
{
    // The section signals go out first, so a listener to changed() runs after them.
    m_sections.notify();
    Q_EMIT changed();
}

QString MediaDetailItem::kindName() const
{
    return enumName(metadata().kind());
}

} // namespace zorvan
