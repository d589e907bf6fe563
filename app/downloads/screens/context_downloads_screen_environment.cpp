/*
 * Answers the downloads screen's questions from the application context, mostly by forwarding to
 * the download provider, and turns the provider's and the servers' change notifications into the
 * screen's own signals. Dialogs, music, the mini player and frame callbacks need the screen's
 * view, which is held weakly and read at each call; before it is set or after it is destroyed,
 * those calls end early or fall back. The card environment is made on first use and kept for later
 * calls.
 */
#include "app/downloads/screens/context_downloads_screen_environment.h"

#include "app/composition/context/app_context.h"
#include "app/downloads/services/download_provider.h"
#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/translations.h"
#include "app/music/navigation/music_navigation.h"
#include "app/music/services/music_playback_service.h"
#include "app/music/widgets/mini_player_inset_controller.h"
#include "app/navigation/navigator.h"
#include "app/screens/media_navigation_environment.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QQuickWindow>

namespace zorvan {

ContextDownloadsScreenEnvironment::ContextDownloadsScreenEnvironment(AppContext &context, QObject *parent)
    : DownloadsScreenEnvironment(parent), m_context(context)
{
    // A running download's progress reaches the rows that show it; every
    // other change rebuilds the screen's lists.
    connect(&context.downloadProvider(), &DownloadProvider::changed, this, [this] {
        // A notification that names a single key as progress-only is sent on as that one
        // download's progress. If the key is set but the download has no progress entry any more,
        // control drops out of both tests and the full downloadsChanged below goes out instead, so
        // the change is not lost.
        const DownloadProvider &provider = m_context.downloadProvider();
        if (const std::optional<QString> &key = provider.progress().progressOnlyChangeKey()) {
            if (const std::optional<DownloadProgress> progress = provider.progress().getProgress(*key)) {
                Q_EMIT downloadProgressChanged(*progress);
                return;
            }
        }
        Q_EMIT downloadsChanged();
    });
    connect(&context.serverProvider(), &MultiServerProvider::changed, this,
            &DownloadsScreenEnvironment::serversChanged);
}

ContextDownloadsScreenEnvironment::~ContextDownloadsScreenEnvironment() = default;

const i18n::Translations &ContextDownloadsScreenEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

PreferenceServices &ContextDownloadsScreenEnvironment::preferences()
{
    return m_context.preferences();
}

MediaCardEnvironment &ContextDownloadsScreenEnvironment::cards()
{
    // Made on first request, with a hook that looks the view up when it is called and not now: the
    // cards may be asked for before setView, and a captured pointer would stay null or outlive its
    // item.
    if (!m_cards)
        m_cards = std::make_unique<ContextMediaCardEnvironment>(
                m_context, nullptr, mediaCardHooks(m_context, [this] { return m_view.data(); }));
    return *m_cards;
}

QList<DownloadProgress> ContextDownloadsScreenEnvironment::downloads() const
{
    // Copies just the entries that owned() yields, in its order. The result is a snapshot, so a
    // caller has to ask again after downloadsChanged.
    QList<DownloadProgress> downloads;
    for (const auto &[key, progress] : m_context.downloadProvider().progress().owned())
        downloads.append(progress);
    return downloads;
}

QHash<QString, MediaItem> ContextDownloadsScreenEnvironment::metadata() const
{
    QHash<QString, MediaItem> metadata;
    for (const auto &[key, item] : m_context.downloadProvider().metadata())
        metadata.insert(key, item);
    return metadata;
}

QList<MediaItem> ContextDownloadsScreenEnvironment::downloadedShows() const
{
    return m_context.downloadProvider().progress().downloadedShows();
}

QList<MediaItem> ContextDownloadsScreenEnvironment::downloadedMovies() const
{
    return m_context.downloadProvider().progress().downloadedMovies();
}

QList<MediaItem> ContextDownloadsScreenEnvironment::downloadedAlbums() const
{
    return m_context.downloadProvider().progress().downloadedAlbums();
}

QList<MediaItem> ContextDownloadsScreenEnvironment::downloadedTracksForAlbum(const QString &albumId) const
{
    return m_context.downloadProvider().progress().downloadedTracksForAlbum(albumId);
}

std::optional<QString> ContextDownloadsScreenEnvironment::artworkLocalPath(const QString &serverId,
                                                                           const QString &path) const
{
    return m_context.downloadProvider().getArtworkLocalPath(serverId, path);
}

std::shared_ptr<MediaServerClient> ContextDownloadsScreenEnvironment::clientForServer(const QString &serverId) const
{
    return m_context.serverManager().getClient(serverId);
}

QCoro::Task<void> ContextDownloadsScreenEnvironment::pauseDownload(QString key)
{
    return m_context.downloadProvider().pauseDownload(std::move(key));
}

QCoro::Task<void> ContextDownloadsScreenEnvironment::resumeDownload(QString key,
                                                                    std::shared_ptr<MediaServerClient> client)
{
    return m_context.downloadProvider().resumeDownload(std::move(key), std::move(client));
}

QCoro::Task<void> ContextDownloadsScreenEnvironment::retryDownload(QString key,
                                                                   std::shared_ptr<MediaServerClient> client)
{
    return m_context.downloadProvider().retryDownload(std::move(key), std::move(client));
}

QCoro::Task<void> ContextDownloadsScreenEnvironment::cancelDownload(QString key)
{
    return m_context.downloadProvider().cancelDownload(std::move(key));
}

QCoro::Task<void> ContextDownloadsScreenEnvironment::deleteDownload(QString key)
{
    return m_context.downloadProvider().deleteDownload(std::move(key));
}

QCoro::Task<bool> ContextDownloadsScreenEnvironment::confirmDeletion(QString title, QString message)
{
    const QPointer<QQuickItem> view(m_view);
    // Without a view there is nothing to show the dialog over, and the answer is no, so a deletion
    // is not confirmed unseen.
    if (!view)
        co_return false;
    const DeleteConfirmationRequest request{.title = title, .message = message};
    co_return co_await showDeleteConfirmation(view, texts(), request);
}

// The downloaded tracks of an album as the music queue, from the chosen one.
QCoro::Task<void> ContextDownloadsScreenEnvironment::playTracks(DownloadedTracksPlayRequest request)
{
    if (!m_view || request.tracks.isEmpty())
        co_return;
    PlayTracksOptions options;
    // An index outside the list leaves startTrack unset instead of failing; with three tracks, 0
    // to 2 pick one and 3 or -1 do not. The track is copied here, before the list is moved into
    // the call below.
    if (request.startIndex >= 0 && request.startIndex < request.tracks.size())
        options.startTrack = request.tracks.at(request.startIndex);
    MusicPlayContext context{.label = request.albumTitle, .kind = MusicPlayContextKind::album};
    // The namespace is spelled out because the plain name would find this member function first.
    co_await zorvan::playTracks(musicCallerFor(m_context, m_view), std::move(context), std::move(request.tracks),
                                std::move(options));
}

MusicPlaybackService *ContextDownloadsScreenEnvironment::musicService() const
{
    return m_view ? musicCallerFor(m_context, m_view).service.data() : nullptr;
}

MiniPlayerInsetController *ContextDownloadsScreenEnvironment::miniPlayerInset() const
{
    // The controller is looked for among the navigator's direct children only, so one that belongs
    // to a navigator nested deeper is not taken by mistake. Null without a view, a navigator or
    // such a child.
    Navigator *navigator = m_view ? Navigator::of(m_view) : nullptr;
    return navigator ? navigator->findChild<MiniPlayerInsetController *>(QString(), Qt::FindDirectChildrenOnly)
                     : nullptr;
}

void ContextDownloadsScreenEnvironment::openSyncRules()
{
    if (onOpenSyncRules)
        onOpenSyncRules(m_view);
}

// This build targets the desktop: side navigation, never the handheld layout.
bool ContextDownloadsScreenEnvironment::usesSideNavigation() const
{
    return true;
}

bool ContextDownloadsScreenEnvironment::isTv() const
{
    return PlatformDetector::isTV();
}

void ContextDownloadsScreenEnvironment::focusSidebar()
{
    if (onFocusSidebar)
        onFocusSidebar();
}

GamepadService *ContextDownloadsScreenEnvironment::gamepad() const
{
    return &m_context.gamepad();
}

void ContextDownloadsScreenEnvironment::addPostFrameCallback(std::function<void()> callback)
{
    // Two conditions must hold for a real frame callback: the view is in a window, and that window
    // has a focus manager. Otherwise the callback is left to runInNextTurn, which needs neither.
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    if (FocusManager *focus = window ? FocusManager::of(*window) : nullptr) {
        focus->frames().addPostFrameCallback(std::move(callback));
        // Asking for a frame matters when the window is idle: with nothing to draw, the queued
        // callback could wait indefinitely.
        focus->frames().scheduleFrame();
        return;
    }
    runInNextTurn(std::move(callback));
}

} // namespace zorvan
