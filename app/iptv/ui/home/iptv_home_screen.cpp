/*
 * Feeds the home page from the engine and sends the page's actions out through an environment. The
 * start creates the now-playing tracker and launches a coroutine that waits for the service and
 * then subscribes to its live queries. Arriving values are kept in fields and passed to the three
 * list models, and both channel lists meet in rebuildChannels(). After dispose() the subscriptions
 * are gone, and the handlers and actions do nothing.
 */
#include "app/iptv/ui/home/iptv_home_screen.h"

#include "app/i18n/translations.h"
#include "app/iptv/store/engine/iptv_live_query.h"
#include "app/iptv/store/engine/iptv_refresh_streams.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/home/quick_iptv_home_environment.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/iptv/ui/now_playing.h"
#include "app/iptv/ui/widgets/iptv_copy.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

IptvHomeScreenState::IptvHomeScreenState(QObject *parent)
    : QObject(parent),
      m_continueWatching(new IptvHomeChannelModel(this)),
      m_guideRows(new IptvHomeChannelModel(this)),
      m_categoryTiles(new IptvCategoryTileModel(this))
{
    // The controller is looked up at each call, so the models follow one that is set later.
    const auto texts = [this]() -> const i18n::Translations & { return iptvTexts(m_controller); };
    m_continueWatching->setTexts(texts);
    m_guideRows->setTexts(texts);
}

IptvHomeScreenState::~IptvHomeScreenState()
{
    // The guard that run() awaits through ends before the teardown. dispose() returns at once if
    // it has already run.
    m_life.end();
    dispose();
}

QObject *IptvHomeScreenState::controllerObject() const
{
    return m_controller.data();
}

void IptvHomeScreenState::setControllerObject(QObject *controller)
{
    setController(qobject_cast<IptvController *>(controller));
}

void IptvHomeScreenState::setController(IptvController *controller)
{
    if (m_controller == controller)
        return;
    // Without this the former controller would go on triggering followPlaylist().
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &IptvController::playlistsChanged, this, &IptvHomeScreenState::followPlaylist);
    Q_EMIT controllerChanged();
    // The new controller may already hold the playlists, in which case no change signal would come
    // to announce them.
    followPlaylist();
}

void IptvHomeScreenState::setPlaylistId(const QString &id)
{
    if (m_playlistId == id)
        return;
    // Another playlist is another screen: the id is set once, before the start.
    if (m_started) {
        appLogger(lcIptvUi()).warning(QStringLiteral("The IPTV home keeps the playlist it started with"));
        return;
    }
    m_playlistId = id;
    followPlaylist();
}

void IptvHomeScreenState::setContext(QQuickItem *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT contextChanged();
}

bool IptvHomeScreenState::desktop() const
{
    return m_controller && m_controller->isDesktop();
}

void IptvHomeScreenState::followPlaylist()
{
    std::optional<Playlist> found;
    if (m_controller) {
        for (const Playlist &playlist : m_controller->playlists()) {
            if (playlist.id == m_playlistId) {
                found = playlist;
                break;
            }
        }
    }
    // A playlist that went away keeps its last look until the tab root
    // replaces this screen.
    if (!found || found == m_playlist)
        return;
    m_playlist = std::move(found);
    Q_EMIT playlistChanged();
    Q_EMIT progressChanged(); // the toast hides in the set-up view
}

QString IptvHomeScreenState::setupError() const
{
    // An empty error text counts as none, so the page shows the general message rather than a
    // blank.
    if (m_playlist && m_playlist->lastError && !m_playlist->lastError->isEmpty())
        return *m_playlist->lastError;
    return iptvTexts(m_controller).iptv()->noChannelsInCategory();
}

QString IptvHomeScreenState::progressText() const
{
    return m_progress ? IptvCopy::refreshProgress(iptvTexts(m_controller), *m_progress) : QString();
}

void IptvHomeScreenState::componentComplete()
{
    // QML calls this once the object's initial properties are set, so the playlist id and the
    // controller are in place before the start.
    start();
}

