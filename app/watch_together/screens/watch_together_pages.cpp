/*
 * Opens the watch-together page and gives QML a way to reach it. A call to open starts a detached
 * task that asks for screen_route::watchTogether, which registerWatchTogetherRoutes binds to the
 * push function. That function builds an environment, a state over it and the QML page over the
 * state, pushes the page as a route and waits for the route's result. Once the page exists it owns
 * the state, and the state owns the environment, so the three are destroyed together.
 */
#include "app/watch_together/screens/watch_together_pages.h"

#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/qml_singletons.h"
#include "app/watch_together/providers/watch_together_provider.h"
#include "app/watch_together/screens/context_watch_together_screen_environment.h"
#include "app/watch_together/screens/watch_together_screen.h"
#include "app/watch_together/watch_together_log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace zorvan {

QCoro::Task<QVariant> pushWatchTogetherScreen(AppContext &context, QQuickItem *from, WatchTogetherScreenRequest request)
{
    Q_UNUSED(request);
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    QQmlEngine *engine = navigator ? qmlEngine(navigator) : nullptr;
    // The engine of `from` is the second choice, for a navigator that has none.
    if (!engine)
        engine = from ? qmlEngine(from) : nullptr;
    if (!navigator || !engine)
        co_return QVariant();
    RootNavigation *root = RootNavigation::create(engine, nullptr);
    WatchTogetherProvider *provider = root ? root->sessionWatchTogether() : nullptr;
    auto *environment = new ContextWatchTogetherScreenEnvironment(context, provider);
    auto *state = new WatchTogetherScreenState(*environment);
    // The state keeps a reference to the environment, so the environment becomes its child and is
    // destroyed only after the state's own destructor has run.
    environment->setParent(state);
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/watch_together/screens/WatchTogetherScreen.qml")));
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(state)}};
    QQmlContext *parentContext = qmlContext(navigator) ? qmlContext(navigator) : engine->rootContext();
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, parentContext));
    if (!page) {
        appLogger(lcWatchTogether())
                .warning(QStringLiteral("The watch-together page could not be made"), component.errorString());
        // No page owns the state yet, so it is deleted by hand, and the environment goes with it
        // as its child.
        delete state;
        co_return QVariant();
    }
    state->setParent(page);
    environment->setView(page);
    Route *route = navigator->pushRoute(page);
    QPointer<WatchTogetherScreenState> guarded(state);
    // The state is the connection's context object, so the connection ends with it if the state
    // goes first.
    QObject::connect(route, &Route::popped, state, [guarded](const QVariant &) {
        if (guarded)
            guarded->unmount();
    });
    state->attachRoute(*route);
    // Mounting comes last because it builds and starts the view: by then the environment knows the
    // page for its dialogs, and the pop guard and the popped handler are in place.
    state->mount();
    const SharedFuture<QVariant> result = route->result();
    const QVariant value = co_await result;
    co_return value;
}

void registerWatchTogetherRoutes(ScreenRoutes &routes)
{
    routes.add<WatchTogetherScreenRequest>(screen_route::watchTogether, &pushWatchTogetherScreen);
}

namespace {

QCoro::Task<void> openWatchTogetherPage(AppContext &context, QPointer<QQuickItem> from)
{
    // The request lives in the coroutine's frame, so it stays valid through the whole wait below.
    const WatchTogetherScreenRequest request;
    if (from)
        co_await openScreenRoute(screen_route::watchTogether, context, from, request);
}

} // namespace

WatchTogetherScreens::WatchTogetherScreens(AppContext &context, RootNavigation &navigation, QObject *parent)
    : QObject(parent), m_context(context), m_navigation(&navigation)
{
    connect(&navigation, &RootNavigation::sessionWatchTogetherChanged, this, &WatchTogetherScreens::providerChanged);
}

QObject *WatchTogetherScreens::provider() const
{
    return m_navigation ? m_navigation->sessionWatchTogether() : nullptr;
}

void WatchTogetherScreens::open(QQuickItem *from)
{
    if (!from)
        return;
    runDetached(openWatchTogetherPage(m_context, from), QStringLiteral("Opening the watch-together page failed"));
}

WatchTogetherScreens *WatchTogetherScreens::create(QQmlEngine *, QJSEngine *engine)
{
    // QML's factory hook makes no new object here; it hands over the one kept for this engine.
    return QmlSingletons::take<WatchTogetherScreens>(engine);
}

} // namespace zorvan
