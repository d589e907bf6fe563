/*
 * Connects the now-playing screen to the running application: navigation, sheets, menus, server
 * clients and texts. pushNowPlayingScreen() builds the environment, the screen state and the QML
 * page, ties their lifetimes together, pushes the route and waits for its result. The environment
 * works through the view it is given before the push, and most of its methods look up the
 * navigator or service afresh, since either can go away while the screen is open. Longer work,
 * such as menus and opening an artist, runs as detached tasks with a message for the log.
 */
#include "app/music/screens/now_playing_page.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_manager.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/music/navigation/music_navigation.h"
#include "app/music/services/music_log.h"
#include "app/music/widgets/queue_sheet.h"
#include "app/navigation/navigator.h"
#include "app/navigation/view_handle.h"
#include "app/screens/media_context_menu_environment.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/menus/app_menu.h"
#include "app/widgets/menus/media_context_menu.h"
#include "app/widgets/snack_bar.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace zorvan {

namespace {

constexpr IconGlyph sleepTimerIcon{0xEF44};

ViewHandle handleOf(QQuickItem *view)
{
    ViewHandle handle;
    handle.setView(view);
    return handle;
}

// The item menu of the track over `anchor`, with the host's entries at its end.
QCoro::Task<void> runTrackMenu(AppContext &app, QPointer<QQuickItem> anchor, MediaItem track,
                               QList<MediaMenuExtraEntry> extra)
{
    if (!anchor)
        co_return;
    // Identifies an open menu by anchor and track together. A second request for the same pair
    // ends below, while another track or another anchor may open its own menu. The anchor's
    // address serves only for comparison, so the key can still be erased after the anchor is gone.
    const std::pair<const QQuickItem *, QString> key{anchor.data(), track.globalKey()};
    if (!app.openContextMenus().insert(key).second)
        co_return;
    auto environment = std::make_shared<ContextMediaContextMenuEnvironment>(app, anchor.data());
    MediaContextMenuConfig config{.item = track, .extraEntries = std::move(extra)};
    auto state = std::make_unique<MediaContextMenuState>(environment, std::move(config));
    // Worked out before the wait, after which the anchor may no longer exist. For an anchor of 40
    // by 40 this is its point (20, 20) in global coordinates.
    const QPointF centre = anchor->mapToGlobal(QPointF(anchor->width() / 2, anchor->height() / 2));
    std::exception_ptr failure;
    try {
        co_await state->runContextMenu(std::nullopt, centre);
    } catch (...) {
        // Held back so that the key is erased on failure too; a key left in the set would block
        // this menu for the same anchor and track from then on.
        failure = std::current_exception();
    }
    app.openContextMenus().erase(key);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

ContextNowPlayingScreenEnvironment::ContextNowPlayingScreenEnvironment(AppContext &context,
                                                                       MusicPlaybackService *service)
    : m_context(context), m_service(service), m_servers(serverClientLookup(context.serverProvider()))
{}

ContextNowPlayingScreenEnvironment::~ContextNowPlayingScreenEnvironment()
{
    // Ends the token scope that showSleepTimerSheet() waits under, so an open sheet does not
    // resume into a destroyed environment.
    m_life.end();
}

MusicPlaybackService *ContextNowPlayingScreenEnvironment::service() const
{
    // A disposed service counts as none, so callers need only one null check.
    return m_service && !m_service->isDisposed() ? m_service.data() : nullptr;
}

bool ContextNowPlayingScreenEnvironment::isTv() const
{
    return PlatformDetector::isTV();
}

bool ContextNowPlayingScreenEnvironment::isDesktop() const
{
    return PlatformDetector::isDesktopOS();
}

bool ContextNowPlayingScreenEnvironment::reducedEffects() const
{
    return m_context.devicePerformance().isReduced();
}

bool ContextNowPlayingScreenEnvironment::isKeyboardMode() const
{
    return handleOf(m_view).isKeyboardMode();
}

bool ContextNowPlayingScreenEnvironment::isShown() const
{
    Navigator *navigator = m_view ? Navigator::of(m_view) : nullptr;
    // True while the view has a route of its own, even when another route covers it.
    return navigator && navigator->routeOf(m_view);
}

bool ContextNowPlayingScreenEnvironment::canPop() const
{
    Navigator *navigator = m_view ? Navigator::of(m_view) : nullptr;
    // Both conditions count: the navigator must have something to pop, and this view must still
    // belong to one of its routes.
    return navigator && navigator->canPop() && navigator->routeOf(m_view);
}

void ContextNowPlayingScreenEnvironment::pop()
{
    // Only the screen's own route, wherever it stands: on top it leaves as
    // Back has it leave (with its exit), under another route at once.
    Navigator *navigator = m_view ? Navigator::of(m_view) : nullptr;
    Route *route = navigator ? navigator->routeOf(m_view) : nullptr;
    if (!route)
        return;
    if (route == navigator->currentRoute())
        navigator->maybePop();
    else
        navigator->removeRoute(route);
}

void ContextNowPlayingScreenEnvironment::afterNextFrame(std::function<void()> action)
{
    handleOf(m_view).afterNextFrame(std::move(action));
}

void ContextNowPlayingScreenEnvironment::showErrorSnackBar(const QString &text)
{
    if (m_view)
        zorvan::showErrorSnackBar(m_view, text);
}

QCoro::Task<std::optional<QString>>
ContextNowPlayingScreenEnvironment::showSleepTimerSheet(QList<NowPlayingSleepEntry> entries)
{
    Navigator *root = m_view ? rootNavigatorOf(m_view) : nullptr;
    // With nowhere to show the sheet the answer is the same as for a sheet closed without a
    // choice.
    if (!root)
        co_return std::nullopt;
    AppMenuRequest request;
    for (const NowPlayingSleepEntry &entry : entries) {
        AppMenuItem item;
        // The id travels as the menu value and comes back as the result, where it is turned into a
        // string again.
        item.value = entry.id;
        item.label = entry.label;
        item.icon = entry.icon;
        item.selected = entry.checked;
        request.entries.emplace_back(std::move(item));
    }
    request.focusFirstItem = isKeyboardMode();
    const QString title = texts().music()->sleepTimer();
    // The sheet can stay open longer than this environment lives, hence the guarded wait.
    const std::optional<QVariant> choice = co_await m_life.guard(showAdaptiveAppMenu(*root, std::move(request), title));
    if (!choice)
        co_return std::nullopt;
    co_return choice->toString();
}

QQuickItem *ContextNowPlayingScreenEnvironment::frame() const
{
    // The content inside the screen's own sheet host, so sheets open over the screen.
    if (!m_view)
        return nullptr;
    auto *content = m_view->findChild<QQuickItem *>(QStringLiteral("now_playing_space_holder"));
    // If the holder is not found, the sheet opens from the whole view.
    return content ? content : m_view.data();
}

void ContextNowPlayingScreenEnvironment::showQueueSheet()
{
    if (QQuickItem *from = frame(); from && service())
        runDetached(zorvan::showQueueSheet(from, service()), QStringLiteral("Music: the queue sheet failed"));
}

std::shared_ptr<MediaServerClient> ContextNowPlayingScreenEnvironment::clientFor(const QString &serverId) const
{
    const ProviderExtensions servers(m_servers.get(), texts());
    // An empty id is passed on as no id, which leaves the choice of a client to the fallback. The
    // helper is made for each call and so uses the texts of the current language.
    return servers.tryGetMediaClientWithFallback(serverId.isEmpty() ? std::nullopt : std::optional<QString>(serverId));
}

bool ContextNowPlayingScreenEnvironment::hasServerClient(const QString &serverId) const
{
    return clientFor(serverId) != nullptr;
}

void ContextNowPlayingScreenEnvironment::openArtistById(const MediaItem &track, const QString &artistId)
{
    // A track without a server id goes through the same fallback as an empty id.
    std::shared_ptr<MediaServerClient> client = clientFor(track.serverId().value_or(QString()));
    if (!client || !m_view)
        return;
    // Qualified because the member of the same name hides the free function.
    runDetached(zorvan::openArtistById(musicCallerFor(m_context, m_view), std::move(client), artistId),
                QStringLiteral("Music: opening the artist failed"));
}

void ContextNowPlayingScreenEnvironment::showTrackMenu(const MediaItem &track, QQuickItem *anchor,
                                                       std::function<void()> onSleepTimer)
{
    QList<MediaMenuExtraEntry> extra{MediaMenuExtraEntry{.icon = sleepTimerIcon.codePoint,
                                                         .label = texts().music()->sleepTimer(),
                                                         .onSelected = std::move(onSleepTimer)}};
    // Without an anchor the menu is centred on the screen itself. The task takes the track by
    // value and the anchor as a QPointer, so neither argument has to outlive this call.
    runDetached(runTrackMenu(m_context, QPointer<QQuickItem>(anchor ? anchor : m_view.data()), track, std::move(extra)),
                QStringLiteral("Music: the track menu failed"));
}

const i18n::Translations &ContextNowPlayingScreenEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

QCoro::Task<QVariant> pushNowPlayingScreen(AppContext &context, QQuickItem *from, NowPlayingScreenRequest request)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    // The navigator's engine is preferred, as the page will live under the navigator; that of
    // `from` is the second choice.
    QQmlEngine *engine = navigator ? qmlEngine(navigator) : nullptr;
    if (!engine)
        engine = from ? qmlEngine(from) : nullptr;
    if (!navigator || !engine || !request.service || request.service->isDisposed())
        co_return QVariant();
    auto *environment = new ContextNowPlayingScreenEnvironment(context, request.service);
    auto *state = new NowPlayingScreenState(*environment);
    // Ownership forms a chain of page, state and environment. The state refers to the environment,
    // and a QObject deletes its children only after the derived destructor has run, so the
    // reference holds to the state's end.
    environment->setParent(state);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/music/screens/NowPlayingScreen.qml")));
    // Passed as an initial property so that the page's bindings find the state at their first
    // evaluation instead of a null `screen`.
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(state)}};
    QQmlContext *parentContext = qmlContext(navigator) ? qmlContext(navigator) : engine->rootContext();
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, parentContext));
    if (!page) {
        appLogger(lcMusic()).warning(QStringLiteral("Music: the now-playing screen could not be made"),
                                     component.errorString());
        // Takes the environment with it as its child; without a page nothing else owns the two.
        delete state;
        co_return QVariant();
    }
    page->setObjectName(screen_route::nowPlaying);
    state->setParent(page);
    // Set before the push, so that anything the page asks of the environment while it is being
    // shown already finds the view.
    environment->setView(page);
    Route *route = navigator->pushRoute(page);
    // A copy of the shared future in the coroutine's frame, so the wait does not depend on the
    // route object, which may be gone when the result arrives.
    const SharedFuture<QVariant> result = route->result();
    const QVariant value = co_await result;
    co_return value;
}

void registerNowPlayingScreenRoute(ScreenRoutes &routes)
{
    routes.add<NowPlayingScreenRequest>(screen_route::nowPlaying, &pushNowPlayingScreen);
}

} // namespace zorvan
