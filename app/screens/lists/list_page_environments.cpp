/*
 * Connects the search page and the list pages to the app context, so the pages reach servers,
 * settings, downloads, dialogs and playback through two environment objects. Most calls forward to
 * a service looked up on the context at that moment. Calls that open interface first ask the view
 * handle for the current item, because the view arrives after construction and may be absent. Long
 * operations are coroutine tasks, some awaited here and some handed straight to the caller. The
 * list environment also keeps a set of sync rule keys, which turns frequent download notifications
 * into a signal about rules alone.
 */
#include "app/screens/lists/list_page_environments.h"

#include "app/screens/lists/list_pages.h"
#include "app/screens/media_detail/context_media_detail_environment.h"
#include "app/screens/media_navigation_environment.h"

#include "app/composition/context/app_context.h"
#include "app/downloads/services/download_provider.h"
#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/music/navigation/music_navigation.h"
#include "app/navigation/navigator.h"
#include "app/navigation/video_player_launch_context.h"
#include "app/services/home/data_aggregation_service.h"
#include "app/services/servers/hidden_libraries_provider.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/media_parts/item_actions_log.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "app/widgets/snack_bar.h"

#include <QQuickWindow>

namespace zorvan {

namespace {

// The page's cards, made for the view the page has when a card asks (the view
// comes after the environment).
ContextMediaCardEnvironment::Hooks cardHooks(AppContext &context, const ViewHandle &view)
{
    // The lambda captures the caller's view handle by reference, not a copy, so a view set later
    // is found. The handle must therefore outlive the hooks; both callers pass their own member.
    return mediaCardHooks(context, [&view] { return view.view(); });
}

// The keys of the active profile's sync rules.
QSet<QString> currentSyncRuleKeys(DownloadProvider &provider)
{
    // As a set, the result ignores rule order and repeated keys, which lets two snapshots be
    // compared with a plain ==.
    QSet<QString> keys;
    for (const db::SyncRuleItem &rule : provider.syncRules().syncRules())
        keys.insert(rule.globalKey);
    return keys;
}

} // namespace

// ---- the view ----

// ---- search ----

ContextSearchScreenEnvironment::ContextSearchScreenEnvironment(AppContext &context, HiddenLibrariesProvider *hidden,
                                                               LibrariesProvider *libraries, QObject *parent)
    : SearchScreenEnvironment(parent), m_context(context), m_hidden(hidden), m_libraries(libraries)
{
    // The provider is optional. Without one no change signal is ever forwarded, and the hidden
    // keys read as an empty set.
    if (hidden)
        connect(hidden, &HiddenLibrariesProvider::changed, this, &SearchScreenEnvironment::hiddenLibrariesChanged);
}

ContextSearchScreenEnvironment::~ContextSearchScreenEnvironment() = default;

const i18n::Translations &ContextSearchScreenEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

QStringList ContextSearchScreenEnvironment::visibleOnlineServerIds() const
{
    // Hidden libraries play no part in this list; they reach the search separately, as a set of
    // keys.
    return m_context.serverProvider().onlineServerIds();
}

bool ContextSearchScreenEnvironment::showsServerNames() const
{
    // Compares the total rather than the number of online ids: a total of 1 gives false, 2 gives
    // true.
    return m_context.serverProvider().totalServerCount() > 1;
}

QCoro::Task<void> ContextSearchScreenEnvironment::hiddenLibrariesLoaded()
{
    // With no provider there is nothing to wait for, and the task completes without suspending.
    if (HiddenLibrariesProvider *hidden = m_hidden.data()) {
        // The future is kept in a local, so it lives in the coroutine frame across the wait and
        // the provider pointer is not used again afterwards.
        SharedFuture<void> loaded = hidden->initFuture();
        co_await loaded;
    }
}

QSet<QString> ContextSearchScreenEnvironment::hiddenLibraryKeys() const
{
    return m_hidden ? m_hidden->hiddenLibraryKeys() : QSet<QString>();
}

QCoro::Task<SearchAggregation> ContextSearchScreenEnvironment::searchAcrossServers(QString query,
                                                                                   AbortController *abort,
                                                                                   QSet<QString> hiddenLibraryKeys)
{
    // The query and the key set are by-value parameters, so they live in this coroutine's frame
    // until the search ends. The abort controller is a bare pointer: its owner must keep it alive
    // that long.
    SearchAggregation result =
            co_await m_context.dataAggregation().searchAcrossServers(query, abort, hiddenLibraryKeys);
    co_return result;
}

std::shared_ptr<MediaServerClient> ContextSearchScreenEnvironment::clientForServer(const QString &serverId) const
{
    return m_context.serverProvider().getClientForServer(serverId);
}

std::optional<QString> ContextSearchScreenEnvironment::libraryLabelFor(const MediaItem &item) const
{
    // Without a libraries provider no item gets a label.
    return m_libraries ? m_libraries->libraryLabelFor(item) : std::nullopt;
}

void ContextSearchScreenEnvironment::focusSideRail()
{
    // An unset callback makes this a no-op.
    if (onFocusSideRail)
        onFocusSideRail();
}

MediaCardEnvironment &ContextSearchScreenEnvironment::cards()
{
    // Built on the first request and reused, so later calls return the same object. The reference
    // is valid only as long as this environment.
    if (!m_cards)
        m_cards = std::make_unique<ContextMediaCardEnvironment>(m_context, nullptr, cardHooks(m_context, m_view));
    return *m_cards;
}

// ---- list pages ----

ContextDetailPageEnvironment::ContextDetailPageEnvironment(AppContext &context, QObject *parent)
    : DetailPageEnvironment(parent),
      m_context(context),
      m_lookup(serverClientLookup(context.serverProvider())),
      m_dialogHosts([&context](QQuickItem *anchor) { return contextDownloadDialogHost(context, anchor); }),
      m_downloads(contextDownloadRequests(context)),
      m_ruleKeys(currentSyncRuleKeys(context.downloadProvider()))
{
    // The key snapshot is taken in the initialiser list, before this connection, so the first
    // notification is compared with the rules present at construction.
    connect(&context.downloadProvider(), &DownloadProvider::changed, this,
            &ContextDetailPageEnvironment::onDownloadsChanged);
}

ContextDetailPageEnvironment::~ContextDetailPageEnvironment() = default;

const i18n::Translations &ContextDetailPageEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

QCoro::Task<bool> ContextDetailPageEnvironment::confirmDeletion(DeleteConfirmationRequest request)
{
    // Without a view nobody can be asked, and the answer is false, the same as a refusal. Callers
    // cannot tell the two apart.
    QQuickItem *view = m_view.view();
    if (!view)
        co_return false;
    const bool confirmed = co_await showDeleteConfirmation(view, texts(), std::move(request));
    co_return confirmed;
}

MediaCardEnvironment &ContextDetailPageEnvironment::cards()
{
    if (!m_cards)
        m_cards = std::make_unique<ContextMediaCardEnvironment>(m_context, nullptr, cardHooks(m_context, m_view));
    return *m_cards;
}

ListPageViewSettings ContextDetailPageEnvironment::viewSettings() const
{
    using K = SettingsCatalogue;
    SettingsService &settings = m_context.preferences().settingsInstance();
    // Returns a snapshot by value; a later settings change shows only when this is called again.
    // Any view mode other than list counts as not list.
    return {.listMode = K::viewMode.readFrom(settings) == ViewMode::list,
            .density = int(K::libraryDensity.readFrom(settings)),
            .tvFullCardLayout = K::tvFullCardLayout.readFrom(settings),
            .isTv = PlatformDetector::isTV()};
}

QCoro::Task<void> ContextDetailPageEnvironment::showSheet(QString page, QObject *state)
{
    const QPointer<QQuickItem> view(m_view.view());
    if (!view)
        co_return;
    // The page name is appended unchanged, so "Some.qml" becomes "qrc:/Zorvan/screens/Some.qml";
    // it must include the extension.
    const QUrl url(QStringLiteral("qrc:/Zorvan/screens/") + page);
    // The state travels as a bare pointer under the name "sheet", which the QML page has to use
    // too. Ownership stays with the caller.
    const QVariantMap properties{{QStringLiteral("sheet"), QVariant::fromValue(state)}};
    const AdaptiveSheetOptions options{.showDragHandle = true};
    co_await OverlaySheetController::showAdaptivePage(view, url, properties, options);
}

void ContextDetailPageEnvironment::closeSheet()
{
    if (QQuickItem *view = m_view.view())
        OverlaySheetController::closeAdaptive(view);
}

QCoro::Task<void> ContextDetailPageEnvironment::launchListPlayback(ListPlaybackRequest request)
{
    std::shared_ptr<PlaybackLaunchContext> context = screenPlaybackLaunch(m_context, m_view.view());
    // Without a launch context the request ends with a log entry only; the caller's task still
    // completes normally.
    if (!context) {
        appLogger(lcItemActions()).warning(QStringLiteral("List playback is not reachable from this screen"));
        co_return;
    }
    const ListPlaybackItem list = request.subject;
    // The launcher is a local of this coroutine, so it stays alive until the awaited launch has
    // finished.
    std::unique_ptr<MediaListPlaybackLauncher> launcher = MediaListPlaybackLauncher::forItem(context, list);
    const CollectionLaunch options{.startItem = std::move(request.startItem),
                                   .showLoadingIndicator = request.showLoadingIndicator};
    co_await launcher->launchFromCollectionOrPlaylist(list, request.shuffle, options);
}

QCoro::Task<void> ContextDetailPageEnvironment::playAudioPlaylist(AudioPlaylistRequest request)
{
    QQuickItem *view = m_view.view();
    // Returning here leaves onError uncalled, so the caller gets no report that nothing was
    // played.
    if (!view)
        co_return;
    AudioPlaylistOptions options{.preloadedItems = std::move(request.preloadedItems),
                                 .startTrack = std::move(request.startTrack)};
    // The namespace qualifier is needed: the bare name would find this member function instead of
    // the free one. Each move takes a different field, so reading the shuffle flag among them is
    // sound in any evaluation order.
    co_await zorvan::playAudioPlaylist(musicCallerFor(m_context, view), std::move(request.client),
                                       std::move(request.onError), std::move(request.playlist), request.shuffle,
                                       std::move(options));
}

DownloadDialogSession ContextDetailPageEnvironment::dialogSession() const
{
    // Made anew for each operation so the dialog host is built from the view of that moment, not
    // one remembered from construction.
    return {.host = m_dialogHosts(m_view.view()), .downloads = m_downloads};
}

void ContextDetailPageEnvironment::onDownloadsChanged()
{
    // Progress notifies the provider several times a second; the pages only
    // follow which rules exist.
    QSet<QString> keys = currentSyncRuleKeys(m_context.downloadProvider());
    // With keys {a, b} before and after, a progress tick stops here; adding c passes. A rule
    // edited under the same key also stops here, since only keys are compared.
    if (keys == m_ruleKeys)
        return;
    // Stored before the signal, so a slot that leads back here compares against the new set and
    // does not emit again.
    m_ruleKeys = std::move(keys);
    Q_EMIT syncRulesChanged();
}

QString ContextDetailPageEnvironment::syncRuleKeyFor(const QString &serverId, const QString &itemId) const
{
    return m_context.downloadProvider().syncRules().syncRuleKeyFor(serverId, itemId);
}

bool ContextDetailPageEnvironment::hasSyncRule(const QString &key) const
{
    // Asks the provider directly instead of the stored snapshot, which serves change detection
    // only.
    return m_context.downloadProvider().syncRules().hasSyncRule(key);
}

QCoro::Task<void> ContextDetailPageEnvironment::manageSyncRule(QString key, QString title)
{
    // Not a coroutine itself: the callee's task is returned directly, and the arguments are moved
    // into the call.
    return runManageSyncRule(dialogSession(), std::move(key), std::move(title));
}

QCoro::Task<void> ContextDetailPageEnvironment::removeSyncRule(QString key, QString title)
{
    // The title goes before the key here, the reverse of runManageSyncRule. Both are QString, so
    // the compiler would not notice a swap.
    return runRemoveSyncRuleAndSnack(dialogSession(), std::move(title), std::move(key));
}

QCoro::Task<std::optional<QString>> ContextDetailPageEnvironment::downloadList(ListDownloadRequest request)
{
    return runListDownloadOptions(dialogSession(), std::move(request.client), std::move(request.items),
                                  std::move(request.listItem), std::move(request.listKind));
}

QCoro::Task<void> ContextDetailPageEnvironment::downloadPlaylist(std::shared_ptr<MediaServerClient> client,
                                                                 MediaPlaylist playlist)
{
    return runPlaylistDownload(dialogSession(), std::move(client), std::move(playlist));
}

void ContextDetailPageEnvironment::notifyCollectionsChanged()
{
    // Announced through the app-wide notifier, not through a signal of this environment.
    m_context.libraryRefreshNotifier().notifyCollectionsChanged();
}

} // namespace zorvan
