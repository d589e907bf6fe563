#pragma once

#include "app/navigation/profile_navigation.h"
#include "app/navigation/screen_routes.h"
#include "app/navigation/video_player_navigation.h"
#include "app/navigation/video_player_route.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlComponent;
class QQmlEngine;

namespace zorvan {

class CatalogLibraryMatcher;
class CatalogSourcesProvider;
class CompanionRemoteProvider;
class MusicPlaybackService;
class Navigator;
class PlaybackStateProvider;
class Route;
class SnackBarMessengerState;
class TrackersProvider;
class WatchTogetherProvider;

// The root of the navigation of a running application: the root navigator
// (rootNavigatorKey: the only way code outside the tree reaches it), the root
// snack-bar messenger, the count of open sheet stacks, the profile
// navigation registry and the video player's launch guards. The application
// frame registers its navigator and messenger; QML reaches it as the singleton RootNavigation. UI thread only.
class RootNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zorvan::Navigator *rootNavigator READ rootNavigator WRITE setRootNavigator NOTIFY rootNavigatorChanged)
    Q_PROPERTY(zorvan::SnackBarMessengerState *rootMessenger READ rootMessenger WRITE setRootMessenger NOTIFY
                       rootMessengerChanged)
    Q_PROPERTY(zorvan::OpenSheetCount *openSheetCount READ openSheetCount CONSTANT)
    Q_PROPERTY(zorvan::ProfileNavigationRegistry *profileNavigationRegistry READ profileNavigationRegistry CONSTANT)
    // The application's start screen, the route "/" a restart goes back to
    // (set by the application frame).
    Q_PROPERTY(QQmlComponent *startScreen READ startScreen WRITE setStartScreen NOTIFY startScreenChanged)

