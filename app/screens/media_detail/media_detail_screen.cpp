#include "app/screens/media_detail/media_detail_screen.h"

#include "app/media/events/deletion_notifier.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/media/items/server_id.h"
#include "app/screens/media_detail/detail_page_layout.h"
#include "app/screens/media_detail/media_detail_log.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/watch/watch_state_store.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/optional_text.h"

#include <QPointer>

namespace zorvan {

MediaDetailScreenState::MediaDetailScreenState(MediaDetailScreen screen,
                                               std::shared_ptr<MediaDetailScreenEnvironment> environment,
                                               QObject *parent)
    : QObject(parent),
      m_screen(std::move(screen)),
      m_env(std::move(environment)),
      m_episodeModel(new KeyedListModel(
              QStringLiteral("key"), {QStringLiteral("title"), QStringLiteral("number"), QStringLiteral("focusLabel")},
              this))
{}

void MediaDetailScreenState::markNeedsBuild()
{
    m_episodeModel->setItems(episodeRows());
    Q_EMIT changed();
}

QObject *MediaDetailScreenState::episodeModel() const
{
    return m_episodeModel;
}

MediaDetailScreenState::~MediaDetailScreenState()
{
    unmount();
}

void MediaDetailScreenState::startDetached(QCoro::Task<void> task, const char *what)
{
    runDetached(std::move(task), QString::fromLatin1(what), LogLevel::debug);
}

// ---- lifecycle ----

void MediaDetailScreenState::initState()
{
    // The mixins subscribe to the watch-state and then the deletion events.
    ServerBoundMediaMixin::initState();
    if (DownloadProviderActions *downloads = m_env->downloads()) {
        QPointer<MediaDetailScreenState> self(this);
        m_downloadSubscription = downloads->downloadChanges().listen([self](const QString &) {
            if (self && self->isMounted())
                Q_EMIT self->downloadChanged();
        });
    }
    startDetached(loadFullMetadata(), "Detail load failed");
}

void MediaDetailScreenState::dispose()
{
    m_downloadSubscription.cancel();
    // The mixins cancel the deletion and then the watch-state subscription.
    ServerBoundMediaMixin::dispose();
}

void MediaDetailScreenState::didPopNext(const std::function<void(std::function<void()>)> &afterTwoFrames)
{
    m_suppressBackAfterChildPop = true;
    QPointer<MediaDetailScreenState> self(this);
    afterTwoFrames([self] {
        if (self && self->isMounted())
            self->m_suppressBackAfterChildPop = false;
    });
}

bool MediaDetailScreenState::consumeBackAfterChildPop(const AppKeyEvent &event)
{
    return detail_page::consumeBackAfterChildPop(m_suppressBackAfterChildPop, event);
}

void MediaDetailScreenState::goBack()
{
    if (m_suppressBackAfterChildPop)
        return;
    m_env->closeScreen(m_hasChanges);
}

// ---- items and clients ----

MediaItem MediaDetailScreenState::fresh(const MediaItem &item) const
{
    return WatchStateResolution::readFreshWatchState(m_env->watchStateStore(), item);
}

QList<MediaItem> MediaDetailScreenState::freshAll(const QList<MediaItem> &items) const
{
    return WatchStateResolution::readFreshWatchStateAll(m_env->watchStateStore(), items);
}

const ProviderExtensions *MediaDetailScreenState::itemClientLookup() const
{
    return m_env->clientLookup();
}

std::shared_ptr<MediaServerClient> MediaDetailScreenState::clientForServer(const std::optional<QString> &serverId) const
{
    const ProviderExtensions *lookup = m_env->clientLookup();
    if (!lookup || !nonEmpty(serverId))
        return nullptr;
    return lookup->tryGetMediaClientForServer(serverId);
}

std::optional<QString> MediaDetailScreenState::screenServerId() const
{
    const std::optional<QString> id = metadata().serverId();
    return nonEmpty(id) ? id : std::nullopt;
}

MediaItem MediaDetailScreenState::withFallbackLibrary(const MediaItem &item, const MediaItem &source)
{
    const std::optional<QString> id = firstNonEmpty(item.libraryId(), source.libraryId());
    const std::optional<QString> title = firstNonEmpty(item.libraryTitle(), source.libraryTitle());
    if (id == item.libraryId() && title == item.libraryTitle())
        return item;
    return item.copyWith({.libraryId = id, .libraryTitle = title});
}

// ---- the full metadata load ----

MediaItem MediaDetailScreenState::publish(const MediaItem &item, const std::optional<MediaItem> &onDeck,
                                          bool onDeckSettled)
{
    const MediaItem &opened = m_screen.metadata;
    const std::optional<QString> serverId = firstNonEmpty(opened.serverId(), item.serverId());
    const std::optional<QString> serverName = firstNonEmpty(opened.serverName(), item.serverName());
    const MediaItem published =
            withFallbackLibrary(item.copyWith({.serverId = serverId, .serverName = serverName}), opened);
    std::optional<MediaItem> deck;
    if (onDeck) {
        deck = withFallbackLibrary(onDeck->copyWith({.serverId = firstNonEmpty(serverId, onDeck->serverId()),
                                                     .serverName = firstNonEmpty(serverName, onDeck->serverName())}),
                                   published);
    }
    setState([&] {
        m_fullMetadata = published;
        if (onDeckSettled)
            m_onDeckEpisode = deck;
        m_isLoadingMetadata = false;
    });
    return published;
}

QCoro::Task<void> MediaDetailScreenState::loadFullMetadata()
{
    QPointer<MediaDetailScreenState> self(this);
    setState([this] {
        m_isLoadingMetadata = true;
        m_extrasLoaded = false;
        m_relatedHubsLoaded = false;
        m_tmdbLogoUrl.reset();
        m_ambientColors.reset();
    });

    if (m_screen.isOffline) {
        std::optional<MediaItem> stored;
        const MediaItem opened = metadata();
        if (ServerId::tryParse(opened.serverId())) {
            std::optional<MediaItem> found = co_await m_env->lookupOfflineMetadata(*opened.serverId(), opened.id());
            stored = std::move(found);
        }
        if (!self || !isMounted())
            co_return;
        setState([&] {
            m_fullMetadata = stored ? *stored : opened;
            m_isLoadingMetadata = false;
            m_extrasLoaded = true;
            m_relatedHubsLoaded = true;
        });
        const MediaItem item = metadata();
        // No logo offline; the colours come from the downloaded artwork.
        startDetached(resolveAmbientColors(nullptr, item), "Ambient colours failed");
        if (item.isShow()) {
            co_await loadSeasonsFromDownloads();
            if (!self || !isMounted())
                co_return;
            co_await loadOfflineOnDeckEpisode();
        } else if (item.isSeason()) {
            setState([&] {
                m_seasons = {item};
                m_showEpisodesDirectly = true;
            });
            co_await loadEpisodesFromDownloads();
        }
        co_return;
    }

    const std::shared_ptr<MediaServerClient> client = getServerBoundMediaClient();
    if (!client) {
        setState([this] {
            m_fullMetadata = metadata();
            m_isLoadingMetadata = false;
            m_seasonsSettled = true;
            m_episodesSettled = true;
            m_extrasLoaded = true;
            m_relatedHubsLoaded = true;
        });
        co_return;
    }

    const QString id = metadata().id();
    std::optional<MediaItem> item;
    bool failed = false;
    try {
        std::function<void(const MediaItem &)> onItemReady = [self](const MediaItem &early) {
            if (self && self->isMounted())
                self->publish(early, std::nullopt, false);
        };
        ItemWithOnDeck result = co_await client->fetchItemWithOnDeck(id, std::move(onItemReady));
        if (!self || !isMounted())
            co_return;
        item = publish(result.item ? *result.item : metadata(), result.onDeckEpisode, true);
    } catch (...) {
        failed = true;
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("Full metadata load failed"), errorText(std::current_exception()));
    }
    if (!self || !isMounted())
        co_return;

