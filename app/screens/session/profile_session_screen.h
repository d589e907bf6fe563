#pragma once

#include "app/mixins/disposable_change_notifier.h"
#include "app/navigation/profile_navigation.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

class MediaItem;
class MiniPlayerInsetController;
class MusicPlaybackService;
class MusicUiRouteObserver;
class Navigator;
class ProfileNavigationRegistry;
class ProfileRouteObserver;
class SnackBarMessengerState;
class SystemShelfService;

// The per-profile providers of a session, in the order they are made.
enum class ProfileProviderId {
    watchStateStore,
    trackers,
    seerrAccount,
    catalogSources,
    explore,
    catalogLibraryMatcher,
    hiddenLibraries,
    libraries,
    discover,
    trending,
    playbackState,
    musicPlayback,
    watchTogether,
    companionRemote,
};
inline constexpr int kProfileProviderCount = 14;

// Makes one provider of a session for the profile (none: no profile).
using ProfileProviderFactory =
        std::function<std::unique_ptr<DisposableChangeNotifier>(ProfileProviderId, std::optional<QString> profileId)>;

// A provider of a subsystem not in this build: it holds nothing and answers
// the main screen's hooks with nothing.
class EmptyProfileProvider final : public DisposableChangeNotifier
{
    Q_OBJECT

public:
    EmptyProfileProvider(ProfileProviderId id, std::optional<QString> profileId) : m_id(id), m_profileId(profileId) {}
    ProfileProviderId id() const { return m_id; }
    const std::optional<QString> &profileId() const { return m_profileId; }

private:
    ProfileProviderId m_id;
    std::optional<QString> m_profileId;
};

// The fourteen providers of one profile's session: each made on first read
// (through the factory), all disposed together when the session goes.
class ProfileProviders
{
public:
    ProfileProviders(std::optional<QString> profileId, ProfileProviderFactory factory);
    ~ProfileProviders();
    ProfileProviders(const ProfileProviders &) = delete;
    ProfileProviders &operator=(const ProfileProviders &) = delete;

    const std::optional<QString> &profileId() const { return m_profileId; }
    DisposableChangeNotifier &provider(ProfileProviderId id);
    bool isCreated(ProfileProviderId id) const;
    bool isDisposed() const { return m_disposed; }
    // Disposes every provider made so far (once).
    void dispose();

private:
    std::optional<QString> m_profileId;
    ProfileProviderFactory m_factory;
    std::array<std::unique_ptr<DisposableChangeNotifier>, kProfileProviderCount> m_providers;
    bool m_disposed = false;
};

// What a profile session uses of the rest of the application.
struct ProfileSessionDependencies
{
    // The active profile id now.
    std::function<std::optional<QString>()> activeId;
    SystemShelfService *shelf = nullptr;
    // Clears the volatile rows of every registered response cache.
    std::function<QCoro::Task<void>()> clearVolatileCaches;
    // Makes the providers; EmptyProfileProvider for each when unset.
    ProfileProviderFactory providerFactory;
    // Where the session's navigator is registered for code outside the tree.
    ProfileNavigationRegistry *registry = nullptr;
    // Opens the now-playing screen over `from` (the mini player's card).
    std::function<void(QQuickItem *from)> openNowPlaying;
    // Opens the item menu of `track` over `from`, at a global point or
    // centred on `from` when none (the mini player's card).
    std::function<void(QQuickItem *from, const MediaItem &track, std::optional<QPointF> at)> openTrackMenu;
};

