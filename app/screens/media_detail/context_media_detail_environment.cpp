/*
 * Connects the detail page to the running app: its services, dialogs, menus, player and
 * navigation. The interface calls hang on m_anchor, the page's item, and where it is tested a
 * missing page gives the answer that changes nothing: dismissed, false or no choice.
 * mediaDetailPageFactory creates the QML page, then this environment, then the screen state, and
 * mounts it last. addMediaDetailNavigation hands that factory to media cards, and openItemDetails
 * builds one with the same player pages and sheet presenter, so detail pages can open further
 * ones.
 */
#include "app/screens/media_detail/context_media_detail_environment.h"
#include "app/screens/media_detail/media_detail_log.h"
#include "app/widgets/sheets/file_info_bottom_sheet.h"

#include "app/composition/context/app_context.h"
#include "app/downloads/services/download_provider.h"
#include "app/i18n/translation_provider.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/screen_routes.h"
#include "app/navigation/video_player_launch_context.h"
#include "app/navigation/video_player_navigation.h"
#include "app/screens/catalog_menu_watchlist.h"
#include "app/screens/media_context_menu_environment.h"
#include "app/screens/media_detail/file_info_action.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace zorvan {

// `app` is kept by reference, here and in the dialog host lambda, so it must outlive this object.
// m_extensions is built from the pointer that m_servers holds, so m_servers has to be initialised
// before it and stay for as long as it is used.
ContextMediaDetailEnvironment::ContextMediaDetailEnvironment(
        AppContext &app, QQuickItem *anchor, std::function<void(std::optional<bool>)> close,
        VideoPlayerPageFactory playerPages,
        std::function<QCoro::Task<void>(QQuickItem *, MediaFileInfo, QString)> presentSheet)
    : m_app(app),
      m_anchor(anchor),
      m_close(std::move(close)),
      m_playerPages(std::move(playerPages)),
      m_presentSheet(std::move(presentSheet)),
      m_servers(serverClientLookup(app.serverProvider())),
      m_extensions(std::make_unique<ProviderExtensions>(m_servers.get(), *app.texts().current())),
      m_downloads(&app.downloadProvider()),
      m_dialogHosts([&app](QQuickItem *page) { return contextDownloadDialogHost(app, page); }),
      m_downloadRequests(contextDownloadRequests(app))
{}

ContextMediaDetailEnvironment::~ContextMediaDetailEnvironment() = default;

// Asks for the current translations on each call, so a caller that asks again after a language
// change gets the new texts.
const i18n::Translations &ContextMediaDetailEnvironment::texts() const
{
    return *m_app.texts().current();
}

WatchStateNotifier &ContextMediaDetailEnvironment::watchStateNotifier()
{
    return m_app.watchStateNotifier();
}

DeletionNotifier &ContextMediaDetailEnvironment::deletionNotifier()
{
    return m_app.deletionNotifier();
}

bool ContextMediaDetailEnvironment::isServerOnline(const QString &serverId) const
{
    return m_app.serverManager().isClientOnline(serverId, std::nullopt);
}

// Points into this object and is not null here. A coroutine that goes on after the page closes
// must hold the shared environment to keep the pointer valid, as retryDownload does.
DownloadProviderActions *ContextMediaDetailEnvironment::downloads()
{
    return &m_downloads;
}

bool ContextMediaDetailEnvironment::isTv() const
{
    return PlatformDetector::isTV();
}

// Null when there are no settings yet. The bare pointer does not keep them alive, so it is for
// immediate use.
SettingsService *ContextMediaDetailEnvironment::settings()
{
    return m_app.preferences().settingsOrNull().get();
}

// Found through the QML engine of the page, so it is null without a page as well as without a root
// navigation.
CatalogSourcesProvider *ContextMediaDetailEnvironment::catalogSources()
{
    RootNavigation *navigation = m_anchor ? RootNavigation::create(qmlEngine(m_anchor), nullptr) : nullptr;
    return navigation ? navigation->sessionCatalogSources() : nullptr;
}

WatchlistMutationGuard *ContextMediaDetailEnvironment::watchlistMutations()
{
    return &m_app.watchlistMutations();
}

