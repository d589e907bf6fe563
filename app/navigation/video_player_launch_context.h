#pragma once

#include "app/navigation/video_player_navigation.h"
#include "app/navigation/video_player_route.h"
#include "app/services/playback/media_list_playback_launcher.h"

#include <QPointer>
#include <QQuickItem>

#include <functional>

namespace zorvan {

class AppContext;

// What the screen's surroundings offer a launch beyond the application's
// services; each may be left empty (no watch-state store, no session).
struct VideoPlayerLaunchHooks
{
    const WatchStateStore *watchStateStore = nullptr;
    std::function<std::optional<WatchTogetherMedia>()> currentWatchTogetherMedia;
    // Makes the player route's page; without one no player route can be shown.
    VideoPlayerPageFactory pageFactory;
};

// What a screen lends an external player's launch: the settings, texts and
// the desktop's link handling of `app`, and error snack bars on `anchor`
// while it is still shown.
ExternalPlayerService::Screen externalPlayerScreen(AppContext &app, QQuickItem *anchor);

// Launches from a screen of the running application: `anchor` is an item of
// the screen (mounted while it exists), the player route goes on the
// navigator nearest above it, and the guards are the application's one pair.
// The route's page is made by the hooks' page factory. UI thread only.
class ScreenVideoPlayerLaunchContext final : public VideoPlayerLaunchContext
{
public:
    ScreenVideoPlayerLaunchContext(AppContext &app, VideoPlayerLaunchGuards &guards, QQuickItem *anchor,
                                   VideoPlayerLaunchHooks hooks = {});

    bool isMounted() const override { return !m_anchor.isNull(); }
    VideoPlayerLaunchGuards &launchGuards() override { return m_guards; }
    const WatchStateStore *watchStateStore() const override { return m_hooks.watchStateStore; }
    std::shared_ptr<MediaServerClient> serverClient(const QString &serverId) const override;
    bool isServerOnline(const QString &serverId) const override;
    SettingsService *settings() const override;
    QCoro::Task<std::optional<DownloadedVersion>> completedDownload(QString globalKey) override;
    QCoro::Task<std::optional<QString>> downloadedVideoFilePath(QString globalKey, int mediaIndex,
                                                                std::optional<QString> mediaSourceId) override;
    bool supportsExternalPlayers() const override { return true; }
    QCoro::Task<bool> launchExternalPlayer(ExternalPlayerLaunch launch) override;
    void recordLocalPlayback(const MediaItem &item) override;
    QCoro::Task<std::optional<bool>> pushPlayerRoute(VideoPlayerRouteArgs args, bool replace) override;
    const i18n::Translations &texts() const override;
    QCoro::Task<QList<MediaVersion>> resolveMediaVersions(MediaItem item,
                                                          std::shared_ptr<MediaServerClient> client) override;
    QCoro::Task<std::optional<int>> showVersionPicker(QList<MediaVersion> versions, QString title) override;
    QCoro::Task<std::optional<TranscodeQualityPreset>> showQualityPicker(std::optional<qint64> bitrateKbps,
                                                                         std::optional<qint64> durationMs,
                                                                         std::optional<qint64> sizeBytes) override;
    std::optional<WatchTogetherMedia> currentWatchTogetherMedia() const override;

private:
    AppContext &m_app;
    VideoPlayerLaunchGuards &m_guards;
    QPointer<QQuickItem> m_anchor;
    VideoPlayerLaunchHooks m_hooks;
};

// List launches from a screen of the running application: the loading
// dialog and the error snack bars go on the screen, the queue into the
// session's playback state, and the player opens through the launch entry.
class ScreenPlaybackLaunchContext final : public PlaybackLaunchContext
{
public:
    ScreenPlaybackLaunchContext(AppContext &app, PlaybackStateProvider &playbackState,
                                std::shared_ptr<VideoPlayerLaunchContext> player, QQuickItem *anchor);
    ~ScreenPlaybackLaunchContext() override;

    bool isMounted() const override { return !m_anchor.isNull(); }
    const ServerClientLookup *serverClients() const override { return m_servers.get(); }
    PlaybackStateProvider &playbackState() override { return m_playbackState; }
    const i18n::Translations &texts() const override;
    std::unique_ptr<LoadingDialog> showLoadingDialog(const QString &label, std::function<void()> onCancel) override;
    void showErrorMessage(const QString &text) override;
    void openVideoPlayer(const MediaItem &item, bool refreshWatchState) override;

private:
    AppContext &m_app;
    PlaybackStateProvider &m_playbackState;
    std::shared_ptr<VideoPlayerLaunchContext> m_player;
    QPointer<QQuickItem> m_anchor;
    std::unique_ptr<ServerClientLookup> m_servers;
};

// The launches of a screen of the running application, over the root
// navigation of `anchor`'s engine: the player launch, and the list launch into
// `playbackState`, else the current session's. Null when the anchor has no
// engine, or (for the list launch) no session is current.
std::shared_ptr<ScreenVideoPlayerLaunchContext> screenPlayerLaunch(AppContext &app, QQuickItem *anchor,
                                                                   VideoPlayerLaunchHooks hooks = {});
std::shared_ptr<ScreenPlaybackLaunchContext> screenPlaybackLaunch(AppContext &app, QQuickItem *anchor,
                                                                  VideoPlayerLaunchHooks hooks = {},
                                                                  PlaybackStateProvider *playbackState = nullptr);

} // namespace zorvan
