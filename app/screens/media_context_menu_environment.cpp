/*
 * Carries out the item menu's requests against the application's services, with dialogs and pages
 * placed over the element the menu was opened from. showMediaContextMenu makes one environment per
 * opening and hands it to a MediaContextMenuState, which runs the menu and the chosen action
 * through it. The anchor is a QPointer because the element can be destroyed during a wait, which
 * is why so many methods test it first and turn a lost anchor into an empty result or no action.
 * Playback and download requests build their launch context or dialog session afresh for each
 * call.
 */
#include "app/screens/media_context_menu_environment.h"

#include "app/catalog/services/catalog_sources_provider.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/library_refresh_notifier.h"
#include "app/music/navigation/music_navigation.h"
#include "app/music/services/music_playback_service.h"
#include "app/screens/catalog_menu_watchlist.h"
#include "app/screens/metadata_edit/item_action_pages.h"
#include "app/widgets/dialogs/collection_picker_dialog.h"
#include "app/widgets/media_parts/item_actions_log.h"
#include "app/widgets/menus/smart_deletion_handler.h"

#include "app/composition/context/app_context.h"
#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/translation_provider.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/video_player_launch_context.h"
#include "app/navigation/video_player_navigation.h"
#include "app/screens/media_detail/context_media_detail_environment.h"
#include "app/screens/media_detail/file_info_action.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/playback/external_player_service.h"
#include "app/services/playback/media_list_playback_launcher.h"
#include "app/services/plex/plex_client.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/watch/watch_state_store.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/sheets/file_info_bottom_sheet.h"
#include "app/widgets/sheets/rating_bottom_sheet.h"
#include "app/widgets/snack_bar.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <set>