// Not a coroutine: it passes on the task of the function it calls, and the request moves straight
// into that.
QCoro::Task<std::optional<QVariant>> ContextMediaDetailEnvironment::showWatchlistSourceChooser(AppMenuRequest request)
{
    return presentWatchlistSourceChooser(m_anchor, std::move(request));
}

// Only a Plex server has these preferences here; a server without a Plex client gives an empty
// map. Values become text when they are strings or integers, so a number 3 arrives as "3".
// Booleans, fractions and nested values are left out.
QCoro::Task<QMap<QString, QString>> ContextMediaDetailEnvironment::librarySectionPreferences(QString serverId,
                                                                                             QString libraryId)
{
    QMap<QString, QString> texts;
    const std::shared_ptr<ManagedPlexClient> managed = m_extensions->tryGetPlexClientForServer(serverId);
    // The cast also yields null when there was no client to begin with, so the one test below
    // covers both cases.
    const std::shared_ptr<PlexClient> plex = std::dynamic_pointer_cast<PlexClient>(managed);
    if (!plex)
        co_return texts;
    QMap<QString, Json> preferences = co_await plex->administration().getLibrarySectionPrefs(libraryId);
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it) {
        const Json &value = it.value();
        if (value.is_string())
            texts.insert(it.key(), QString::fromStdString(value.get<std::string>()));
        else if (value.is_number_integer())
            texts.insert(it.key(), QString::number(value.get<qint64>()));
    }
    co_return texts;
}

QCoro::Task<std::optional<QString>>
ContextMediaDetailEnvironment::resolveTmdbLogo(std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    // The service outlives the page: a late answer finds it whole.
    TmdbLogoService &logos = m_app.tmdbLogos();
    co_return co_await logos.resolveLogoUrlForItem(std::move(client), std::move(item));
}

QCoro::Task<std::optional<MediaItem>> ContextMediaDetailEnvironment::lookupOfflineMetadata(QString serverId,
                                                                                           QString ratingKey)
{
    // The provider outlives the page.
    DownloadProvider &downloads = m_app.downloadProvider();
    co_return co_await downloads.lookupOfflineMetadata(std::move(serverId), std::move(ratingKey));
}

QCoro::Task<std::optional<MediaItem>> ContextMediaDetailEnvironment::nextUnwatchedOfflineEpisode(QString showId)
{
    return m_app.offlineWatch().getNextUnwatchedEpisode(std::move(showId));
}

// A message that arrives after the page has gone is dropped.
void ContextMediaDetailEnvironment::showSnackBar(const QString &text, SnackBarType type)
{
    // The qualified name is needed: inside the class a bare showSnackBar finds this method and
    // hides the free function.
    if (m_anchor)
        zorvan::showSnackBar(m_anchor, text, type);
}

// Keeps three answers apart, because the cancel button can stand for an action of its own: for a
// cancelled download it means delete. Folding a dismissal into cancel would delete on Back.
QCoro::Task<DialogChoice> ContextMediaDetailEnvironment::showChoiceDialog(DetailChoiceDialogRequest request)
{
    if (!m_anchor)
        co_return DialogChoice::dismissed;
    // The keys are property names of ConfirmDialog.qml, so a rename there has to be repeated here.
    const QVariantMap properties{{QStringLiteral("title"), request.title},
                                 {QStringLiteral("message"), request.message},
                                 {QStringLiteral("confirmText"), request.confirmText},
                                 {QStringLiteral("cancelText"), request.cancelText},
                                 {QStringLiteral("isDestructive"), request.isDestructive}};
    const QVariant answer =
            co_await showScopedDialog(m_anchor, widgetsFile(QStringLiteral("dialogs/ConfirmDialog.qml")), properties);
    // The dialog closes with the button's flag; Back or a tap outside with null.
    if (answer.typeId() != QMetaType::Bool)
        co_return DialogChoice::dismissed;
    // Only a real boolean gets here: true is the confirm button, false the cancel button.
    co_return answer.toBool() ? DialogChoice::confirm : DialogChoice::cancel;
}