public:
    explicit RootNavigation(QObject *parent);

    // The root navigator (rootNavigatorKey); null before the frame is built.
    Navigator *rootNavigator() const { return m_rootNavigator; }
    void setRootNavigator(Navigator *navigator);
    SnackBarMessengerState *rootMessenger() const { return m_rootMessenger; }
    void setRootMessenger(SnackBarMessengerState *messenger);
    OpenSheetCount *openSheetCount() { return &m_openSheets; }
    ProfileNavigationRegistry *profileNavigationRegistry() { return &m_profileNavigation; }
    // The guards every launch of the video player shares.
    VideoPlayerLaunchGuards &videoPlayerLaunchGuards() { return m_videoPlayerLaunchGuards; }
    // The player pages a launch pushes when its screen gives none: made by the
    // entry over the window, its player channels and its key guards.
    const VideoPlayerPageFactory &videoPlayerPages() const { return m_videoPlayerPages; }
    void setVideoPlayerPages(VideoPlayerPageFactory pages) { m_videoPlayerPages = std::move(pages); }
    // The pages screens open one another by (registered by app/main.cpp).
    ScreenRoutes &screenRoutes() { return m_screenRoutes; }
    // The current profile session's playback state (the queue list launches
    // fill and the player pages follow); null without a session. The shell
    // gives the reader, as sessions come and go.
    PlaybackStateProvider *sessionPlaybackState() const;
    void setSessionPlaybackState(std::function<PlaybackStateProvider *()> reader)
    {
        m_sessionPlaybackState = std::move(reader);
    }
    // The current profile session's tracker accounts (the rating sheet's
    // rows); null without a session or before its provider is made.
    TrackersProvider *sessionTrackers() const { return m_sessionTrackers ? m_sessionTrackers() : nullptr; }
    void setSessionTrackers(std::function<TrackersProvider *()> reader) { m_sessionTrackers = std::move(reader); }
    // The current profile session's catalogue sources (the item menu's
    // watchlist entry); null without a session.
    CatalogSourcesProvider *sessionCatalogSources() const
    {
        return m_sessionCatalogSources ? m_sessionCatalogSources() : nullptr;
    }
    void setSessionCatalogSources(std::function<CatalogSourcesProvider *()> reader)
    {
        m_sessionCatalogSources = std::move(reader);
    }
    // The current profile session's library matcher (the library copies a
    // catalogue entry's page lists); null without a session.
    CatalogLibraryMatcher *sessionCatalogLibraryMatcher() const
    {
        return m_sessionCatalogLibraryMatcher ? m_sessionCatalogLibraryMatcher() : nullptr;
    }
    void setSessionCatalogLibraryMatcher(std::function<CatalogLibraryMatcher *()> reader)
    {
        m_sessionCatalogLibraryMatcher = std::move(reader);
    }
    // The current profile session's watch-together provider (the home bar's
    // action and the watch-together page); null without a session.
    WatchTogetherProvider *sessionWatchTogether() const
    {
        return m_sessionWatchTogether ? m_sessionWatchTogether() : nullptr;
    }
    void setSessionWatchTogether(std::function<WatchTogetherProvider *()> reader)
    {
        m_sessionWatchTogether = std::move(reader);
        Q_EMIT sessionWatchTogetherChanged();
    }

    // The current profile session's companion-remote provider (the home
    // bar's button, the host dialog, the discovery view, the player); null
    // without a session.
    CompanionRemoteProvider *sessionCompanionRemote() const
    {
        return m_sessionCompanionRemote ? m_sessionCompanionRemote() : nullptr;
    }
    void setSessionCompanionRemote(std::function<CompanionRemoteProvider *()> reader)
    {
        m_sessionCompanionRemote = std::move(reader);
        Q_EMIT sessionCompanionRemoteChanged();
    }
    // Ends the current session's companion remote before every profile is
    // logged out (set by the shell; nothing without it).
    std::function<QCoro::Task<void>()> resetCompanionRemoteForLogout;

    // The current profile session's music service (every music screen, the
    // mini player, the navigation entries); null without a session.
    MusicPlaybackService *sessionMusicPlayback() const
    {
        return m_sessionMusicPlayback ? m_sessionMusicPlayback() : nullptr;
    }
    void setSessionMusicPlayback(std::function<MusicPlaybackService *()> reader)
    {
        m_sessionMusicPlayback = std::move(reader);
        Q_EMIT sessionMusicPlaybackChanged();
    }

    // The mouse Back button: pops the root navigator's top route when it can
    // (unless the route refuses), else the profile navigator's.
    Q_INVOKABLE void handleMouseBack();
    // Makes `component` (with `properties`) the only route of the root
    // navigator: the replacement of one root screen by the next.
    Q_INVOKABLE zorvan::Route *replaceRoot(QQmlComponent *component, const QVariantMap &properties = {});
    // A short message on the main screen's messenger, else the root one.
    void showMainSnackBar(const QString &message);
    QQmlComponent *startScreen() const { return m_startScreen; }
    void setStartScreen(QQmlComponent *component);
    // The restart of the interface: a new start screen becomes the only
    // route of the root navigator, so everything is built again from the
    // start with the stored settings as they are now (the store is left
    // alone). Null without a root navigator or start screen.
    Q_INVOKABLE zorvan::Route *restartApp();

    static RootNavigation *create(QQmlEngine *engine, QJSEngine *);

Q_SIGNALS:
    void rootNavigatorChanged();
    void rootMessengerChanged();
    void startScreenChanged();
    // A new profile session gave its watch-together provider.
    void sessionWatchTogetherChanged();
    // A new profile session gave its companion-remote provider.
    void sessionCompanionRemoteChanged();
    // A new profile session gave its music service.
    void sessionMusicPlaybackChanged();

private:
    QPointer<Navigator> m_rootNavigator;
    QPointer<SnackBarMessengerState> m_rootMessenger;
    QPointer<QQmlComponent> m_startScreen;
    OpenSheetCount m_openSheets;
    ScreenRoutes m_screenRoutes;
    ProfileNavigationRegistry m_profileNavigation;
    VideoPlayerLaunchGuards m_videoPlayerLaunchGuards;
    VideoPlayerPageFactory m_videoPlayerPages;
    std::function<PlaybackStateProvider *()> m_sessionPlaybackState;
    std::function<TrackersProvider *()> m_sessionTrackers;
    std::function<CatalogSourcesProvider *()> m_sessionCatalogSources;
    std::function<CatalogLibraryMatcher *()> m_sessionCatalogLibraryMatcher;
    std::function<WatchTogetherProvider *()> m_sessionWatchTogether;
    std::function<CompanionRemoteProvider *()> m_sessionCompanionRemote;
    std::function<MusicPlaybackService *()> m_sessionMusicPlayback;
};

} // namespace zorvan