    if (failed) {
        setState([this] {
            m_fullMetadata = m_screen.metadata;
            m_isLoadingMetadata = false;
            m_extrasLoaded = true;
            m_relatedHubsLoaded = true;
        });
        const MediaItem shown = metadata();
        if (shown.isShow()) {
            startDetached(loadSeasons(), "Seasons load failed");
        } else if (shown.isSeason()) {
            setState([&] {
                m_seasons = {shown};
                m_showEpisodesDirectly = true;
            });
            startDetached(fetchAllEpisodes(), "Episodes load failed");
        }
        co_return;
    }

    startDetached(resolveTmdbLogo(client, *item), "Logo lookup failed");
    startDetached(resolveAmbientColors(client, *item), "Ambient colours failed");
    if (item->isShow()) {
        startDetached(loadSeasons(), "Seasons load failed");
    } else if (item->isSeason()) {
        setState([&] {
            m_seasons = {*item};
            m_showEpisodesDirectly = true;
        });
        startDetached(fetchAllEpisodes(), "Episodes load failed");
    }
    startDetached(loadExtras(client, *item), "Extras load failed");
    startDetached(loadRelatedHubs(client, *item), "Related hubs load failed");
}

void MediaDetailScreenState::setExtras(std::optional<QList<MediaItem>> extras)
{
    setStateIfMounted([&] {
        m_extras = std::move(extras);
        m_extrasLoaded = true;
    });
}

void MediaDetailScreenState::setRelatedHubs(QList<MediaHub> hubs)
{
    setStateIfMounted([&] {
        m_relatedHubs = std::move(hubs);
        m_relatedHubsLoaded = true;
    });
}

