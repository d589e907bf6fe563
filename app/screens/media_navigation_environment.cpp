/*
 * Turns an item activated on a screen into the page, player or menu it opens.
 * contextMediaNavigationHooks packs the destinations as callbacks around a weak pointer to the
 * anchor item. mediaCardHooks builds the callbacks of cards on top of it: a card press runs
 * openFromCard, which makes fresh hooks and hands them to navigateToMediaItem. The view is looked
 * up at the moment of the press and tested before it is used, since the page may be gone by then.
 * The AppContext is held by address, so it has to outlive the hooks and the tasks they start.
 */
#include "app/screens/media_navigation_environment.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translations.h"
#include "app/music/navigation/music_navigation.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/screen_routes.h"
#include "app/navigation/video_player_launch_context.h"
#include "app/navigation/video_player_navigation.h"
#include "app/screens/media_detail/context_media_detail_environment.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/theme/theme_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/snack_bar.h"

#include <QPointer>
#include <QQmlEngine>

namespace zorvan {

namespace {

// `item` takes a MediaItem or a MediaPlaylist, as the two callers in mediaCardHooks show. The
// parameters other than `app` are values, so they stay in the coroutine frame after the calling
// lambda has returned.
QCoro::Task<MediaNavigationResult> openFromCard(AppContext &app, QPointer<QQuickItem> from, MediaNavigationSubject item,
                                                MediaNavigationOptions options)
{
    // A view that gave null and a page destroyed since look the same here: a warning is logged and
    // no hooks are built.
    if (!from) {
        appLogger(lcNavigation()).warning(QStringLiteral("A card was activated without a page to open its item from"));
        co_return MediaNavigationResult::unsupported;
    }
    // No setup is passed, so library switching and catalogue pages use the fallbacks of
    // contextMediaNavigationHooks.
    MediaNavigationHooks hooks = contextMediaNavigationHooks(app, from);
    const MediaNavigationResult result =
            co_await navigateToMediaItem(std::move(hooks), std::move(item), std::move(options));
    co_return result;
}

// The menu of a catalogue entry's card, over `from`: the page the catalogue
// screens registered.
QCoro::Task<void> openCatalogItemMenu(AppContext &app, QPointer<QQuickItem> from, CatalogItemMenuRequest request)
{
    if (!from)
        co_return;
    co_await openScreenRoute(screen_route::catalogItemMenu, app, from.data(), std::move(request));
}

// A catalogue entry's page over `from`, when the application has one.
QCoro::Task<void> openCatalogItemPage(AppContext &app, QPointer<QQuickItem> from, CatalogItem entry)
{
    const ScreenRoutes *routes = from ? screenRoutesOf(from) : nullptr;
    // One message covers three cases: no page, a page without a route table, and a table that
    // lacks the detail route. The log reads the key while `entry` is still whole; it is moved only
    // on the way to the route.
    if (!routes || !routes->contains(screen_route::catalogItemDetail)) {
        appLogger(lcNavigation())
                .warning(QStringLiteral("No page to open the catalog entry %1 in").arg(entry.identityKey()));
        co_return;
    }
    co_await openScreenRoute(screen_route::catalogItemDetail, app, from.data(), std::move(entry));
}

} // namespace

MediaNavigationHooks contextMediaNavigationHooks(AppContext &app, QQuickItem *anchor, MediaNavigationSetup setup)
{
    // The lambdas capture this weak pointer and not `anchor`: it turns null when the item is
    // destroyed, where the raw pointer would dangle.
    QPointer<QQuickItem> context(anchor);
    MediaNavigationHooks hooks;
    AppContext *application = &app;
    // The settings are looked up on each call, so hooks made before the settings exist give a
    // value once they do. The local shared_ptr keeps the service alive during the read.
    hooks.continueWatchingAction = [application]() -> std::optional<ContinueWatchingAction> {
        const std::shared_ptr<SettingsService> settings = application->preferences().settingsOrNull();
        if (!settings)
            return std::nullopt;
        return SettingsCatalogue::continueWatchingAction.readFrom(*settings);
    };
    hooks.episodeAction = [application]() -> std::optional<EpisodeAction> {
        const std::shared_ptr<SettingsService> settings = application->preferences().settingsOrNull();
        if (!settings)
            return std::nullopt;
        return SettingsCatalogue::episodeAction.readFrom(*settings);
    };
    hooks.isMounted = [context] { return !context.isNull(); };
    // Built now and captured by copy, because `setup` ends with this function while the hooks live
    // on.
    MediaDetailPageFactory pages = mediaDetailPageFactory(app, setup.playerPages, setup.presentFileInfo);
    hooks.openDetails = [context, pages](MediaDetailRouteArgs args) -> QCoro::Task<bool> {
        // Navigator and page are obtained when details are opened, not when the hooks are made. A
        // lost anchor, no navigator or no page from the factory all answer false.
        QPointer<Navigator> navigator = context ? Navigator::of(context) : nullptr;
        if (!navigator)
            co_return false;
        QQuickItem *page = pages(std::move(args), *navigator);
        if (!page)
            co_return false;
        const QVariant result = co_await navigator->push(page);
        // True needs a real bool: an invalid QVariant gives false, and so does the string "true",
        // which toBool() alone would accept.
        co_return result.typeId() == QMetaType::Bool &&result.toBool();
    };
    VideoPlayerPageFactory playerPages = setup.playerPages;
    // nullopt also stands for a launch that could not be prepared, which keeps that case apart
    // from a player that returned false.
    hooks.play = [application, context, playerPages](MediaItem item,
                                                     bool isOffline) -> QCoro::Task<std::optional<bool>> {
        std::shared_ptr<ScreenVideoPlayerLaunchContext> launch =
                screenPlayerLaunch(*application, context, {.pageFactory = playerPages});
        if (!launch)
            co_return std::nullopt;
        const VideoPlayerLaunchOptions options{.isOffline = isOffline};
        const std::optional<bool> result = co_await navigateToVideoPlayer(launch, std::move(item), options);
        co_return result;
    };
    hooks.openCollection = [application, context](MediaItem collection) -> QCoro::Task<bool> {
        if (!context)
            co_return false;
        const QVariant result = co_await openScreenRoute(screen_route::collectionDetail, *application, context.data(),
                                                         std::move(collection));
        // toBool() on an invalid QVariant is false, so a page that ends without a result counts as
        // no change.
        co_return result.toBool();
    };
    hooks.openPlaylist = [application, context](MediaPlaylist playlist) -> QCoro::Task<bool> {
        if (!context)
            co_return false;
        const QVariant result = co_await openScreenRoute(screen_route::playlistDetail, *application, context.data(),
                                                         std::move(playlist));
        co_return result.toBool();
    };
    hooks.selectLibrary = std::move(setup.selectLibrary);
    if (!hooks.selectLibrary) {
        // The main screen below the page, through the profile navigation.
        hooks.selectLibrary = [context](const QString &libraryGlobalKey) {
            // The engine is asked for only after the page has tested non-null. If the page is gone
            // or belongs to no QML engine, choosing a library does nothing.
            RootNavigation *root =
                    context && qmlEngine(context) ? RootNavigation::create(qmlEngine(context), nullptr) : nullptr;
            if (root)
                root->profileNavigationRegistry()->selectLibrary(libraryGlobalKey);
        };
    }
    hooks.openCatalogItem = std::move(setup.openCatalogItem);
    if (!hooks.openCatalogItem) {
        // This lambda only returns the task of a free coroutine, whose frame holds its own weak
        // pointer and entry and so does not depend on the lambda's captures.
        hooks.openCatalogItem = [application, context](CatalogItem entry) {
            return openCatalogItemPage(*application, context, std::move(entry));
        };
    }
    hooks.openArtist = [application, context](MediaItem artist) -> QCoro::Task<void> {
        if (context)
            co_await navigateToArtist(*application, context.data(), std::move(artist));
    };
    hooks.openAlbum = [application, context](MediaItem album) -> QCoro::Task<void> {
        if (context)
            co_await navigateToAlbum(*application, context.data(), std::move(album));
    };
    hooks.playTrackWithAlbumContext = [application, context](MediaItem track) -> QCoro::Task<void> {
        if (context)
            co_await playTrackWithAlbumContext(musicCallerFor(*application, context.data()), std::move(track));
    };
    return hooks;
}

ContextMediaCardEnvironment::Hooks mediaCardHooks(AppContext &app, std::function<QQuickItem *()> view)
{
    // Makes a set of detail hooks for the view of this moment and runs anew for each request.
    // Keeping one set would tie the cards to whatever view() gave first, possibly null.
    const auto detailHooks = [&app, view] {
        ContextMediaCardEnvironment::Hooks made;
        addMediaDetailNavigation(made, app, view());
        return made;
    };
    ContextMediaCardEnvironment::Hooks hooks;
    hooks.navigateToMediaItem = [&app, view](MediaItem item, MediaNavigationOptions options) {
        return openFromCard(app, view(), std::move(item), std::move(options));
    };
    hooks.navigateToPlaylist = [&app, view](MediaPlaylist playlist) {
        return openFromCard(app, view(), std::move(playlist), {});
    };
    hooks.navigateToMediaItemDetails = [detailHooks](const MediaItem &item, bool isOffline,
                                                     std::function<void(const MediaItem &)> onRefresh) {
        detailHooks().navigateToMediaItemDetails(item, isOffline, std::move(onRefresh));
    };
    hooks.showMediaContextMenu = [detailHooks](MediaContextMenuRequest request, std::optional<QPointF> at) {
        return detailHooks().showMediaContextMenu(std::move(request), at);
    };
    hooks.showCatalogItemMenu = [&app, view](const CatalogItem &entry, std::optional<QPointF> at) {
        QPointer<QQuickItem> from = view();
        const ScreenRoutes *routes = from ? screenRoutesOf(from) : nullptr;
        // Tested before a task is started: a screen without the menu route shows nothing and logs
        // nothing, whereas a missing detail page is logged.
        if (!routes || !routes->contains(screen_route::catalogItemMenu))
            return;
        runDetached(openCatalogItemMenu(app, from, CatalogItemMenuRequest{.item = entry, .position = at}),
                    QStringLiteral("The catalog item menu failed"));
    };
    hooks.showAppSnackBar = [view](const QString &text) {
        if (QQuickItem *shown = view())
            showAppSnackBar(shown, text);
    };
    return hooks;
}

} // namespace zorvan