// Without a page nobody can agree, so the answer is no and the caller deletes nothing.
QCoro::Task<bool> ContextMediaDetailEnvironment::showDeleteConfirmation(QString title, QString message)
{
    if (!m_anchor)
        co_return false;
    DeleteConfirmationRequest request{.title = std::move(title), .message = std::move(message)};
    const bool confirmed = co_await zorvan::showDeleteConfirmation(m_anchor, texts(), std::move(request));
    co_return confirmed;
}

// Returns the position of the chosen option in the list it was given: the third of three options
// gives 2. Callers such as showSyncRuleActions map that number to an action, so the list order is
// part of the contract.
QCoro::Task<std::optional<int>> ContextMediaDetailEnvironment::showOptionPicker(QString title,
                                                                                QList<DetailPickerOption> options)
{
    if (!m_anchor)
        co_return std::nullopt;
    OptionPickerRequest request{.title = std::move(title)};
    for (int i = 0; i < options.size(); ++i)
        request.options << DialogOption{.icon = options.at(i).icon, .label = options.at(i).label, .value = i};
    const QVariant answer = co_await showOptionPickerDialog(m_anchor, std::move(request));
    // Must come before toInt, which turns an empty answer into 0 and would select the first
    // option.
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toInt();
}

// Shows the dialog and returns the function that closes it. That function shares ownership of the
// controller, so the controller lives until the caller drops it. Without a page nothing is shown,
// yet the caller still gets a function it can call.
std::function<void()> ContextMediaDetailEnvironment::showLoadingDialog()
{
    auto controller = std::make_shared<ScopedLoadingDialogController>();
    if (m_anchor)
        controller->show(m_anchor);
    // dismiss is a coroutine but the returned function is a plain one, so the task is run
    // detached, with a text for the log of a failure.
    return [controller] { runDetached(controller->dismiss(), QStringLiteral("Loading dialog close failed")); };
}

// An empty std::function throws when called, hence the test. No result is different from false:
// the factory's close function passes it on as an invalid QVariant.
void ContextMediaDetailEnvironment::closeScreen(std::optional<bool> result)
{
    if (m_close)
        m_close(result);
}

// When no launch context can be made for this page, nothing plays and onRefresh is not called from
// here.
QCoro::Task<void> ContextMediaDetailEnvironment::playWithRefresh(MediaItem item, bool isOffline,
                                                                 std::function<void()> onRefresh,
                                                                 bool resolveWatchState)
{
    std::shared_ptr<ScreenVideoPlayerLaunchContext> launch =
            screenPlayerLaunch(m_app, m_anchor, {.pageFactory = m_playerPages});
    if (!launch)
        co_return;
    co_await navigateToVideoPlayerWithRefresh(launch, isOffline, std::move(item), std::move(onRefresh),
                                              resolveWatchState);
}

QCoro::Task<void> ContextMediaDetailEnvironment::openActorMedia(ActorMediaRequest request)
{
    if (m_anchor)
        co_await openScreenRoute(screen_route::actorMedia, m_app, m_anchor.data(), std::move(request));
}

// The new page gets the same player pages and sheet presenter as this one. It is opened as an
// online page, which is what the final false says.
QCoro::Task<void> ContextMediaDetailEnvironment::openItemDetails(MediaItem item)
{
    if (!m_anchor)
        co_return;
    const MediaDetailPageFactory pages = mediaDetailPageFactory(m_app, m_playerPages, m_presentSheet);
    co_await navigateToMediaItemDetails(m_anchor, pages, std::move(item), false);
}

// Returns at once and lets playback run on its own, so the caller learns nothing of a failure.
void ContextMediaDetailEnvironment::playTrailer(MediaItem trailer)
{
    std::shared_ptr<ScreenVideoPlayerLaunchContext> launch =
            screenPlayerLaunch(m_app, m_anchor, {.pageFactory = m_playerPages});
    if (!launch)
        return;
    // The coroutine lambda captures nothing on purpose: `play` is destroyed when this method
    // returns while the coroutine may still run. Parameters are stored in the coroutine frame,
    // captures are not.
    auto play = [](std::shared_ptr<VideoPlayerLaunchContext> context, MediaItem item) -> QCoro::Task<void> {
        co_await navigateToVideoPlayer(std::move(context), std::move(item));
    };
    runDetached(play(launch, std::move(trailer)), QStringLiteral("Trailer playback failed"));
}

