/*
 * Connects the launch logic to a real screen: services come from the application, while dialogs,
 * snack bars and the player route hang on an anchor item. The anchor is held weakly, since a
 * launch may still be waiting when its screen goes; the dialogs then count as cancelled. The
 * player context pushes the route and waits for its result. The playback context adds a loading
 * dialog and starts the player through the player context it holds. The functions at the end build
 * both from the root navigation of the anchor's engine, so the contexts share its guards.
 */
#include "app/navigation/video_player_launch_context.h"

#include "app/composition/context/app_context.h"
#include "app/downloads/services/download_provider.h"
#include "app/i18n/translation_provider.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/video_player_log.h"
#include "app/navigation/video_player_route.h"
#include "app/services/playback/media_version_resolution.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/watch/local_playback_history.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/dialogs/quality_picker_dialog.h"
#include "app/widgets/dialogs/update_notice.h"
#include "app/widgets/dialogs/version_picker_dialog.h"
#include "app/widgets/snack_bar.h"

namespace zorvan {

ScreenVideoPlayerLaunchContext::ScreenVideoPlayerLaunchContext(AppContext &app, VideoPlayerLaunchGuards &guards,
                                                               QQuickItem *anchor, VideoPlayerLaunchHooks hooks)
    : m_app(app), m_guards(guards), m_anchor(anchor), m_hooks(std::move(hooks))
{}

std::shared_ptr<MediaServerClient> ScreenVideoPlayerLaunchContext::serverClient(const QString &serverId) const
{
    return m_app.serverManager().getClient(serverId);
}

bool ScreenVideoPlayerLaunchContext::isServerOnline(const QString &serverId) const
{
    return m_app.serverManager().isServerOnline(serverId);
}

SettingsService *ScreenVideoPlayerLaunchContext::settings() const
{
    return m_app.preferences().settingsOrNull().get();
}

QCoro::Task<std::optional<DownloadedVersion>> ScreenVideoPlayerLaunchContext::completedDownload(QString globalKey)
{
    // The row is reduced to what picks the version, its index and source id; no completed download
    // gives nullopt.
    const std::optional<db::DownloadedMediaItem> row =
            co_await m_app.downloadProvider().getCompletedDownload(std::move(globalKey));
    if (!row)
        co_return std::nullopt;
    co_return DownloadedVersion{.mediaIndex = row->mediaIndex, .mediaSourceId = row->mediaSourceId};
}

QCoro::Task<std::optional<QString>>
ScreenVideoPlayerLaunchContext::downloadedVideoFilePath(QString globalKey, int mediaIndex,
                                                        std::optional<QString> mediaSourceId)
{
    const std::optional<QString> path = co_await m_app.downloadProvider().getVideoFilePath(
            std::move(globalKey), mediaIndex, std::move(mediaSourceId));
    co_return path;
}

ExternalPlayerService::Screen externalPlayerScreen(AppContext &app, QQuickItem *anchor)
{
    ExternalPlayerService::Screen screen;
    screen.settings = app.preferences().settingsOrNull();
    // Asks for the current texts on each call, so a message uses the language in force when it is
    // shown. `app` is captured by reference and must outlive the returned screen.
    screen.texts = [&app]() -> const i18n::Translations & { return *app.texts().current(); };
    screen.showError = [shown = QPointer<QQuickItem>(anchor)](const QString &message) {
        if (shown)
            showSnackBar(shown, message, SnackBarType::error);
    };
    // Shared by both callbacks, so the launcher lives as long as either of them is kept.
    auto launcher = std::make_shared<DesktopUrlLauncher>();
    screen.launch.links = {.canOpen = [launcher](const QUrl &url) { return launcher->canLaunch(url); },
                           .open = [launcher](const QUrl &url) { return launcher->launch(url); }};
    return screen;
}

QCoro::Task<bool> ScreenVideoPlayerLaunchContext::launchExternalPlayer(ExternalPlayerLaunch launch)
{
    return ExternalPlayerService::launch(std::move(launch), externalPlayerScreen(m_app, m_anchor));
}

void ScreenVideoPlayerLaunchContext::recordLocalPlayback(const MediaItem &item)
{
    // The caller does not wait for the recording, and a failure there does not reach it.
    runDetached(m_app.localPlaybackHistory().recordPlayback(item),
                QStringLiteral("Recording the local playback failed"));
}

// Completes only when the route closes. An exception thrown here is stored in the task and reaches
// whoever awaits it.
QCoro::Task<std::optional<bool>> ScreenVideoPlayerLaunchContext::pushPlayerRoute(VideoPlayerRouteArgs args,
                                                                                 bool replace)
{
    QPointer<Navigator> navigator = m_anchor ? Navigator::of(m_anchor) : nullptr;
    if (!navigator)
        throw StateError(QStringLiteral("No navigator to show the video player on"));
    // The hook's factory wins; the root navigation's is asked for only when the hook is empty.
    VideoPlayerPageFactory pages = m_hooks.pageFactory;
    if (!pages && m_anchor && qmlEngine(m_anchor)) {
        if (const RootNavigation *root = RootNavigation::create(qmlEngine(m_anchor), nullptr))
            pages = root->videoPlayerPages();
    }
    if (!pages)
        throw StateError(QStringLiteral("No video player screen to show"));
    // The page needs its close callback when it is made, but the route exists only after the page.
    // Both share this slot, which is filled after the push; until then, and again once the route
    // is destroyed, closing does nothing.
    auto pushed = std::make_shared<QPointer<Route>>();
    auto close = [navigator, pushed](bool result) {
        // A pop removes the top route, so a player that lies beneath another one must not pop: it
        // would close the wrong screen.
        if (navigator && *pushed && (*pushed)->isCurrent())
            navigator->pop(result);
    };
    QQuickItem *page = pages(std::move(args), *navigator, close);
    if (!page)
        throw StateError(QStringLiteral("The video player page could not be made"));
    markVideoPlayerRoute(*page);
    // The old route goes only after the new page was made, so a factory that fails leaves the
    // earlier screen in place. When nothing can be popped, the player is simply pushed on top.
    if (replace && navigator->canPop())
        navigator->pop();
    Route *route = navigator->pushRoute(page);
    *pushed = route;
    // The future is held by value and the code after the wait uses nothing else, so the route may
    // be destroyed in the meantime.
    const SharedFuture<QVariant> closed = route->result();
    const QVariant result = co_await closed;
    // Closing without a value is kept apart from closing with false: `pop(false)` gives false,
    // while a pop that carries nothing gives nullopt.
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    co_return result.toBool();
}

const i18n::Translations &ScreenVideoPlayerLaunchContext::texts() const
{
    return *m_app.texts().current();
}

QCoro::Task<QList<MediaVersion>>
ScreenVideoPlayerLaunchContext::resolveMediaVersions(MediaItem item, std::shared_ptr<MediaServerClient> client)
{
    // Without a client there is nobody to ask, so the versions the item already carries have to
    // do, or an empty list.
    if (!client)
        co_return item.mediaVersions().value_or(QList<MediaVersion>());
    // The namespace is spelled out because the plain name would find this member function instead.
    QList<MediaVersion> versions = co_await zorvan::resolveMediaVersions(std::move(item), *client);
    co_return versions;
}

QCoro::Task<std::optional<int>> ScreenVideoPlayerLaunchContext::showVersionPicker(QList<MediaVersion> versions,
                                                                                  QString title)
{
    // A screen that is gone reads as a cancelled picker, so the caller stops as if the user had
    // dismissed it.
    if (!m_anchor)
        co_return std::nullopt;
    const std::optional<int> picked =
            co_await showVersionPickerDialog(m_anchor, texts(), std::move(versions), std::move(title));
    co_return picked;
}

QCoro::Task<std::optional<TranscodeQualityPreset>>
ScreenVideoPlayerLaunchContext::showQualityPicker(std::optional<qint64> bitrateKbps, std::optional<qint64> durationMs,
                                                  std::optional<qint64> sizeBytes)
{
    if (!m_anchor)
        co_return std::nullopt;
    const std::optional<TranscodeQualityPreset> picked =
            co_await showQualityPickerDialog(m_anchor, texts(), bitrateKbps, durationMs, sizeBytes);
    co_return picked;
}

std::optional<WatchTogetherMedia> ScreenVideoPlayerLaunchContext::currentWatchTogetherMedia() const
{
    // Calling an empty `std::function` throws, so a missing hook is answered here as no session.
    return m_hooks.currentWatchTogetherMedia ? m_hooks.currentWatchTogetherMedia() : std::nullopt;
}

// ---- list launches ---------------------------------------------------------

namespace {

// Ties the loading dialog to the lifetime of its owner: destroying this object closes the dialog,
// also when the launch ends early or by an exception. The dialog may go first; the weak pointer is
// then null and dismissing does nothing.
class ScreenLoadingDialog final : public LoadingDialog
{
public:
    explicit ScreenLoadingDialog(QPointer<CancellableLoadingDialog> dialog) : m_dialog(std::move(dialog)) {}
    ~ScreenLoadingDialog() override { dismiss(); }
    void dismiss() override
    {
        if (m_dialog)
            m_dialog->finish();
        // Cleared so that the destructor, after an explicit dismissal, does not finish the same
        // dialog a second time.
        m_dialog.clear();
    }

private:
    QPointer<CancellableLoadingDialog> m_dialog;
};

} // namespace

ScreenPlaybackLaunchContext::ScreenPlaybackLaunchContext(AppContext &app, PlaybackStateProvider &playbackState,
                                                         std::shared_ptr<VideoPlayerLaunchContext> player,
                                                         QQuickItem *anchor)
    : m_app(app),
      m_playbackState(playbackState),
      m_player(std::move(player)),
      m_anchor(anchor),
      m_servers(serverClientLookup(app.serverProvider()))
{}

ScreenPlaybackLaunchContext::~ScreenPlaybackLaunchContext() = default;

const i18n::Translations &ScreenPlaybackLaunchContext::texts() const
{
    return *m_app.texts().current();
}

std::unique_ptr<LoadingDialog> ScreenPlaybackLaunchContext::showLoadingDialog(const QString &label,
                                                                              std::function<void()> onCancel)
{
    // A vanished screen cancels the launch at once. `onCancel` runs before this function returns,
    // so it must not count on the caller already holding the dialog. The object returned has no
    // dialog behind it, which spares callers a null check.
    if (!m_anchor) {
        if (onCancel)
            onCancel();
        return std::make_unique<ScreenLoadingDialog>(nullptr);
    }
    return std::make_unique<ScreenLoadingDialog>(
            CancellableLoadingDialog::show(m_anchor, texts(), label, std::move(onCancel)));
}

void ScreenPlaybackLaunchContext::showErrorMessage(const QString &text)
{
    if (m_anchor)
        showErrorSnackBar(m_anchor, text);
}

void ScreenPlaybackLaunchContext::openVideoPlayer(const MediaItem &item, bool refreshWatchState)
{
    // The lambda captures nothing on purpose: captures live in the lambda object, which is gone
    // when this function returns, while the coroutine may still be suspended. Parameters passed by
    // value are kept in the coroutine's own frame.
    auto launch = [](std::shared_ptr<VideoPlayerLaunchContext> player, MediaItem item,
                     bool refresh) -> QCoro::Task<void> {
        VideoPlayerLaunchOptions options;
        options.resolveWatchState = refresh;
        co_await navigateToVideoPlayer(std::move(player), std::move(item), options);
    };
    // Returns before the player closes; the launch runs on by itself, holding its own reference to
    // the player context.
    runDetached(launch(m_player, item, refreshWatchState), QStringLiteral("Video player launch failed"));
}

std::shared_ptr<ScreenVideoPlayerLaunchContext> screenPlayerLaunch(AppContext &app, QQuickItem *anchor,
                                                                   VideoPlayerLaunchHooks hooks)
{
    QQmlEngine *engine = anchor ? qmlEngine(anchor) : nullptr;
    RootNavigation *root = engine ? RootNavigation::create(engine, nullptr) : nullptr;
    if (!root)
        return nullptr;
    // The guards come from the root navigation and not from the context, so two contexts made for
    // two quick clicks still notice each other's launch.
    return std::make_shared<ScreenVideoPlayerLaunchContext>(app, root->videoPlayerLaunchGuards(), anchor,
                                                            std::move(hooks));
}

std::shared_ptr<ScreenPlaybackLaunchContext> screenPlaybackLaunch(AppContext &app, QQuickItem *anchor,
                                                                  VideoPlayerLaunchHooks hooks,
                                                                  PlaybackStateProvider *playbackState)
{
    std::shared_ptr<ScreenVideoPlayerLaunchContext> player = screenPlayerLaunch(app, anchor, std::move(hooks));
    if (!player)
        return nullptr;
    // A player launch was made, so the anchor has an engine and a root navigation; neither is
    // checked again.
    if (!playbackState)
        playbackState = RootNavigation::create(qmlEngine(anchor), nullptr)->sessionPlaybackState();
    // Without a session there is no queue to fill, so no list launch is offered.
    if (!playbackState)
        return nullptr;
    return std::make_shared<ScreenPlaybackLaunchContext>(app, *playbackState, std::move(player), anchor);
}

} // namespace zorvan