void MediaDetailScreenState::setAmbientColors(std::optional<QList<QColor>> colours)
{
    setStateIfMounted([&] { m_ambientColors = std::move(colours); });
}

QCoro::Task<void> MediaDetailScreenState::resolveTmdbLogo(std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    if (m_screen.isOffline)
        co_return;
    QPointer<MediaDetailScreenState> self(this);
    const std::optional<QString> url = co_await m_env->resolveTmdbLogo(client, item);
    if (!self || !isMounted() || !url || metadata().globalKey() != item.globalKey())
        co_return;
    setState([&] { m_tmdbLogoUrl = url; });
}

// ---- watch state and deletion ----

WatchStateNotifier &MediaDetailScreenState::watchStateNotifier()
{
    return m_env->watchStateNotifier();
}

DeletionNotifier &MediaDetailScreenState::deletionNotifier()
{
    return m_env->deletionNotifier();
}

std::optional<QSet<QString>> MediaDetailScreenState::watchedIds() const
{
    QSet<QString> ids{metadata().id()};
    for (const MediaItem &season : m_seasons)
        ids.insert(season.id());
    for (const MediaItem &episode : m_episodes)
        ids.insert(episode.id());
    return ids;
}

std::optional<QSet<QString>> MediaDetailScreenState::watchedGlobalKeys() const
{
    const std::optional<QString> serverId = screenServerId();
    if (!serverId)
        return std::nullopt;
    QSet<QString> keys{buildGlobalKey(*serverId, metadata().id())};
    const auto add = [&](const MediaItem &item) {
        keys.insert(buildGlobalKey(firstNonEmpty(item.serverId(), serverId).value_or(QString()), item.id()));
    };
    for (const MediaItem &season : m_seasons)
        add(season);
    for (const MediaItem &episode : m_episodes)
        add(episode);
    return keys;
}

std::optional<QString> MediaDetailScreenState::watchStateServerId() const
{
    return screenServerId();
}

void MediaDetailScreenState::onWatchStateChanged(const WatchStateEvent &event)
{
    m_hasChanges = true;
    if (event.changeType == WatchStateChangeType::removedFromContinueWatching)
        return;
    setState();
    if (event.changeType == WatchStateChangeType::progressUpdate && !event.isNowWatched.value_or(false))
        return;
    if (m_screen.isOffline) {
        if (metadata().isShow())
            startDetached(loadOfflineOnDeckEpisode(), "Offline on-deck lookup failed");
        return;
    }
    startDetached(refreshWatchState(), "Watch-state refresh failed");
}

QCoro::Task<void> MediaDetailScreenState::refreshWatchState()
{
    const std::shared_ptr<MediaServerClient> client = getServerBoundMediaClient();
    const std::optional<QString> serverId = screenServerId();
    if (!client || !serverId)
        co_return;
    const std::optional<QString> serverName = metadata().serverName();
    QPointer<MediaDetailScreenState> self(this);
    try {
        ItemWithOnDeck result = co_await client->fetchItemWithOnDeck(metadata().id());
        if (!self || !isMounted() || !result.item)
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
        setState([&] {
            m_fullMetadata = item;
            m_onDeckEpisode = deck;
        });
    } catch (...) {
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("Watch-state refresh failed"), errorText(std::current_exception()));
    }
}

void MediaDetailScreenState::onDeletionEvent(const DeletionEvent &event)
{
    if (event.isDownloadOnly != m_screen.isOffline)
        return;
    bool removedEpisode = false;
    for (qsizetype i = 0; i < m_episodes.size(); ++i) {
        if (m_episodes.at(i).id() != event.itemId)
            continue;
        setState([&] {
            if (isFlattenEpisodeList()) {
                m_allEpisodesState = m_allEpisodesState.removeWhere(
                        [&](const MediaItem &item) { return item.id() == event.itemId; });
                m_episodes = m_allEpisodesState.items;
            } else {
                m_episodes.removeAt(i);
            }
        });
        removedEpisode = true;
        break;
    }
    m_seasonEpisodePager.removeEpisode(event.itemId);

    if (removedEpisode && m_showEpisodesDirectly) {
        if (m_episodes.isEmpty() && (metadata().isSeason() || metadata().isShow()))
            m_env->closeScreen(std::nullopt);
        return;
    }
    for (qsizetype i = 0; i < m_seasons.size(); ++i) {
        if (m_seasons.at(i).id() != event.itemId)
            continue;
        setState([&] { m_seasons.removeAt(i); });
        if (m_seasons.isEmpty())
            m_env->closeScreen(std::nullopt);
        else
            startDetached(refreshWatchState(), "Watch-state refresh failed");
        return;
    }
    for (const QString &parent : event.parents) {
        for (qsizetype i = 0; i < m_seasons.size(); ++i) {
            if (m_seasons.at(i).id() != parent)
                continue;
            const MediaItem season = m_seasons.at(i);
            const int remaining = season.leafCount().value_or(1) - 1;
            if (remaining <= 0) {
                setState([&] { m_seasons.removeAt(i); });
                if (m_seasons.isEmpty()) {
                    m_env->closeScreen(std::nullopt);
                    return;
                }
            } else {
                setState([&] { m_seasons[i] = season.copyWith({.leafCount = remaining}); });
            }
            startDetached(refreshWatchState(), "Watch-state refresh failed");
            return;
        }
    }
}