void IptvHomeScreenState::start()
{
    // Starts at most once, and not at all after dispose().
    if (m_started || m_disposed)
        return;
    m_started = true;
    // Created before the callbacks below, which use the tracker without a null check. It gets its
    // service only later, in run().
    m_nowPlaying = new NowPlaying(this);
    connect(m_nowPlaying, &NowPlaying::changed, this, [this] {
        m_continueWatching->programmesChanged();
        m_guideRows->programmesChanged();
    });
    const auto now = [this](const Channel &channel) { return m_nowPlaying->now(channel); };
    m_continueWatching->setNowOnChannel(now);
    m_guideRows->setNowOnChannel(now);
    runDetached(run(), QStringLiteral("The IPTV home could not reach the engine"));
}

QCoro::Task<void> IptvHomeScreenState::run()
{
    // The controller has to be set before the start: without one the run ends here, and m_started
    // prevents a second.
    if (!m_controller)
        co_return;
    IptvService *service = co_await m_life.guard(m_controller->service());
    // dispose() may have run during the wait, so the flag is read again before anything is
    // subscribed.
    if (m_disposed || !service)
        co_return;
    m_service = service;
    m_nowPlaying->setService(service);
    // Runs detached so that the lists appear without waiting for the refresh.
    runDetached(m_controller->refreshStale(), QStringLiteral("Stale IPTV playlists were not refreshed"));
    subscribe();
}

void IptvHomeScreenState::subscribe()
{
    std::unique_ptr<IptvLiveQuery<QList<Channel>>> recents = m_service->recents();
    // The lambda holds a plain pointer to the query, which is also the sender: the connection ends
    // when the query is deleted, so the pointer is not used after that. Nothing is read directly
    // here; the rows fill when the query signals with a value.
    connect(recents.get(), &IptvLiveQueryBase::valueChanged, this, [this, query = recents.get()] {
        if (query->current())
            takeRecents(*query->current());
    });
    std::unique_ptr<IptvLiveQuery<QList<Channel>>> favorites = m_service->favorites();
    connect(favorites.get(), &IptvLiveQueryBase::valueChanged, this, [this, query = favorites.get()] {
        if (query->current())
            takeFavorites(*query->current());
    });
    std::unique_ptr<IptvLiveQuery<QSet<ChannelKey>>> keys = m_service->favoriteKeys();
    connect(keys.get(), &IptvLiveQueryBase::valueChanged, this, [this, query = keys.get()] {
        if (query->current())
            takeFavoriteKeys(*query->current());
    });
    std::unique_ptr<IptvLiveQuery<QList<ChannelCategory>>> categories = m_service->categories(m_playlistId);
    connect(categories.get(), &IptvLiveQueryBase::valueChanged, this, [this, query = categories.get()] {
        // This handler has no take method, so it tests the disposed flag itself. Only an arrived
        // value is passed on, so the tiles do not fall back to not loaded from here.
        if (!m_disposed && query->current())
            m_categoryTiles->setCategories(iptvTexts(m_controller), query->current());
    });
    std::unique_ptr<IptvRefreshProgressStream> progress = m_service->refreshProgress(m_playlistId);
    connect(progress.get(), &IptvRefreshProgressStream::progressChanged, this,
            [this, stream = progress.get()] { takeProgress(stream->progress()); });
    m_subscriptions.push_back(std::move(recents));
    m_subscriptions.push_back(std::move(favorites));
    m_subscriptions.push_back(std::move(keys));
    m_subscriptions.push_back(std::move(categories));
    // Taken before the move on the next line, which leaves the unique_ptr null. The list owns the
    // stream; this pointer only borrows it.
    m_progressStream = progress.get();
    m_subscriptions.push_back(std::move(progress));
    Q_EMIT serviceChanged();
}

void IptvHomeScreenState::takeRecents(const QList<Channel> &recents)
{
    if (m_disposed)
        return;
    m_recents = recents;
    rebuildChannels();
}

void IptvHomeScreenState::takeFavorites(const QList<Channel> &favorites)
{
    if (m_disposed)
        return;
    m_favorites = favorites;
    rebuildChannels();
}

void IptvHomeScreenState::takeFavoriteKeys(const QSet<ChannelKey> &keys)
{
    if (m_disposed)
        return;
    m_favoriteKeys = keys;
    // Needs no rebuild: the keys affect only the mark on a row, not which channels are listed.
    m_guideRows->setFavoriteKeys(keys);
}

