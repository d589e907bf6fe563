#pragma once

#include "app/navigation/navigator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// Carries the bottom navigation bar's height to the music mini player and the
// player's own height back to the screens, which pad their bottom by it. Each
// setter notifies only when the value changes. Lives as long as the profile
// navigator; UI thread only.
class MiniPlayerInsetController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile session")
    Q_PROPERTY(double navBarInset READ navBarInset WRITE setNavBarInset NOTIFY navBarChanged)
    Q_PROPERTY(bool navBarSuspended READ navBarSuspended WRITE setNavBarSuspended NOTIFY navBarChanged)
    Q_PROPERTY(double overlayHeight READ overlayHeight WRITE setOverlayHeight NOTIFY overlayHeightChanged)

public:
    using QObject::QObject;

    double navBarInset() const { return m_navBarInset; }
    bool navBarSuspended() const { return m_navBarSuspended; }
    double overlayHeight() const { return m_overlayHeight; }
    void setNavBarInset(double value);
    void setNavBarSuspended(bool flag);
    void setOverlayHeight(double value);

Q_SIGNALS:
    void navBarChanged();
    void overlayHeightChanged();

private:
    double m_navBarInset = 0;
    bool m_navBarSuspended = false;
    double m_overlayHeight = 0;
};

// Watches the profile navigator and says whether the top page is one the mini
// player hides under: the now-playing screen or the video player (a route's
// name is its item's objectName). Dialogs, menus and sheets pushed over a
// page leave the answer to the page beneath them.
class MusicUiRouteObserver : public QObject, public NavigatorObserver
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile session")
    Q_PROPERTY(bool suppressMiniPlayer READ suppressMiniPlayer NOTIFY suppressMiniPlayerChanged)

public:
    using QObject::QObject;

    void didPush(Route &route, Route *previous) override;
    void didPop(Route &route, Route *previous) override;

    bool suppressMiniPlayer() const { return m_suppress; }
    // The routes seen pushed and not yet popped, oldest first.
    QList<Route *> routes() const;

    // Whether a page of this name hides the mini player.
    static bool hidesMiniPlayer(const QString &routeName);

Q_SIGNALS:
    void suppressMiniPlayerChanged();

private:
    void recompute();

    QList<QPointer<Route>> m_routes;
    bool m_suppress = false;
};

} // namespace zorvan
