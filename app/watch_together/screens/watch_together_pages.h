#pragma once

#include "app/navigation/screen_routes.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace zorvan {

class AppContext;
class RootNavigation;
class ScreenRoutes;

// Pushes the watch-together page on the navigator nearest `from`, over the
// current profile session's provider; completes when the page is closed.
QCoro::Task<QVariant> pushWatchTogetherScreen(AppContext &context, QQuickItem *from,
                                              WatchTogetherScreenRequest request);

// Registers the watch-together page as screen_route::watchTogether.
void registerWatchTogetherRoutes(ScreenRoutes &routes);

// The watch-together page's way in from QML (the home bar's action): the
// current session's provider, whose properties the action follows, and the
// opening of the page. The application root provides it on the engine.
class WatchTogetherScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The current profile session's provider (null without one).
    Q_PROPERTY(QObject *provider READ provider NOTIFY providerChanged)

public:
    WatchTogetherScreens(AppContext &context, RootNavigation &navigation, QObject *parent);

    QObject *provider() const;
    // Opens the watch-together page over `from`.
    Q_INVOKABLE void open(QQuickItem *from);

    static WatchTogetherScreens *create(QQmlEngine *engine, QJSEngine *);

Q_SIGNALS:
    void providerChanged();

private:
    AppContext &m_context;
    QPointer<RootNavigation> m_navigation;
};

} // namespace zorvan