// False covers both a page from which the player cannot be launched and a call that ended without
// playing.
QCoro::Task<bool> ContextMediaDetailEnvironment::promptAndPlayVersion(MediaItem item)
{
    std::shared_ptr<ScreenVideoPlayerLaunchContext> launch =
            screenPlayerLaunch(m_app, m_anchor, {.pageFactory = m_playerPages});
    if (!launch)
        co_return false;
    const bool played = co_await zorvan::promptAndPlayVersion(launch, std::move(item));
    co_return played;
}

QCoro::Task<bool> ContextMediaDetailEnvironment::launchShuffledShow(MediaItem item)
{
    std::shared_ptr<PlaybackLaunchContext> context =
            screenPlaybackLaunch(m_app, m_anchor, {.pageFactory = m_playerPages});
    if (!context) {
        appLogger(lcMediaDetail()).warning(QStringLiteral("Shuffled playback is not reachable from this screen"));
        co_return false;
    }
    // Taken before `item` is moved into launchShuffledShow below, since the launcher is chosen
    // from it.
    const ListPlaybackItem show = item;
    // Owned by the coroutine frame, so the launcher lives until its own task has finished.
    std::unique_ptr<MediaListPlaybackLauncher> launcher = MediaListPlaybackLauncher::forItem(context, show);
    const PlayQueueResult result = co_await launcher->launchShuffledShow(std::move(item), true);
    // Every other outcome of the queue, whatever its reason, counts as not launched.
    co_return std::holds_alternative<PlayQueueSuccess>(result);
}

QCoro::Task<WatchMarkOutcome> ContextMediaDetailEnvironment::setWatched(MediaItem item, bool isOffline, bool watched)
{
    // The context is a local of the coroutine frame and so lasts until the marking is done.
    const WatchActionsContext context{.servers = *m_extensions,
                                      .offlineWatch = &m_app.offlineWatch(),
                                      .notifier = m_app.watchStateNotifier(),
                                      .trackers = &m_app.trackers()};
    const WatchMarkOutcome outcome = co_await WatchActions::setWatched(context, std::move(item), isOffline, watched);
    co_return outcome;
}

// Wraps the item and its refresh callback in a request and goes on through showItemMenu, so both
// ways into the menu use the same setup.
QCoro::Task<void> ContextMediaDetailEnvironment::showMoreActions(MediaItem item,
                                                                 std::function<void(const MediaItem &)> onRefresh,
                                                                 std::optional<QPointF> position)
{
    if (!m_anchor)
        co_return;
    MediaContextMenuRequest request{.item = std::move(item), .onRefresh = std::move(onRefresh)};
    co_await showItemMenu(std::move(request), position);
}

QCoro::Task<void> ContextMediaDetailEnvironment::showItemMenu(MediaContextMenuRequest request,
                                                              std::optional<QPointF> position)
{
    if (!m_anchor)
        co_return;
    // Gives the menu this page's player pages and sheet presenter, so that what it opens looks the
    // same as from the page itself.
    MediaContextMenuSetup setup{.playerPages = m_playerPages, .presentFileInfo = m_presentSheet};
    co_await showMediaContextMenu(m_app, m_anchor, std::move(request), position, std::move(setup));
}

// The fallback versions come from the caller; the download action passes those of the full
// metadata on screen.
QCoro::Task<std::optional<DownloadVersionConfig>>
ContextMediaDetailEnvironment::resolveDownloadVersion(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                      QList<MediaVersion> fallbackVersions)
{
    return askDownloadVersion(m_anchor, texts(), std::move(item), std::move(client), std::move(fallbackVersions));
}

// Made anew for each dialog, because the host is tied to the page as it is at that moment.
DownloadDialogSession ContextMediaDetailEnvironment::dialogSession() const
{
    return {.host = m_dialogHosts(m_anchor), .downloads = m_downloadRequests};
}

// An empty onDelete means that there is no finished download to delete. The returned text is for
// the caller to show; none means no message.
QCoro::Task<std::optional<QString>>
ContextMediaDetailEnvironment::showDownloadOptionsAndQueue(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                           std::function<QCoro::Task<void>()> onDelete)
{
    return runDownloadOptions(dialogSession(), std::move(client), std::move(item), std::move(onDelete));
}

