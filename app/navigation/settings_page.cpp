/*
 * Builds a QML page around a state object and pushes it on the navigator found from an item. The
 * state is deleted when no page can be made and belongs to the page afterwards. Its optional hooks
 * are looked up by signature in the meta-object, so a state needs no common base class to have
 * them.
 */
#include "app/navigation/settings_page.h"

#include "app/navigation/navigator.h"
#include "app/utils/logging/app_logger.h"

#include <QMetaObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace zorvan {

Route *pushSettingsPage(QQuickItem *from, const QString &folder, const QString &file, QObject *state,
                        const QLoggingCategory &category, const QString &label)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    QQmlEngine *engine = navigator ? qmlEngine(navigator) : nullptr;
    // A navigator without a QML engine of its own leaves the page to the engine of `from`.
    if (!engine)
        engine = from ? qmlEngine(from) : nullptr;
    if (!navigator || !engine) {
        delete state;
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(folder + file));
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(state)}};
    QQmlContext *parentContext = qmlContext(navigator) ? qmlContext(navigator) : engine->rootContext();
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, parentContext));
    if (!page) {
        appLogger(category).warning(label + QStringLiteral(": the page ") + file + QStringLiteral(" could not be made"),
                                    component.errorString());
        delete state;
        return nullptr;
    }
    state->setParent(page);
    // Comes before the push, so the state already knows its page when the route appears.
    if (state->metaObject()->indexOfMethod("attachView(QQuickItem*)") >= 0)
        QMetaObject::invokeMethod(state, "attachView", Q_ARG(QQuickItem *, page));
    Route *route = navigator->pushRoute(page);
    // A screen that acts on being left (the services screen ends its connect).
    if (state->metaObject()->indexOfMethod("screenLeft()") >= 0) {
        QPointer<QObject> guarded(state);
        // With the state as the connection's context, the connection ends when the state is
        // destroyed.
        QObject::connect(route, &Route::popped, state, [guarded](const QVariant &) {
            if (guarded)
                QMetaObject::invokeMethod(guarded, "screenLeft");
        });
    }
    return route;
}

Route *pushSettingsPage(QQuickItem *from, const SettingsPageRequest &page, const QLoggingCategory &category,
                        const QString &label)
{
    return pushSettingsPage(from, page.folder, page.file, page.state, category, label);
}

} // namespace zorvan