// ---- refresh in place ----

QCoro::Task<void> MediaDetailScreenState::refreshItemInPlace(MediaItem item)
{
    if (!nonEmpty(item.serverId()))
        co_return;
    const std::shared_ptr<MediaServerClient> client = clientForServer(item.serverId());
    if (!client)
        co_return;
    QPointer<MediaDetailScreenState> self(this);
    try {
        std::optional<MediaItem> fetched = co_await client->fetchItem(item.id());
        if (!self || !isMounted() || !fetched)
            co_return;
        setState([&] { patchItemEverywhere(item.globalKey(), *fetched); });
    } catch (...) {
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("Item refresh failed for ") + item.globalKey(),
                       errorText(std::current_exception()));
    }
}

MediaItem MediaDetailScreenState::normalizeRefreshedItem(const MediaItem &updated, const MediaItem &previous) const
{
    const std::optional<QString> serverId =
            firstNonEmpty(firstNonEmpty(updated.serverId(), previous.serverId()), m_screen.metadata.serverId());
    const std::optional<QString> serverName =
            firstNonEmpty(firstNonEmpty(updated.serverName(), previous.serverName()), m_screen.metadata.serverName());
    return withFallbackLibrary(updated.copyWith({.serverId = serverId, .serverName = serverName}), previous);
}

void MediaDetailScreenState::patchItemInList(QList<MediaItem> &list, const QString &globalKey,
                                             const MediaItem &updated) const
{
    for (MediaItem &item : list) {
        if (item.globalKey() == globalKey)
            item = normalizeRefreshedItem(updated, item);
    }
}

QList<MediaHub> MediaDetailScreenState::patchItemInHubs(const QList<MediaHub> &hubs, const QString &globalKey,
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
    return changed ? result : hubs;
}

void MediaDetailScreenState::patchItemEverywhere(const QString &globalKey, const MediaItem &updated)
{
    if (metadata().globalKey() == globalKey)
        m_fullMetadata = normalizeRefreshedItem(updated, metadata());
    if (m_onDeckEpisode && m_onDeckEpisode->globalKey() == globalKey)
        m_onDeckEpisode = normalizeRefreshedItem(updated, *m_onDeckEpisode);
    patchItemInList(m_seasons, globalKey, updated);
    patchItemInList(m_episodes, globalKey, updated);
    syncFlattenEpisodeState();
    m_seasonEpisodePager.patchEpisode(updated.id(), [&](const MediaItem &item) {
        return item.globalKey() == globalKey ? normalizeRefreshedItem(updated, item) : item;
    });
    if (m_extras)
        patchItemInList(*m_extras, globalKey, updated);
    m_relatedHubs = patchItemInHubs(m_relatedHubs, globalKey, updated);
}

// ---- trailer ----

std::optional<MediaItem> MediaDetailScreenState::primaryTrailer() const
{
    if (!m_extras || m_extras->isEmpty())
        return std::nullopt;
    const MediaItem item = metadata();
    if (const PlexMediaItem *plex = item.asPlex(); plex && nonEmpty(plex->trailerKey)) {
        const QString id = plex->trailerKey->section(QLatin1Char('/'), -1);
        for (const MediaItem &extra : *m_extras) {
            if (extra.id() == id)
                return extra;
        }
    }
    for (const MediaItem &extra : *m_extras) {
        if (isTrailerExtra(extra))
            return extra;
    }
    return std::nullopt;
}

bool MediaDetailScreenState::isTrailerExtra(const MediaItem &item)
{
    if (const PlexMediaItem *plex = item.asPlex(); plex && plex->subtype)
        return plex->subtype->toLower() == u"trailer";
    if (!item.raw())
        return false;
    const Json &raw = item.raw()->get();
    if (!raw.is_object())
        return false;
    for (const char *key : {"ExtraType", "Type"}) {
        const auto it = raw.find(key);
        if (it != raw.end() && it->is_string()
            && QString::fromStdString(it->get<std::string>()).toLower() == u"trailer")
            return true;
    }
    return false;
}

// ---- QML reads ----

QString MediaDetailScreenState::kindName() const
{
    return enumName(metadata().kind());
}

} // namespace zorvan
