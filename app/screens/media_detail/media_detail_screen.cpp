/*
 * Coordinates the state of one detail page: five part objects hold the item, the episodes, the
 * action bar, the download action and the watchlist, and reach shared services through this
 * screen's environment. Mounting subscribes to watch-state and deletion events and then starts the
 * detached loads; unmounting takes this down in reverse. An incoming event is matched against ids
 * and keys gathered from the loaded item, seasons and episodes, then leads to a redraw, a reload
 * or a change to the episode list. The notice methods refresh the models and the action bar, so a
 * part that changes data has one place to report it.
 */
#include "app/screens/media_detail/media_detail_screen.h"

#include "app/media/events/deletion_notifier.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/events/media_event_aware.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/screens/media_detail/detail_page_layout.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/watch/watch_state_store.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/text/optional_text.h"

#include <QPointer>

namespace zorvan {

// The watch-state and deletion events of what the screen shows, from mount to
// unmount; deletions follow the items the watch state does.
class MediaDetailScreenState::Events final
    : public DeletionMirrorsWatchState<DeletionAware<WatchStateAware<ScreenState>>>
{
public:
    explicit Events(MediaDetailScreenState &screen) : m_screen(screen) {}
    // Unmounts here because the overrides below still answer at this point; once a base destructor
    // runs, virtual calls no longer reach them.
    ~Events() override { unmount(); }

protected:
    WatchStateNotifier &watchStateNotifier() override { return m_screen.m_env->watchStateNotifier(); }
    DeletionNotifier &deletionNotifier() override { return m_screen.m_env->deletionNotifier(); }
    std::optional<QSet<QString>> watchedIds() const override { return m_screen.watchedIds(); }
    std::optional<QSet<QString>> watchedGlobalKeys() const override { return m_screen.watchedGlobalKeys(); }
    std::optional<QString> watchStateServerId() const override { return m_screen.screenServerId(); }
    void onWatchStateChanged(const WatchStateEvent &event) override { m_screen.onWatchStateChanged(event); }
    void onDeletionEvent(const DeletionEvent &event) override { m_screen.onDeletionEvent(event); }

private:
    MediaDetailScreenState &m_screen;
};

MediaDetailScreenState::MediaDetailScreenState(MediaDetailScreen screen,
                                               std::shared_ptr<MediaDetailScreenEnvironment> environment,
                                               QObject *parent)
    : QObject(parent),
      m_screen(std::move(screen)),
      m_env(std::move(environment)),
      m_serverBound({.item = [this]() -> std::optional<MediaItem> { return metadata(); },
                     .clientLookup = [this] { return m_env->clientLookup(); },
                     .offline = [this] { return m_screen.isOffline; }}),
      m_item(new MediaDetailItem(*this)),
      m_episodes(new MediaDetailEpisodes(*this)),
      m_actionBar(new MediaDetailActionBar(*this)),
      m_downloadAction(new MediaDetailDownloadAction(*this)),
      m_watchlist(new MediaDetailWatchlist(*this)),
      m_events(std::make_unique<Events>(*this))
{
    for (QObject *part :
         std::initializer_list<QObject *>{m_item, m_episodes, m_actionBar, m_downloadAction, m_watchlist})
        part->setParent(this);
    // Waits for the constructor body, when all five parts and the event listener exist.
    m_actionBar->refresh();
}

// The parts are QObject children, so without the explicit deletes they would live until ~QObject,
// after m_env and the other members are gone. Deleting a child also takes it off its parent's
// list, so nothing is freed twice.
MediaDetailScreenState::~MediaDetailScreenState()
{
    unmount();
    // The parts go before the environment they reach.
    delete std::exchange(m_watchlist, nullptr);
    delete m_downloadAction;
    delete m_actionBar;
    delete m_episodes;
    delete m_item;
}

void MediaDetailScreenState::startDetached(QCoro::Task<void> task, const char *what) const
{
    runDetached(std::move(task), QString::fromLatin1(what), LogLevel::debug);
}

// ---- lifecycle ----

void MediaDetailScreenState::initState()
{
    // The watch-state and then the deletion events.
    m_events->mount();
    // Listening begins before the load, so a change that arrives while the load is suspended still
    // reaches the screen.
    m_downloadAction->follow();
    startDetached(m_item->loadFullMetadata(), "Detail load failed");
    m_watchlist->initWatchlistState();
}

void MediaDetailScreenState::dispose()
{
    m_watchlist->dispose();
    m_downloadAction->stopFollowing();
    // The deletion and then the watch-state subscription end.
    m_events->unmount();
}

void MediaDetailScreenState::didPopNext(const std::function<void(std::function<void()>)> &afterTwoFrames)
{
    // Set at once and cleared two frames later, so the back press that closed the child route
    // cannot close this page too. The callback may outlive the screen, hence the QPointer, and may
    // run after unmounting, hence the isMounted() test.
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

// ---- the parts' notices ----

void MediaDetailScreenState::itemChanged()
{
    m_item->notifyChanged();
    m_actionBar->refresh();
}

void MediaDetailScreenState::episodesChanged()
{
    // The models are rebuilt before the signal, so slots connected to changed() read the new rows.
    m_episodes->section()->refreshModels();
    Q_EMIT m_episodes->changed();
    m_actionBar->refresh();
}

void MediaDetailScreenState::downloadsChanged()
{
    Q_EMIT m_downloadAction->changed();
}

void MediaDetailScreenState::watchlistChanged()
{
    m_watchlist->notifyChanged();
    m_actionBar->refresh();
}

void MediaDetailScreenState::everythingChanged()
{
    // Does the work of itemChanged() and episodesChanged() together, but refreshes the action bar
    // just once, after both.
    m_episodes->section()->refreshModels();
    m_item->notifyChanged();
    Q_EMIT m_episodes->changed();
    m_actionBar->refresh();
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

std::shared_ptr<MediaServerClient> MediaDetailScreenState::clientForServer(const std::optional<QString> &serverId) const
{
    // Gives null without a lookup and for an unset or empty server id, so callers must check the
    // result.
    const ProviderExtensions *lookup = m_env->clientLookup();
    if (!lookup || !nonEmpty(serverId))
        return nullptr;
    return lookup->tryGetMediaClientForServer(serverId);
}

std::optional<QString> MediaDetailScreenState::screenServerId() const
{
    // An empty id becomes nullopt, so callers need only test for presence.
    const std::optional<QString> id = metadata().serverId();
    return nonEmpty(id) ? id : std::nullopt;
}

// ---- watch state and deletion ----

std::optional<QSet<QString>> MediaDetailScreenState::watchedIds() const
{
    // Built anew on each call from what is loaded now: a show with 2 seasons and 3 loaded episodes
    // gives 6 ids if they all differ, and just its own id before either list arrives.
    QSet<QString> ids{metadata().id()};
    for (const MediaItem &season : m_episodes->seasons())
        ids.insert(season.id());
    for (const MediaItem &episode : m_episodes->episodes())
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
        // An item's own server wins and the screen's fills in: on a page of server A, an episode
        // marked B is keyed under B, an unmarked one under A. serverId is set by now, so the empty
        // fallback below is never used.
        const std::optional<QString> itemServer = nonEmpty(item.serverId()) ? item.serverId() : serverId;
        keys.insert(buildGlobalKey(itemServer.value_or(QString()), item.id()));
    };
    for (const MediaItem &season : m_episodes->seasons())
        add(season);
    for (const MediaItem &episode : m_episodes->episodes())
        add(episode);
    return keys;
}

void MediaDetailScreenState::onWatchStateChanged(const WatchStateEvent &event)
{
    // Set ahead of the early returns, so closing the page reports a change even when nothing is
    // redrawn.
    m_hasChanges = true;
    if (event.changeType == WatchStateChangeType::removedFromContinueWatching)
        return;
    everythingChanged();
    // Plain progress ends with the redraw above; an unset isNowWatched counts as not watched. A
    // progress update that does mark the item watched goes on to the refresh.
    if (event.changeType == WatchStateChangeType::progressUpdate && !event.isNowWatched.value_or(false))
        return;
    // Offline, the server refresh is skipped: a show looks up its next episode locally, and other
    // items are done after the redraw.
    if (m_screen.isOffline) {
        if (metadata().isShow())
            startDetached(m_episodes->paging()->loadOfflineOnDeckEpisode(), "Offline on-deck lookup failed");
        return;
    }
    startDetached(m_item->refreshWatchState(), "Watch-state refresh failed");
}

void MediaDetailScreenState::onDeletionEvent(const DeletionEvent &event)
{
    // An offline page follows only download deletions and an online page only the others: removing
    // a download leaves the online list untouched.
    if (event.isDownloadOnly != m_screen.isOffline)
        return;
    m_episodes->handleDeletion(event);
}

} // namespace zorvan