// The profile session (ProfileSessionScreen.qml) that replaces the set-up
// screen and stays for the run: it keys its subtree by the active profile
// ("profile-session:<id>", "null" without one), so a change of profile throws
// away the providers and the nested navigator with every route and builds
// them anew; it hands the system shelf's session over and clears the volatile
// cache rows on every switch (never for the first profile of the run).
// UI thread only.
class ProfileSessionState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("app/music/services/music_playback_service.h")
    Q_MOC_INCLUDE("app/music/widgets/mini_player_inset_controller.h")
    QML_ELEMENT
    QML_UNCREATABLE("built by the application shell")
    Q_PROPERTY(QString sessionKey READ sessionKey NOTIFY sessionChanged)
    Q_PROPERTY(bool isOfflineMode READ isOfflineMode CONSTANT)
    Q_PROPERTY(bool skipInitialProfileSelection READ effectiveSkipInitialProfileSelection NOTIFY sessionChanged)
    // The route observer of the current subtree's navigator.
    Q_PROPERTY(zorvan::ProfileRouteObserver *routeObserver READ routeObserver NOTIFY routeObserverChanged)
    // The music mini player's height exchange and the routes it hides under,
    // both as long-lived as the subtree's navigator.
    Q_PROPERTY(zorvan::MiniPlayerInsetController *miniPlayerInset READ miniPlayerInset NOTIFY routeObserverChanged)
    Q_PROPERTY(zorvan::MusicUiRouteObserver *musicRouteObserver READ musicRouteObserver NOTIFY routeObserverChanged)
    // The session's music service; null when this build makes none.
    Q_PROPERTY(zorvan::MusicPlaybackService *musicPlayback READ musicPlayback NOTIFY sessionChanged)

public:
    ProfileSessionState(ProfileSessionDependencies dependencies, bool isOfflineMode, bool skipInitialProfileSelection,
                        QObject *parent = nullptr);
    ~ProfileSessionState() override;

    // The active profile may have changed: a new id rebuilds the session.
    Q_INVOKABLE void activeProfileChanged();
    // The session's first frame is on screen.
    Q_INVOKABLE void firstFrameDone() { m_firstFrameDone = true; }
    // The subtree's navigator and the main screen's messenger came into
    // being: the route observer follows the navigator, and both are
    // registered (replacing an earlier subtree's).
    Q_INVOKABLE void attachNavigator(zorvan::Navigator *navigator, zorvan::SnackBarMessengerState *messenger);
    // They go: each leaves the registry only when still the registered one.
    Q_INVOKABLE void detachNavigator(zorvan::Navigator *navigator, zorvan::SnackBarMessengerState *messenger);

    QString sessionKey() const;
    bool isOfflineMode() const { return m_isOfflineMode; }
    // The picker was shown at start-up, or the session is past its first frame.
    bool effectiveSkipInitialProfileSelection() const { return m_skipInitialProfileSelection || m_firstFrameDone; }
    ProfileProviders &providers() { return *m_providers; }
    ProfileRouteObserver *routeObserver() const { return m_routeObserver; }
    MiniPlayerInsetController *miniPlayerInset() const;
    MusicUiRouteObserver *musicRouteObserver() const;
    MusicPlaybackService *musicPlayback();
    // The mini player's card asks for the now-playing screen and the track's menu.
    Q_INVOKABLE void openNowPlaying(QQuickItem *from);
    Q_INVOKABLE void openTrackMenu(QQuickItem *from, const QVariant &globalPoint);

    // "ProfileSessionNavigator does not handle named route "<name>"." for any
    // name but none or "/"; throws StateError.
    static void checkRouteName(const QString &name);

Q_SIGNALS:
    // The subtree was rebuilt for another profile.
    void sessionChanged();
    void routeObserverChanged();

private:
    void onSessionProfileChanged(const std::optional<QString> &id);
    void rebuild(const std::optional<QString> &id);

    ProfileSessionDependencies m_deps;
    bool m_isOfflineMode;
    bool m_skipInitialProfileSelection;
    bool m_firstFrameDone = false;
    bool m_shelfSessionStarted = false;
    std::optional<QString> m_shelfProfileId;
    std::unique_ptr<ProfileProviders> m_providers;
    QPointer<ProfileRouteObserver> m_routeObserver;
    QPointer<MiniPlayerInsetController> m_miniPlayerInset;
    QPointer<MusicUiRouteObserver> m_musicRouteObserver;
};

} // namespace zorvan
