/*
 * Opens the detail pages of a collection, a playlist, a person's media and a hub. Each opener
 * builds an environment and a screen state over it, then hands both to one shared routine that
 * creates the QML page, chains the ownership, pushes the route and mounts the state. The returned
 * task completes with the result of the route, or with an invalid QVariant when no page could be
 * made. Hub pages can also be opened through a callback that waits for nothing.
 */
#include "app/screens/list_pages.h"

#include "app/media/media_log.h"
#include "app/navigation/navigator.h"
#include "app/screens/collection_detail_screen.h"
#include "app/screens/hub_detail_screen.h"
#include "app/screens/list_page_environments.h"
#include "app/screens/playlist/playlist_detail_screen.h"
#include "app/utils/app_logger.h"
#include "app/utils/task_helpers.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace zorvan {

namespace {

// Makes the page of `file` over `state`, pushes it and mounts the state; the
// pop unmounts it. The state and its environment go with the page.
template <typename State>
QCoro::Task<QVariant> pushPage(QQuickItem *from, const QString &file, State *state,
                               ContextDetailPageEnvironment *environment)
{
    // `file` is a reference to the caller's temporary, so it may be read only before the first
    // co_await. The task runs at once up to that point, while the temporary still exists.
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    QQmlEngine *engine = navigator ? qmlEngine(navigator) : nullptr;
    if (!engine) {
        // Nothing owns the two objects until a page exists, so the early exits delete them by
        // hand. The state goes first because it holds a reference to the environment.
        delete state;
        delete environment;
        co_return QVariant();
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/") + file));
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(state)}};
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, qmlContext(navigator)));
    if (!page) {
        appLogger(lcMedia()).warning(QStringLiteral("The page ") + file + QStringLiteral(" could not be made"),
                                     component.errorString());
        delete state;
        delete environment;
        co_return QVariant();
    }
    // Deleting the page deletes the state, and the state's children go only after its own
    // destructor body and members. The environment it refers to therefore outlives them.
    environment->setParent(state);
    state->setParent(page);
    environment->setView(page);
    Route *route = navigator->pushRoute(page);
    QPointer<State> guarded(state);
    QObject::connect(route, &Route::popped, state, [guarded](const QVariant &) {
        if (guarded)
            guarded->unmount();
    });
    // Mounting comes after the pop is connected and the view is set, because it starts the load
    // and the load may use both.
    state->mount();
    // The future is kept in the coroutine, so `route` is not touched after the wait.
    SharedFuture<QVariant> result = route->result();
    const QVariant value = co_await result;
    co_return value;
}

} // namespace

QCoro::Task<QVariant> pushCollectionDetail(AppContext &context, QQuickItem *from, MediaItem collection)
{
    // The environment is made first because the state takes a reference to it. pushPage() then
    // takes over both pointers, and either deletes them or parents them to the page.
    auto *environment = new ContextDetailPageEnvironment(context);
    auto *state = new CollectionDetailScreenState(*environment, std::move(collection));
    return pushPage(from, QStringLiteral("CollectionDetailScreen.qml"), state, environment);
}

QCoro::Task<QVariant> pushPlaylistDetail(AppContext &context, QQuickItem *from, MediaPlaylist playlist)
{
    auto *environment = new ContextDetailPageEnvironment(context);
    auto *state = new PlaylistDetailScreenState(*environment, std::move(playlist));
    return pushPage(from, QStringLiteral("playlist/PlaylistDetailScreen.qml"), state, environment);
}

QCoro::Task<QVariant> pushActorMedia(AppContext &context, QQuickItem *from, ActorMediaRequest request)
{
    auto *environment = new ContextDetailPageEnvironment(context);
    auto *state = new ActorMediaScreenState(*environment, std::move(request));
    return pushPage(from, QStringLiteral("ActorMediaScreen.qml"), state, environment);
}

QCoro::Task<QVariant> pushHubDetail(AppContext &context, QQuickItem *from, HubDetailRequest request)
{
    auto *environment = new ContextDetailPageEnvironment(context);
    auto *state = new HubDetailScreenState(*environment, std::move(request));
    return pushPage(from, QStringLiteral("HubDetailScreen.qml"), state, environment);
}

namespace {

QCoro::Task<void> openHubDetail(AppContext &context, QPointer<QQuickItem> from, HubDetailRequest request)
{
    // A null or already destroyed item opens nothing, and the task simply ends.
    if (from)
        co_await pushHubDetail(context, from, std::move(request));
}

} // namespace

std::function<void(QQuickItem *, HubDetailRequest)> hubDetailOpener(AppContext &context)
{
    // The callback keeps a reference to the context, so the context must outlive every copy of it.
    return [&context](QQuickItem *from, HubDetailRequest request) {
        runDetached(openHubDetail(context, from, std::move(request)), QStringLiteral("Opening a hub page failed"));
    };
}

} // namespace zorvan
