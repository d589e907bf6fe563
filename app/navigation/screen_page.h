#pragma once

#include "app/navigation/navigator.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>

namespace zorvan {

// Makes the page qrc:/Zorvan/screens/<file> (or `file` itself when it is a
// qrc: URL) over `state` (its "screen"),
// pushes it on the navigator nearest to `from` and mounts the state; the pop
// unmounts it. The state and its environment go with the page; a state with
// attachRoute(Route &) is given its route. Completes with the page's result,
// null when no page could be shown (failures are logged under `category`).
template <typename State, typename Environment>
QCoro::Task<QVariant> pushScreenPage(QQuickItem *from, QString file, State *state, Environment *environment,
                                     const QLoggingCategory &category)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    QQmlEngine *engine = navigator ? qmlEngine(navigator) : nullptr;
    if (!engine)
        engine = from ? qmlEngine(from) : nullptr;
    if (!navigator || !engine) {
        delete state;
        delete environment;
        co_return QVariant();
    }
    const bool absolute = file.startsWith(QLatin1String("qrc:/"));
    QQmlComponent component(engine, QUrl(absolute ? file : QStringLiteral("qrc:/Zorvan/screens/") + file));
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(state)}};
    QQmlContext *parentContext = qmlContext(navigator) ? qmlContext(navigator) : engine->rootContext();
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, parentContext));
    if (!page) {
        appLogger(category).warning(QStringLiteral("The page ") + file + QStringLiteral(" could not be made"),
                                    component.errorString());
        delete state;
        delete environment;
        co_return QVariant();
    }
    environment->setParent(state);
    state->setParent(page);
    environment->setView(page);
    Route *route = navigator->pushRoute(page);
    QPointer<State> guarded(state);
    QObject::connect(route, &Route::popped, state, [guarded](const QVariant &) {
        if (guarded)
            guarded->unmount();
    });
    if constexpr (requires { state->attachRoute(*route); })
        state->attachRoute(*route);
    state->mount();
    SharedFuture<QVariant> result = route->result();
    const QVariant value = co_await result;
    co_return value;
}

} // namespace zorvan