void IptvHomeScreenState::takeProgress(const std::optional<RefreshProgress> &progress)
{
    if (m_disposed || progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

QList<Channel> IptvHomeScreenState::guideChannels() const
{
    // The favourites replace the recents as a whole, the two are not mixed. A list shorter than
    // the limit is returned in full.
    return (m_favorites.isEmpty() ? m_recents : m_favorites).mid(0, guideChannelLimit);
}

GuideCategory IptvHomeScreenState::guideCategory() const
{
    // Must use the same test as guideChannels(), so that the guide opens on the list its rows were
    // taken from.
    return m_favorites.isEmpty() ? GuideCategory::recents() : GuideCategory::favorites();
}

// Runs when either list changes, since both can alter the guide rows: removing the last favourite
// switches them to the recents.
void IptvHomeScreenState::rebuildChannels()
{
    const QList<Channel> guide = guideChannels();
    m_continueWatching->setChannels(m_recents);
    // Both models are filled before the signal, so its handlers read the new rows.
    m_guideRows->setChannels(guide);
    Q_EMIT sectionsChanged();
    // The recents, then the guide channels: a channel may be in both.
    if (m_nowPlaying)
        m_nowPlaying->track(m_recents + guide);
}

IptvHomeEnvironment *IptvHomeScreenState::environment()
{
    // An environment given from outside wins; otherwise the default one is made on first use and
    // then kept.
    if (m_environment)
        return m_environment;
    if (!m_ownEnvironment)
        m_ownEnvironment = std::make_unique<QuickIptvHomeEnvironment>(*this);
    return m_ownEnvironment.get();
}

void IptvHomeScreenState::openSearch()
{
    if (m_service && !m_disposed)
        environment()->openSearch(*m_service);
}

void IptvHomeScreenState::openGuideAll()
{
    openGuide(guideCategory());
}

void IptvHomeScreenState::openCategory(int row)
{
    // The check is needed because categoryAt() answers with the favourites for a row that does not
    // exist.
    if (row >= 0 && row < m_categoryTiles->rowCount())
        openGuide(m_categoryTiles->categoryAt(row));
}

void IptvHomeScreenState::openGuide(const GuideCategory &category)
{
    if (m_playlist && !m_disposed)
        environment()->openGuide(*m_playlist, category);
}

void IptvHomeScreenState::playRecent(int row)
{
    if (row >= 0 && row < m_recents.size())
        play(m_recents.at(row), m_recents);
}

void IptvHomeScreenState::playGuideRow(int row)
{
    // Computed anew, yet it matches the rows on screen, because each change of the recents or
    // favourites also refills the model.
    const QList<Channel> guide = guideChannels();
    if (row >= 0 && row < guide.size())
        play(guide.at(row), guide);
}

void IptvHomeScreenState::play(const Channel &channel, const QList<Channel> &channels)
{
    if (m_service && !m_disposed)
        environment()->openPlayer(channel, *m_service, channels);
}

void IptvHomeScreenState::managePlaylists()
{
    // Unlike search and playback this needs no service, so it also works before the engine has
    // been reached.
    if (!m_disposed)
        environment()->openLiveTvSettings();
}

void IptvHomeScreenState::addPlaylist()
{
    if (!m_disposed)
        environment()->openAddPlaylist();
}

void IptvHomeScreenState::refreshNow()
{
    if (!m_service || m_disposed || m_playlistId.isEmpty())
        return;
    // Its states reach the page through the progress subscription; the
    // stream only has to run to its end.
    IptvRefreshStream *stream = m_service->refresh(m_playlistId).release();
    // release() gave up the ownership, so two things now end the stream: its own finish, or the
    // destruction of this screen if that comes first. deleteLater is used because the stream is
    // still emitting when it finishes.
    stream->setParent(this);
    connect(stream, &IptvRefreshStream::finished, stream, &QObject::deleteLater);
}

void IptvHomeScreenState::dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown, so that a signal raised by it is already ignored by the handlers.
    m_disposed = true;
    // Cleared before the loop deletes the stream it points to.
    m_progressStream = nullptr;
    for (std::unique_ptr<QObject> &subscription : m_subscriptions)
        subscription.reset();
    m_subscriptions.clear();
    // The tracker is a child of this object, so it is only stopped here and is deleted with the
    // screen.
    if (m_nowPlaying)
        m_nowPlaying->dispose();
}

} // namespace zorvan