namespace zorvan {

// The lookup has to exist before the extensions, which receive a raw pointer to it. Members are
// initialised in the header's declaration order and destroyed in reverse, so m_servers must stay
// declared ahead of m_extensions there. Swapped, the extensions would be built from a pointer that
// is not yet set.
ContextMediaContextMenuEnvironment::ContextMediaContextMenuEnvironment(AppContext &app, QQuickItem *anchor,
                                                                       MediaContextMenuSetup setup)
    : m_app(app),
      m_anchor(anchor),
      m_setup(std::move(setup)),
      m_servers(serverClientLookup(app.serverProvider())),
      m_extensions(std::make_unique<ProviderExtensions>(m_servers.get(), *app.texts().current())),
      m_downloads(&app.downloadProvider())
{
    // The profile id is read once, at construction, so it belongs to the profile that was active
    // when the menu was opened. Without an active profile no id is set.
    if (const std::optional<Profile> &profile = app.activeProfileProvider().activeProfile())
        m_downloads.setActiveProfileId(profile->id());
}

// Defined here because the header only forward-declares ServerClientLookup and
// CatalogMenuWatchlist, and a unique_ptr needs the complete type to delete what it owns.
ContextMediaContextMenuEnvironment::~ContextMediaContextMenuEnvironment() = default;

const i18n::Translations &ContextMediaContextMenuEnvironment::texts() const
{
    // Looked up anew at each call instead of being stored, so a later call can give another set of
    // texts than an earlier one.
    return *m_app.texts().current();
}

MediaItem ContextMediaContextMenuEnvironment::freshWatchState(const MediaItem &item) const
{
    // The store is null in a default setup and is passed on as it is.
    return WatchStateResolution::readFreshWatchState(m_setup.watchStates, item);
}

bool ContextMediaContextMenuEnvironment::isOwnerOrAdmin(const QString &serverId) const
{
    return m_app.serverManager().isOwnerOrAdmin(serverId);
}

bool ContextMediaContextMenuEnvironment::isClientOnline(const QString &serverId) const
{
    return m_app.serverManager().isClientOnline(serverId, std::nullopt);
}

std::optional<Profile> ContextMediaContextMenuEnvironment::activeProfile() const
{
    return m_app.activeProfileProvider().activeProfile();
}

bool ContextMediaContextMenuEnvironment::isOfflineMode() const
{
    return m_app.offlineMode().isOffline();
}

// A missing anchor, navigation or session provider gives null and caches nothing, so a later call
// tries again. Once made, the same watchlist is returned for the rest of this environment's life.
// The cache member is mutable because this getter is const.
MediaMenuWatchlist *ContextMediaContextMenuEnvironment::watchlist() const
{
    if (!m_watchlist) {
        RootNavigation *navigation = m_anchor ? RootNavigation::create(qmlEngine(m_anchor), nullptr) : nullptr;
        CatalogSourcesProvider *provider = navigation ? navigation->sessionCatalogSources() : nullptr;
        if (!provider)
            return nullptr;
        // The chooser captures its own copy of the guarded anchor pointer and not the environment,
        // so the copy turns null if the element is destroyed.
        m_watchlist = std::make_unique<CatalogMenuWatchlist>(
                provider, m_app.watchlistMutations(), texts(), [anchor = m_anchor](AppMenuRequest request) {
                    return presentWatchlistSourceChooser(anchor, std::move(request));
                });
    }
    return m_watchlist.get();
}

// Climbs from the anchor through its parent items and reads the "screen" property of each. A music
// page's id is noted and the climb goes on, while the first media detail page ends it. A menu
// inside an album page with a detail page further up therefore reports both albumPageId and
// detailShowId. With no anchor or no match the context comes back empty.
MediaMenuPageContext ContextMediaContextMenuEnvironment::pageContext() const
{
    MediaMenuPageContext page;
    // The nearest detail page around the element the menu was opened from.
    for (QQuickItem *item = m_anchor; item; item = item->parentItem()) {
        // An item without this property gives an invalid QVariant, whose QObject pointer is null,
        // so both tests below pass over it.
        const QVariant screen = item->property("screen");
        // The music pages sit in a layer above: known by their page's name.
        if (QObject *music = screen.value<QObject *>(); music && !page.albumPageId && !page.artistPageId) {
            // The branch is closed once either id is set, so the music page nearest to the anchor
            // wins. An empty itemId sets nothing and the search continues with the parents.
            const QString musicItemId = music->property("itemId").toString();
            if (item->objectName() == u"albumDetailScreen" && !musicItemId.isEmpty())
                page.albumPageId = musicItemId;
            else if (item->objectName() == u"artistDetailScreen" && !musicItemId.isEmpty())
                page.artistPageId = musicItemId;
        }
        auto *detail = qobject_cast<MediaDetailScreenState *>(screen.value<QObject *>());
        if (!detail)
            continue;
        const MediaItem shown = detail->metadata();
        // A season reports its show: a season "s2" whose parentId is "show9" gives "show9", the
        // same value the page of show "show9" gives with its own id.
        page.detailShowId = shown.isSeason() ? shown.parentId() : std::optional<QString>(shown.id());
        break;
    }
    return page;
}

QCoro::Task<std::optional<bool>>
ContextMediaContextMenuEnvironment::fetchDeletePermission(std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    // The cast gives null for a null client as well as for one of another kind. Both end in
    // nullopt, which is distinct from false, a refusal by the server. The query itself can also
    // answer nullopt.
    const std::shared_ptr<JellyfinClient> jellyfin = std::dynamic_pointer_cast<JellyfinClient>(client);
    if (!jellyfin)
        co_return std::nullopt;
    const std::optional<bool> allowed = co_await jellyfin->metadataEditor().fetchDeletePermission(std::move(item));
    co_return allowed;
}

// ---- presentation

QCoro::Task<std::optional<QString>> ContextMediaContextMenuEnvironment::showMenu(MediaMenuPresentation presentation)
{
    // With nowhere to show the menu the result is nullopt, the same as for a menu closed without a
    // choice, so the caller needs no separate case.
    Navigator *root = m_anchor ? rootNavigatorOf(m_anchor) : nullptr;
    if (!root || !m_anchor)
        co_return std::nullopt;
    AppMenuRequest request{.focusFirstItem = presentation.focusFirstEntry};
    // The action's id travels as the item's value and comes back as the chosen value, which is
    // turned into a string again at the end. The entries keep the order of the presentation.
    for (const MediaMenuAction &action : std::as_const(presentation.entries)) {
        AppMenuItem item{.value = action.id, .label = action.label, .icon = action.icon};
        item.isDestructive = action.isDestructive;
        request.entries.push_back(std::move(item));
    }
    QQuickWindow *window = m_anchor->window();
    // A given point is in global coordinates and is mapped into the window, rounded to whole
    // pixels. Without one the menu opens at the centre of the anchor: a card of 200 by 300 uses
    // its local point (100, 150), mapped to the scene. Without a window the position stays unset.
    if (presentation.anchor && window)
        request.position = window->mapFromGlobal(presentation.anchor->toPoint());
    else if (window)
        request.position = m_anchor->mapToScene(QPointF(m_anchor->width() / 2, m_anchor->height() / 2));
    const std::optional<QString> title = presentation.title;
    const std::optional<QVariant> chosen = co_await showAdaptiveAppMenu(*root, std::move(request), title, true);
    // An absent value and an invalid one both count as no choice.
    if (!chosen || !chosen->isValid())
        co_return std::nullopt;
    co_return chosen->toString();
}

// Remembers the item that has the focus now and returns a function that gives the focus back
// later. Without a window the returned function is empty, so it must be tested before it is
// called. A window with no focused item still gives a callable function, which then focuses
// nothing.
std::function<void()> ContextMediaContextMenuEnvironment::captureFocus()
{
    QQuickWindow *window = m_anchor ? m_anchor->window() : nullptr;
    if (!window)
        return {};
    // Both pointers are guarded because the item or the window may be gone by the time the
    // returned function runs.
    QPointer<QQuickItem> focused(window->activeFocusItem());
    QPointer<QQuickWindow> win(window);
    return [focused, win] {
        auto refocus = [focused] {
            // The state is checked when the focus is restored, not when it was captured: an item
            // hidden or disabled in the meantime is left alone.
            if (focused && focused->isVisible() && focused->isEnabled())
                focused->forceActiveFocus(Qt::OtherFocusReason);
        };
        FocusManager *focus = win ? FocusManager::of(*win) : nullptr;
        // The focus is not restored at once. Without a focus manager it waits for the next turn of
        // the event loop, otherwise for the end of a frame.
        if (!focus) {
            runInNextTurn(refocus);
            return;
        }
        focus->frames().addPostFrameCallback(refocus);
        // A frame is asked for explicitly, since the callback above runs only after one and an
        // idle window might not draw any soon.
        focus->frames().scheduleFrame();
    };
}

void ContextMediaContextMenuEnvironment::showSnackBar(const QString &text, SnackBarType type)
{
    // The zorvan:: prefix is needed here and in the other methods that share their name with a
    // free function. Inside the class the plain name finds the member first and the lookup stops
    // there.
    if (m_anchor)
        zorvan::showSnackBar(m_anchor, text, type);
}

QCoro::Task<bool> ContextMediaContextMenuEnvironment::showConfirmDialog(ConfirmDialogRequest request)
{
    // A lost anchor answers like a refusal, so an action that nobody confirmed does not go ahead.
    if (!m_anchor)
        co_return false;
    const bool confirmed = co_await zorvan::showConfirmDialog(m_anchor, texts(), std::move(request));
    co_return confirmed;
}

QCoro::Task<bool> ContextMediaContextMenuEnvironment::showDeleteConfirmation(DeleteConfirmationRequest request)
{
    if (!m_anchor)
        co_return false;
    const bool confirmed = co_await zorvan::showDeleteConfirmation(m_anchor, texts(), std::move(request));
    co_return confirmed;
}

QCoro::Task<QVariant> ContextMediaContextMenuEnvironment::showOptionPicker(OptionPickerRequest request)
{
    // The invalid QVariant is what a caller gets when there is no element to show the picker over.
    if (!m_anchor)
        co_return QVariant();
    const QVariant chosen = co_await showOptionPickerDialog(m_anchor, std::move(request));
    co_return chosen;
}

QCoro::Task<std::optional<QString>>
ContextMediaContextMenuEnvironment::showTextInputDialog(TextInputDialogRequest request)
{
    if (!m_anchor)
        co_return std::nullopt;
    const std::optional<QString> text = co_await zorvan::showTextInputDialog(m_anchor, texts(), std::move(request));
    co_return text;
}

std::function<void()> ContextMediaContextMenuEnvironment::showLoadingDialog()
{
    // The controller is shared with the returned closure, which keeps it alive until the caller
    // has closed the dialog. Without an anchor nothing is shown, but the returned function can
    // still be called.
    auto controller = std::make_shared<ScopedLoadingDialogController>();
    if (m_anchor)
        controller->show(m_anchor);
    // The returned function is a plain one and cannot wait for the dialog to close, so the closing
    // task runs detached, with a message for the case that it fails.
    return [controller] { runDetached(controller->dismiss(), QStringLiteral("Loading dialog close failed")); };
}

// ---- playback, watch state and pages

std::shared_ptr<VideoPlayerLaunchContext> ContextMediaContextMenuEnvironment::playerLaunch() const
{
    // The result can be null, and the callers below test it before they start anything.
    return screenPlayerLaunch(m_app, m_anchor, {.pageFactory = m_setup.playerPages});
}

std::shared_ptr<PlaybackLaunchContext> ContextMediaContextMenuEnvironment::listLaunch() const
{
    // Differs from playerLaunch by the playback state passed along, which is null when the setup
    // names none.
    return screenPlaybackLaunch(m_app, m_anchor, {.pageFactory = m_setup.playerPages}, m_setup.playbackState);
}

QCoro::Task<std::optional<bool>> ContextMediaContextMenuEnvironment::playFromBeginning(MediaItem item)
{
    // Here nullopt means that no launch context could be made. Otherwise the result is the one the
    // player navigation gives, which may be nullopt too.
    std::shared_ptr<VideoPlayerLaunchContext> launch = playerLaunch();
    if (!launch)
        co_return std::nullopt;
    const VideoPlayerLaunchOptions options{.resolveWatchState = false};
    const std::optional<bool> result = co_await navigateToVideoPlayer(launch, std::move(item), options);
    co_return result;
}

QCoro::Task<bool> ContextMediaContextMenuEnvironment::promptAndPlayVersion(MediaItem item)
{
    std::shared_ptr<VideoPlayerLaunchContext> launch = playerLaunch();
    // False covers both a missing launch context and a version prompt that ended without playback.
    if (!launch)
        co_return false;
    const bool played = co_await zorvan::promptAndPlayVersion(launch, std::move(item));
    co_return played;
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::launchCollectionOrPlaylist(MediaMenuSubject item, bool shuffle)
{
    std::shared_ptr<PlaybackLaunchContext> context = listLaunch();
    // These list launches return nothing the caller could test, so a missing context is written to
    // the log.
    if (!context) {
        appLogger(lcItemActions()).warning(QStringLiteral("List playback is not reachable from this screen"));
        co_return;
    }
    const ListPlaybackItem list = item;
    // The launcher is chosen from the item and is owned by this coroutine, so it lives until the
    // launch below has finished.
    std::unique_ptr<MediaListPlaybackLauncher> launcher = MediaListPlaybackLauncher::forItem(context, list);
    const CollectionLaunch options;
    co_await launcher->launchFromCollectionOrPlaylist(list, shuffle, options);
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::launchShuffledShow(MediaItem item)
{
    std::shared_ptr<PlaybackLaunchContext> context = listLaunch();
    if (!context) {
        appLogger(lcItemActions()).warning(QStringLiteral("Shuffled playback is not reachable from this screen"));
        co_return;
    }
    // The copy is taken before the item is moved into the launch call, because the launcher is
    // picked from it first.
    const ListPlaybackItem show = item;
    std::unique_ptr<MediaListPlaybackLauncher> launcher = MediaListPlaybackLauncher::forItem(context, show);
    co_await launcher->launchShuffledShow(std::move(item), true);
}

QCoro::Task<WatchMarkOutcome> ContextMediaContextMenuEnvironment::setWatched(MediaItem item, bool isOffline,
                                                                             bool watched)
{
    // The context gathers what a watch change touches: the servers, the offline watch service, the
    // notifier and the trackers. It is a local of the coroutine and so stays alive across the
    // wait.
    const WatchActionsContext context{.servers = *m_extensions,
                                      .offlineWatch = &m_app.offlineWatch(),
                                      .notifier = m_app.watchStateNotifier(),
                                      .trackers = &m_app.trackers()};
    const WatchMarkOutcome outcome = co_await WatchActions::setWatched(context, std::move(item), isOffline, watched);
    co_return outcome;
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::removeFromContinueWatching(MediaItem item)
{
    // Built from the same four parts as in setWatched; a part added to one is likely to be needed
    // in the other.
    const WatchActionsContext context{.servers = *m_extensions,
                                      .offlineWatch = &m_app.offlineWatch(),
                                      .notifier = m_app.watchStateNotifier(),
                                      .trackers = &m_app.trackers()};
    co_await WatchActions::removeFromContinueWatching(context, std::move(item));
}

QCoro::Task<void>
ContextMediaContextMenuEnvironment::navigateToMediaItemDetails(MediaItem item,
                                                               std::function<void(const MediaItem &)> onRefresh)
{
    if (!m_anchor)
        co_return;
    // The factory carries the setup's player pages and file information hook, so a detail page
    // opened from the menu uses the same ones as the menu itself.
    MediaDetailPageFactory pages = mediaDetailPageFactory(m_app, m_setup.playerPages, m_setup.presentFileInfo);
    co_await zorvan::navigateToMediaItemDetails(m_anchor, std::move(pages), std::move(item), false,
                                                std::move(onRefresh));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::openMediaDetail(MediaDetailRouteArgs args)
{
    // Unlike navigateToMediaItemDetails, this builds the page from ready route arguments and
    // pushes it itself, on the navigator found from the anchor and not on the root one that
    // showMenu uses.
    QPointer<Navigator> navigator = m_anchor ? Navigator::of(m_anchor) : nullptr;
    if (!navigator)
        co_return;
    MediaDetailPageFactory pages = mediaDetailPageFactory(m_app, m_setup.playerPages, m_setup.presentFileInfo);
    QQuickItem *page = pages(std::move(args), *navigator);
    // The factory may give no page, and then nothing is pushed.
    if (!page)
        co_return;
    co_await navigator->push(page);
}

QCoro::Task<std::optional<QString>> ContextMediaContextMenuEnvironment::downloadedVideoFilePath(QString globalKey)
{
    std::shared_ptr<VideoPlayerLaunchContext> launch = playerLaunch();
    if (!launch)
        co_return std::nullopt;
    // Two lookups are needed: the first finds which version of the item was downloaded, the second
    // finds the file of exactly that version by its media index and source id. If either finds
    // nothing, the result is nullopt.
    const std::optional<DownloadedVersion> version = co_await launch->completedDownload(globalKey);
    if (!version)
        co_return std::nullopt;
    const std::optional<QString> path =
            co_await launch->downloadedVideoFilePath(globalKey, int(version->mediaIndex), version->mediaSourceId);
    co_return path;
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::launchExternalPlayer(std::shared_ptr<MediaServerClient> client,
                                                                           MediaItem item,
                                                                           std::optional<QString> videoUrl)
{
    // The URL is optional and is passed on even when empty, so choosing what to play is then left
    // to the service.
    ExternalPlayerService::Launch launch{.client = std::move(client), .item = std::move(item)};
    launch.videoUrl = std::move(videoUrl);
    co_await ExternalPlayerService::launch(std::move(launch), externalPlayerScreen(m_app, m_anchor));
}

namespace {

QCoro::Task<void> presentFileInfoSheet(QPointer<QQuickItem> anchor,
                                       std::function<QCoro::Task<void>(QQuickItem *, MediaFileInfo, QString)> present,
                                       MediaFileInfo info, QString title, const i18n::Translations *texts)
{
    // The anchor is tested again because this runs after the file information was fetched. The
    // parameters are taken by value, so the coroutine owns them while the sheet is open; the texts
    // are the exception and must outlive it.
    if (!anchor)
        co_return;
    if (present)
        co_await present(anchor, std::move(info), std::move(title));
    else
        co_await showFileInfoBottomSheet(anchor, std::move(info), std::move(title), *texts);
}

} // namespace

QCoro::Task<void> ContextMediaContextMenuEnvironment::showFileInfo(std::shared_ptr<MediaServerClient> client,
                                                                   MediaItem item)
{
    // The hooks below capture this copy, the shared controller and the texts pointer, but not the
    // environment, so they do not depend on its lifetime.
    QPointer<QQuickItem> context(m_anchor);
    if (!context)
        co_return;
    const i18n::Translations *t = &texts();
    auto loading = std::make_shared<ScopedLoadingDialogController>();
    FileInfoActionHooks hooks{
            .showLoading =
                    [context, loading] {
                        // Showing returns the matching close function, so whoever shows the dialog
                        // also holds the means to close it.
                        loading->show(context);
                        return std::function<void()>([loading] {
                            runDetached(loading->dismiss(), QStringLiteral("Loading dialog close failed"));
                        });
                    },
            .presentSheet =
                    [context, present = m_setup.presentFileInfo, t](MediaFileInfo info, QString title) {
                        // Calls a free coroutine instead of being one itself: a coroutine lambda
                        // would lose its captures when the lambda object is destroyed, even while
                        // suspended.
                        return presentFileInfoSheet(context, present, std::move(info), std::move(title), t);
                    },
            .showError =
                    [context](const QString &text) {
                        if (context)
                            zorvan::showErrorSnackBar(context, text);
                    },
            .isMounted = [context] { return !context.isNull(); }};
    co_await showFileInfoForItem(std::move(client), std::move(item), *t, std::move(hooks));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::showRatingSheet(MediaItem item,
                                                                      std::shared_ptr<MediaServerClient> client,
                                                                      std::function<void()> onChanged)
{
    if (!m_anchor)
        co_return;
    // The hook replaces the built-in sheet completely and gets onChanged directly, so none of the
    // callbacks and trackers below are made for it.
    if (m_setup.pages.showRatingSheet) {
        co_await m_setup.pages.showRatingSheet(m_anchor, std::move(item), std::move(client), std::move(onChanged));
        co_return;
    }
    QPointer<QQuickItem> anchor = m_anchor;
    RatingBottomSheetState::Callbacks callbacks{.onRatingChanged =
                                                        [onChanged](double) {
                                                            // The new value is dropped, since onChanged only
                                                            // tells that something changed; a rating and a
                                                            // favourite change look the same to the caller. The
                                                            // test is needed because calling an empty
                                                            // std::function throws.
                                                            if (onChanged)
                                                                onChanged();
                                                        },
                                                .onFavoriteChanged =
                                                        [onChanged](bool) {
                                                            if (onChanged)
                                                                onChanged();
                                                        },
                                                .showError =
                                                        [anchor](const QString &text) {
                                                            if (anchor)
                                                                showErrorSnackBar(anchor, text);
                                                        }};
    // The tracker rows follow the accounts of the profile session open now.
    RootNavigation *navigation = RootNavigation::create(qmlEngine(m_anchor), nullptr);
    // The session's trackers are null when no navigation is found, and the sheet is still shown
    // with the application's own trackers and the mappings.
    auto trackers = std::make_shared<TrackersProviderRatingSheetTrackers>(
            texts(), navigation ? navigation->sessionTrackers() : nullptr, &m_app.appTrackers(), m_app.pallixMappings(),
            m_app.animeListsMappings());
    co_await showRatingBottomSheet(m_anchor, texts(), std::move(item), std::move(client), std::move(callbacks),
                                   std::move(trackers));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::openMetadataEditor(MediaItem item)
{
    if (!m_anchor)
        co_return;
    if (m_setup.pages.openMetadataEditor)
        co_await m_setup.pages.openMetadataEditor(m_anchor, std::move(item));
    else
        co_await pushMetadataEditScreen(m_app, m_anchor, std::move(item));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::openPlexMatch(MediaItem item)
{
    if (!m_anchor)
        co_return;
    if (m_setup.pages.openPlexMatch)
        co_await m_setup.pages.openPlexMatch(m_anchor, std::move(item));
    else
        co_await pushPlexMatchScreen(m_app, m_anchor, std::move(item));
}

QCoro::Task<bool> ContextMediaContextMenuEnvironment::unmatchItem(std::shared_ptr<MediaServerClient> client,
                                                                  MediaItem item)
{
    const std::shared_ptr<PlexClient> plex = std::dynamic_pointer_cast<PlexClient>(client);
    // Throws instead of returning false, so that false keeps its one meaning, the server's own
    // answer. A null client ends here too.
    if (!plex)
        throw NoClientAvailableException(texts().errors()->noClientAvailable());
    const bool unmatched = co_await plex->metadataEditor().unmatchItem(item.id());
    co_return unmatched;
}

// ---- opening from a card, row or page

QCoro::Task<void> showMediaContextMenu(AppContext &app, QQuickItem *anchor, MediaContextMenuRequest request,
                                       std::optional<QPointF> globalPosition, MediaContextMenuSetup setup)
{
    QPointer<QQuickItem> context(anchor);
    if (!context)
        co_return;
    // The key pairs the element's address with the item's global key, so one item shown on two
    // cards can have a menu open on each. The insertion is also the test: its second value is
    // false when the pair is already present. The address serves only as an identity and is not
    // followed.
    const std::pair<const QQuickItem *, QString> key{anchor, request.item.globalKey()};
    if (!app.openContextMenus().insert(key).second)
        co_return;
    auto env = std::make_shared<ContextMediaContextMenuEnvironment>(app, anchor, std::move(setup));
    // The item is copied while the callbacks are moved out of the request. request.keyAnchor is
    // read further down, so it must not be moved here.
    MediaContextMenuConfig config{.item = request.item,
                                  .onRefresh = std::move(request.onRefresh),
                                  .onRemoveFromContinueWatching = std::move(request.onRemoveFromContinueWatching),
                                  .onListRefresh = std::move(request.onListRefresh),
                                  .isInContinueWatching = request.isInContinueWatching,
                                  .collectionId = std::move(request.collectionId)};
    auto state = std::make_unique<MediaContextMenuState>(env, std::move(config));
    try {
        co_await state->runContextMenu(globalPosition, request.keyAnchor);
    } catch (...) {
        // The key has to leave the set on the failing path as well as the normal one. Left behind,
        // it would keep this item's menu from opening again on this element.
        app.openContextMenus().erase(key);
        throw;
    }
    app.openContextMenus().erase(key);
}

// ---- collections, playlists, downloads and deletion

DeletionNotifier *ContextMediaContextMenuEnvironment::deletionNotifier() const
{
    return &m_app.deletionNotifier();
}

LibraryRefreshNotifier *ContextMediaContextMenuEnvironment::libraryRefreshNotifier() const
{
    return &m_app.libraryRefreshNotifier();
}

QCoro::Task<std::optional<QString>> ContextMediaContextMenuEnvironment::showPickerDialog(PickerDialogConfig config)
{
    if (!m_anchor)
        co_return std::nullopt;
    co_return co_await zorvan::showPickerDialog(m_anchor.data(), texts(), std::move(config));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::deleteDownloadWithProgress(QString globalKey)
{
    // Uses the same actions object that downloads() hands out, with the profile id set in the
    // constructor.
    co_await SmartDeletionHandler::deleteWithProgress(m_anchor.data(), texts(), std::move(globalKey), m_downloads);
}

DownloadDialogSession ContextMediaContextMenuEnvironment::dialogSession() const
{
    // Made anew for each dialog, so the host follows the anchor as it is at that moment.
    return {.host = contextDownloadDialogHost(m_app, m_anchor.data()), .downloads = contextDownloadRequests(m_app)};
}

QCoro::Task<std::optional<QString>>
ContextMediaContextMenuEnvironment::showDownloadOptionsAndQueue(std::shared_ptr<MediaServerClient> client,
                                                                MediaItem item)
{
    // This method and the four below are not coroutines: they build the session at once and return
    // the task of the function they call.
    return runDownloadOptions(dialogSession(), std::move(client), std::move(item), {});
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::downloadCollection(std::shared_ptr<MediaServerClient> client,
                                                                         MediaItem collection)
{
    return runCollectionDownload(dialogSession(), std::move(client), std::move(collection));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::downloadPlaylist(std::shared_ptr<MediaServerClient> client,
                                                                       MediaPlaylist playlist)
{
    return runPlaylistDownload(dialogSession(), std::move(client), std::move(playlist));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::manageSyncRule(QString ruleKey, QString displayTitle)
{
    return runManageSyncRule(dialogSession(), std::move(ruleKey), std::move(displayTitle));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::removeSyncRule(QString ruleKey, QString displayTitle)
{
    // The title goes before the key here, the reverse of this method's own parameters and of
    // runManageSyncRule. Both are strings, so a swap would compile without complaint.
    return runRemoveSyncRuleAndSnack(dialogSession(), std::move(displayTitle), std::move(ruleKey));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::executeSyncRule(QString ruleKey)
{
    co_await m_app.downloadProvider().executeSyncRuleFor(std::move(ruleKey), m_app.serverManager());
}

// ---- music

MusicPlaybackService *ContextMediaContextMenuEnvironment::musicPlayback() const
{
    // Null without an anchor, and also when the music caller has no service, so the result must be
    // tested.
    return m_anchor ? musicCallerFor(m_app, m_anchor.data()).service.data() : nullptr;
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::playTrackWithAlbumContext(MediaItem track)
{
    if (m_anchor)
        co_await zorvan::playTrackWithAlbumContext(musicCallerFor(m_app, m_anchor.data()), std::move(track));
}

QCoro::Task<void>
ContextMediaContextMenuEnvironment::playFetchedTracks(std::function<QCoro::Task<QList<MediaItem>>()> fetch,
                                                      MusicPlayContext context)
{
    // Without an anchor the fetch function is never called, so no tracks are requested.
    if (m_anchor)
        co_await zorvan::playFetchedTracks(musicCallerFor(m_app, m_anchor.data()), std::move(fetch),
                                           std::move(context));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::playAudioPlaylist(std::shared_ptr<MediaServerClient> client,
                                                                        MediaPlaylist playlist, bool shuffle,
                                                                        std::function<void(std::exception_ptr)> onError,
                                                                        std::function<void()> onEmpty)
{
    if (!m_anchor)
        co_return;
    // The two callbacks take different ways: onEmpty goes into the options, while onError is an
    // argument of its own. With the anchor gone neither is called.
    AudioPlaylistOptions options;
    options.onEmpty = std::move(onEmpty);
    co_await zorvan::playAudioPlaylist(musicCallerFor(m_app, m_anchor.data()), std::move(client), std::move(onError),
                                       std::move(playlist), shuffle, std::move(options));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::playInstantMix(MediaItem item)
{
    if (m_anchor)
        co_await zorvan::playInstantMix(musicCallerFor(m_app, m_anchor.data()), std::move(item));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::navigateToAlbum(MediaItem album)
{
    // Opening a page takes the application and the anchor directly, where the playback methods
    // above go through a music caller.
    if (m_anchor)
        co_await zorvan::navigateToAlbum(m_app, m_anchor.data(), std::move(album));
}

QCoro::Task<void> ContextMediaContextMenuEnvironment::navigateToArtist(MediaItem artist)
{
    if (m_anchor)
        co_await zorvan::navigateToArtist(m_app, m_anchor.data(), std::move(artist));
}

} // namespace zorvan
