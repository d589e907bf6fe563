/*
 * Builds a tracker service's account page from its QML file and puts it on the navigator nearest
 * to the item it was opened from. A page state is created first without a parent, handed to the
 * QML as its `screen` property, and owned by the page once that exists. Trakt brings a state of
 * its own, the other services share one state filled from their configuration, and both kinds are
 * drawn by the same QML file.
 */
#include "app/screens/settings/trackers/tracker_screens.h"

#include "app/navigation/navigator.h"
#include "app/screens/settings/trackers/tracker_settings_screen.h"
#include "app/services/trackers/tracker_service_info.h"
#include "app/services/trackers/trackers_log.h"
#include "app/utils/logging/app_logger.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace zorvan {

// Takes ownership of `state` in every outcome: it is deleted when there is no navigator or engine
// or the page fails to load, and otherwise becomes a child of the page. Callers must not touch it
// after a null return.
Route *pushTrackerPage(QQuickItem *from, const QString &file, QObject *state)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    QQmlEngine *engine = navigator ? qmlEngine(navigator) : nullptr;
    if (!engine)
        engine = from ? qmlEngine(from) : nullptr;
    if (!navigator || !engine) {
        delete state;
        return nullptr;
    }
    // Loading from qrc is synchronous, so the page can be created on the next lines without
    // waiting for the component's status.
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/screens/settings/trackers/") + file));
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(state)}};
    QQmlContext *parentContext = qmlContext(navigator) ? qmlContext(navigator) : engine->rootContext();
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, parentContext));
    if (!page) {
        appLogger(lcTrackers())
                .warning(QStringLiteral("Trackers: the page ") + file + QStringLiteral(" could not be made"),
                         component.errorString());
        delete state;
        return nullptr;
    }
    state->setParent(page);
    // Called by name because `state` is a plain QObject here. It runs before the push, so the
    // state knows its view by the time the route exists.
    QMetaObject::invokeMethod(state, "attachView", Q_ARG(QQuickItem *, page));
    Route *route = navigator->pushRoute(page);
    // A screen that acts on being left (the services screen ends its connect).
    if (state->metaObject()->indexOfMethod("screenLeft()") >= 0) {
        // `state` is also the connection's context object, so the connection ends with it.
        QPointer<QObject> guarded(state);
        QObject::connect(route, &Route::popped, state, [guarded](const QVariant &) {
            if (guarded)
                QMetaObject::invokeMethod(guarded, "screenLeft");
        });
    }
    return route;
}

void openTrackerSettingsScreen(QQuickItem *from, const TrackerScreensEnvironmentPtr &environment,
                               TrackerService service)
{
    // The account screen of each service.
    if (service == TrackerService::trakt) {
        pushTrackerPage(from, QStringLiteral("TrackerAccountScreen.qml"), new TraktSettingsScreen(environment));
        return;
    }
    std::optional<TrackerConfig> config = TrackerConfig::forService(service, environment->texts());
    // A service without a configuration opens nothing, and no state has been created yet that
    // would need deleting.
    if (!config)
        return;
    pushTrackerPage(from, QStringLiteral("TrackerAccountScreen.qml"),
                    new TrackerSettingsScreen(environment, std::move(*config)));
}

} // namespace zorvan
