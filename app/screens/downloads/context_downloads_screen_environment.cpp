/*
 * Connects the downloads screen to the running application. Texts, preferences, server clients and
 * the gamepad come straight from the AppContext, while dialogs, notices and frame callbacks are
 * anchored to the view in m_view. That view can be gone at any time, so confirmDeletion,
 * playTracks and addPostFrameCallback each test it first and have their own outcome without one.
 * Opening the sync rules and focusing the sidebar go through callbacks that the owner may leave
 * unset.
 */
#include "app/screens/downloads/context_downloads_screen_environment.h"

#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/translations.h"
#include "app/screens/media_navigation_environment.h"
#include "app/services/app_context.h"
#include "app/services/downloads/download_provider.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QQuickWindow>

namespace zorvan {

ContextDownloadsScreenEnvironment::ContextDownloadsScreenEnvironment(AppContext &context, QObject *parent)
    : DownloadsScreenEnvironment(parent), m_context(context)
{}

// The card environment's header is included above, so the type that m_cards owns is complete where
// its deletion is generated.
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
    // Built on first use and then kept, so later calls return the same object and it lives no
    // longer than this environment. The hook holds a copy of m_view taken at this first call:
    // assigning another view afterwards does not reach the cards.
    if (!m_cards)
        m_cards = std::make_unique<ContextMediaCardEnvironment>(
                m_context, nullptr, mediaCardHooks(m_context, [view = m_view] { return view.data(); }));
    return *m_cards;
}

// TODO: read the downloads state's lists once DownloadProvider offers them.
QList<DownloadProgress> ContextDownloadsScreenEnvironment::downloads() const
{
    return {};
}

QHash<QString, MediaItem> ContextDownloadsScreenEnvironment::metadata() const
{
    return {};
}

QList<MediaItem> ContextDownloadsScreenEnvironment::downloadedShows() const
{
    return {};
}

QList<MediaItem> ContextDownloadsScreenEnvironment::downloadedMovies() const
{
    return {};
}

QList<MediaItem> ContextDownloadsScreenEnvironment::downloadedAlbums() const
{
    return {};
}

QList<MediaItem> ContextDownloadsScreenEnvironment::downloadedTracksForAlbum(const QString &albumId) const
{
    Q_UNUSED(albumId);
    return {};
}

std::optional<QString> ContextDownloadsScreenEnvironment::artworkLocalPath(const QString &serverId,
                                                                           const QString &path) const
{
    Q_UNUSED(serverId);
    Q_UNUSED(path);
    return std::nullopt;
}

std::shared_ptr<MediaServerClient> ContextDownloadsScreenEnvironment::clientForServer(const QString &serverId) const
{
    return m_context.serverManager().getClient(serverId);
}

QCoro::Task<void> ContextDownloadsScreenEnvironment::pauseDownload(QString key)
{
    Q_UNUSED(key);
    co_return;
}

QCoro::Task<void> ContextDownloadsScreenEnvironment::resumeDownload(QString key,
                                                                    std::shared_ptr<MediaServerClient> client)
{
    Q_UNUSED(key);
    Q_UNUSED(client);
    co_return;
}

QCoro::Task<void> ContextDownloadsScreenEnvironment::retryDownload(QString key,
                                                                   std::shared_ptr<MediaServerClient> client)
{
    Q_UNUSED(key);
    Q_UNUSED(client);
    co_return;
}

QCoro::Task<void> ContextDownloadsScreenEnvironment::cancelDownload(QString key)
{
    Q_UNUSED(key);
    co_return;
}

QCoro::Task<void> ContextDownloadsScreenEnvironment::deleteDownload(QString key)
{
    Q_UNUSED(key);
    co_return;
}

QCoro::Task<bool> ContextDownloadsScreenEnvironment::confirmDeletion(QString title, QString message)
{
    // A local guarded pointer, which turns null by itself if the item is destroyed.
    const QPointer<QQuickItem> view(m_view);
    // With no view to ask on, the answer is no, so a missing dialog can never count as consent to
    // delete.
    if (!view)
        co_return false;
    co_return co_await showDeleteConfirmation(view, texts(),
                                              DeleteConfirmationRequest{.title = title, .message = message});
}

// Music playback is not part of this build: the same notice as every other
// music entry point.
QCoro::Task<void> ContextDownloadsScreenEnvironment::playTracks(DownloadedTracksPlayRequest request)
{
    Q_UNUSED(request);
    // Without a view the request ends with no notice, and the task still completes normally.
    if (m_view)
        showErrorSnackBar(m_view, texts().messages()->musicNotSupported());
    co_return;
}

void ContextDownloadsScreenEnvironment::openSyncRules()
{
    // An unset callback makes the call do nothing.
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
    // The window is null both when the view is gone and when the item is not in a window yet.
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    if (FocusManager *focus = window ? FocusManager::of(*window) : nullptr) {
        focus->frames().addPostFrameCallback(std::move(callback));
        // Registering does not itself ask for a frame; in an idle window the callback could
        // otherwise wait until something else causes a redraw.
        focus->frames().scheduleFrame();
        // The callback has been moved from here, so falling through would pass on an empty one.
        return;
    }
    // With no window or no focus manager there is no frame to wait for; the callback is deferred
    // this way instead of being dropped.
    runInNextTurn(std::move(callback));
}

} // namespace zorvan