QCoro::Task<std::optional<QString>> ContextMediaDetailEnvironment::confirmAndRemoveSyncRule(QString title,
                                                                                            QString ruleKey)
{
    return runConfirmAndRemoveSyncRule(dialogSession(), std::move(title), std::move(ruleKey));
}

// A rule without a known count starts the dialog at 0.
QCoro::Task<bool> ContextMediaDetailEnvironment::editSyncRuleCount(std::optional<int> current, QString title,
                                                                   QString ruleKey)
{
    return runEditSyncRuleCount(dialogSession(), current.value_or(0), std::move(title), std::move(ruleKey));
}

// The returned factory keeps `app` by reference, so the app must outlive it, while the other two
// arguments are copied into it. The factory throws a StateError when there is no engine or the
// page cannot be created.
MediaDetailPageFactory
mediaDetailPageFactory(AppContext &app, VideoPlayerPageFactory playerPages,
                       std::function<QCoro::Task<void>(QQuickItem *, MediaFileInfo, QString)> presentSheet)
{
    return [&app, playerPages, presentSheet](MediaDetailRouteArgs args, Navigator &navigator) -> QQuickItem * {
        QQmlEngine *engine = qmlEngine(&navigator);
        if (!engine)
            throw StateError(QStringLiteral("No engine to show the detail page in"));
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/media_detail/MediaDetailScreen.qml")));
        // The page is created in the navigator's QML context. It does not depend on the component,
        // which is a local and is destroyed on return.
        auto *page = qobject_cast<QQuickItem *>(component.create(qmlContext(&navigator)));
        if (!page)
            throw StateError(QStringLiteral("The detail page could not be made: ") + component.errorString());
        // The close function can run long after this call, so it holds both objects weakly and
        // tests them on use.
        QPointer<Navigator> nav(&navigator);
        QPointer<QQuickItem> anchor(page);
        // Pops only while this page is the current route. If a player or another detail page lies
        // on top, pop would close that one, so the call does nothing.
        auto close = [nav, anchor](std::optional<bool> result) {
            if (!nav || !anchor || !nav->currentRoute() || nav->currentRoute()->item() != anchor)
                return;
            nav->pop(result ? QVariant(*result) : QVariant());
        };
        auto env = std::make_shared<ContextMediaDetailEnvironment>(app, page, close, playerPages, presentSheet);
        auto *state = new MediaDetailScreenState(std::move(args), env, page);
        // The page gets its state before mount() runs, so whatever mounting sets off already finds
        // the state in place.
        page->setProperty("screen", QVariant::fromValue(state));
        state->mount();
        return page;
    };
}

// A context menu hook that is already set is kept, while the detail page hook is replaced in any
// case. The anchor is held weakly because the hooks may be called after its page has gone.
void addMediaDetailNavigation(ContextMediaCardEnvironment::Hooks &hooks, AppContext &app, QQuickItem *anchor,
                              VideoPlayerPageFactory playerPages, FileInfoSheetPresenter presentSheet)
{
    QPointer<QQuickItem> context(anchor);
    if (!hooks.showMediaContextMenu) {
        hooks.showMediaContextMenu = [&app, context, playerPages, presentSheet](MediaContextMenuRequest request,
                                                                                std::optional<QPointF> at) {
            MediaContextMenuSetup setup{.playerPages = playerPages, .presentFileInfo = presentSheet};
            return showMediaContextMenu(app, context, std::move(request), at, std::move(setup));
        };
    }
    // playerPages is moved from here, so this has to stay below the menu hook, which copies it.
    MediaDetailPageFactory pages = mediaDetailPageFactory(app, std::move(playerPages), presentSheet);
    hooks.navigateToMediaItemDetails = [context, pages](const MediaItem &item, bool isOffline,
                                                        std::function<void(const MediaItem &)> onRefresh) {
        if (!context)
            return;
        // The hook returns nothing, so the navigation runs detached and a failure is reported with
        // this text.
        runDetached(navigateToMediaItemDetails(context, pages, item, isOffline, std::move(onRefresh)),
                    QStringLiteral("Opening the detail page failed"));
    };
}

} // namespace zorvan
