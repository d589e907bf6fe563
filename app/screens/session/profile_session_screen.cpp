/*
 * Keeps one set of providers per active profile and swaps the whole set when the profile id
 * changes. ProfileProviders fills a fixed array of slots lazily and disposes them as a group;
 * ProfileSessionState holds the current set, and its constructor and activeProfileChanged both go
 * through onSessionProfileChanged, for the shelf and caches, and then rebuild. The navigator
 * arrives separately through attachNavigator and owns the observers made for it, so the session
 * sees them through guarded pointers that turn null by themselves.
 */
#include "app/screens/session/profile_session_screen.h"

#include "app/music/services/music_playback_service.h"
#include "app/music/widgets/mini_player_inset_controller.h"
#include "app/navigation/profile_navigation.h"
#include "app/services/platform/system_shelf_service.h"
#include "app/services/startup/shell_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

ProfileProviders::ProfileProviders(std::optional<QString> profileId, ProfileProviderFactory factory)
    : m_profileId(std::move(profileId)), m_factory(std::move(factory))
{}

ProfileProviders::~ProfileProviders()
{
    dispose();
}

// The slot is filled on first read and the same object is returned from then on. With no factory,
// or one that returns null, an EmptyProfileProvider fills the slot, so a caller gets a valid
// reference for every id.
DisposableChangeNotifier &ProfileProviders::provider(ProfileProviderId id)
{
    if (m_disposed)
        throw StateError(QStringLiteral("The profile session's providers were disposed"));
    std::unique_ptr<DisposableChangeNotifier> &slot = m_providers.at(std::size_t(id));
    if (!slot) {
        slot = m_factory ? m_factory(id, m_profileId) : nullptr;
        if (!slot)
            slot = std::make_unique<EmptyProfileProvider>(id, m_profileId);
    }
    return *slot;
}

bool ProfileProviders::isCreated(ProfileProviderId id) const
{
    return bool(m_providers.at(std::size_t(id)));
}

void ProfileProviders::dispose()
{
    if (m_disposed)
        return;
    // Set before the loop, so a provider that reads provider() while being disposed gets the
    // StateError instead of a new object. Order follows the enum, not creation: musicPlayback (11)
    // goes before libraries (7) even if it was read first. The slots stay filled, so isCreated
    // still answers true afterwards.
    m_disposed = true;
    // Later providers may use earlier ones: they go first.
    for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it) {
        if (*it)
            (*it)->dispose();
    }
}

ProfileSessionState::ProfileSessionState(ProfileSessionDependencies dependencies, bool isOfflineMode,
                                         bool skipInitialProfileSelection, QObject *parent)
    : QObject(parent),
      m_deps(std::move(dependencies)),
      m_isOfflineMode(isOfflineMode),
      m_skipInitialProfileSelection(skipInitialProfileSelection)
{
    const std::optional<QString> id = m_deps.activeId ? m_deps.activeId() : std::nullopt;
    // This first call only starts the shelf session. rebuild then makes m_providers non-null,
    // which sessionKey and musicPlayback rely on without a check.
    onSessionProfileChanged(id);
    rebuild(id);
}

ProfileSessionState::~ProfileSessionState()
{
    if (m_providers)
        m_providers->dispose();
}

void ProfileSessionState::attachNavigator(Navigator *navigator, SnackBarMessengerState *messenger)
{
    if (navigator) {
        // The observer lives as long as the navigator it follows.
        m_routeObserver = new ProfileRouteObserver(navigator);
        navigator->addObserver(m_routeObserver);
        m_miniPlayerInset = new MiniPlayerInsetController(navigator);
        m_musicRouteObserver = new MusicUiRouteObserver(navigator);
        navigator->addObserver(m_musicRouteObserver);
        // Sent once all three objects exist, because the three QML properties share this signal.
        Q_EMIT routeObserverChanged();
    }
    if (m_deps.registry)
        m_deps.registry->attach(navigator, messenger);
}

MiniPlayerInsetController *ProfileSessionState::miniPlayerInset() const
{
    return m_miniPlayerInset;
}

MusicUiRouteObserver *ProfileSessionState::musicRouteObserver() const
{
    return m_musicRouteObserver;
}

MusicPlaybackService *ProfileSessionState::musicPlayback()
{
    // Reading this creates the provider if it is not there yet. The cast gives null when the slot
    // holds an EmptyProfileProvider.
    return dynamic_cast<MusicPlaybackService *>(&m_providers->provider(ProfileProviderId::musicPlayback));
}

void ProfileSessionState::openNowPlaying(QQuickItem *from)
{
    if (m_deps.openNowPlaying && from)
        m_deps.openNowPlaying(from);
}

void ProfileSessionState::openTrackMenu(QQuickItem *from, const QVariant &globalPoint)
{
    MusicPlaybackService *service = musicPlayback();
    if (!m_deps.openTrackMenu || !from || !service || !service->currentTrack())
        return;
    std::optional<QPointF> at;
    if (globalPoint.canConvert<QPointF>() && !globalPoint.isNull())
        at = globalPoint.toPointF();
    m_deps.openTrackMenu(from, *service->currentTrack(), at);
}

void ProfileSessionState::detachNavigator(Navigator *navigator, SnackBarMessengerState *messenger)
{
    // The observers need no work here: they are children of the navigator and go with it.
    if (m_deps.registry) {
        m_deps.registry->detachNavigator(navigator);
        m_deps.registry->detachMainScaffoldMessenger(messenger);
    }
}

QString ProfileSessionState::sessionKey() const
{
    const std::optional<QString> &id = m_providers->profileId();
    return QStringLiteral("profile-session:") + (id ? *id : QStringLiteral("null"));
}

void ProfileSessionState::activeProfileChanged()
{
    const std::optional<QString> id = m_deps.activeId ? m_deps.activeId() : std::nullopt;
    if (id == m_providers->profileId())
        return;
    // The new providers must be in place before sessionChanged, since its listeners read
    // sessionKey and musicPlayback again.
    onSessionProfileChanged(id);
    rebuild(id);
    Q_EMIT sessionChanged();
}

void ProfileSessionState::onSessionProfileChanged(const std::optional<QString> &id)
{
    // The first id of the run, even none, passes here without clearing caches. After that, A to B
    // ends A, begins B and clears; A to none ends A and clears; none to B begins B and clears.
    if (!m_shelfSessionStarted) {
        m_shelfSessionStarted = true;
        m_shelfProfileId = id;
        if (id && m_deps.shelf)
            m_deps.shelf->beginProfileSession(*id);
        return;
    }
    if (id == m_shelfProfileId)
        return;
    if (m_shelfProfileId && m_deps.shelf)
        runDetached(m_deps.shelf->endProfileSession(*m_shelfProfileId), QStringLiteral("Ending shelf session failed"));
    m_shelfProfileId = id;
    if (id && m_deps.shelf)
        m_deps.shelf->beginProfileSession(*id);
    if (m_deps.clearVolatileCaches)
        runDetached(m_deps.clearVolatileCaches(), QStringLiteral("Clearing volatile cache rows failed"));
}

void ProfileSessionState::rebuild(const std::optional<QString> &id)
{
    // The old providers go with the old subtree.
    if (m_providers)
        m_providers->dispose();
    // The assignment destroys the old set, so a reference taken from providers() must not be kept
    // across a profile change.
    m_providers = std::make_unique<ProfileProviders>(id, m_deps.providerFactory);
}

void ProfileSessionState::checkRouteName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String("/"))
        return;
    throw StateError(QStringLiteral("ProfileSessionNavigator does not handle named route \"%1\".").arg(name));
}

} // namespace zorvan
