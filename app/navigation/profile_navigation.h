#pragma once

#include "app/navigation/navigator.h"
#include "app/widgets/snack_bar.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

// Tells route-aware screens of a profile navigator's pushes and pops.
class ProfileRouteObserver : public QObject, public NavigatorObserver
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile session")

public:
    using QObject::QObject;
    void didPush(Route &route, Route *previous) override;
    void didPop(Route &route, Route *revealed) override;

Q_SIGNALS:
    void pushed(zorvan::Route *route, zorvan::Route *previous);
    void popped(zorvan::Route *route, zorvan::Route *revealed);
};

// Gives the routes inside a profile session their navigator, route observer
// and the main screen's snack-bar messenger: an item above them in the tree,
// found by of()/maybeOf() from any item below it.
class ProfileNavigationScope : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(zorvan::ProfileRouteObserver *routeObserver READ routeObserver WRITE setRouteObserver NOTIFY
                       routeObserverChanged)
    Q_PROPERTY(zorvan::SnackBarMessengerState *messenger READ messenger WRITE setMessenger NOTIFY messengerChanged)

public:
    explicit ProfileNavigationScope(QQuickItem *parent = nullptr);

    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    ProfileRouteObserver *routeObserver() const { return m_routeObserver; }
    void setRouteObserver(ProfileRouteObserver *observer);
    SnackBarMessengerState *messenger() const { return m_messenger; }
    void setMessenger(SnackBarMessengerState *messenger);

    // The nearest scope above `item` (or `item` itself); throws StateError
    // "ProfileNavigationScope is required for profile routes." when none is.
    static ProfileNavigationScope &of(QQuickItem *item);
    // The same, or null.
    static ProfileNavigationScope *maybeOf(QQuickItem *item);

Q_SIGNALS:
    // Emitted only when one of the three differs from before.
    void navigatorChanged();
    void routeObserverChanged();
    void messengerChanged();
    // After any of the three.
    void scopeChanged();

private:
    QPointer<Navigator> m_navigator;
    QPointer<ProfileRouteObserver> m_routeObserver;
    QPointer<SnackBarMessengerState> m_messenger;
};

// Lets code outside a profile session's tree (snack bars, the mouse Back
// button) reach the current profile navigator and the main screen's
// messenger. One per running application, a member of the root navigation;
// UI thread only.
class ProfileNavigationRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by RootNavigation")
    Q_PROPERTY(zorvan::Navigator *navigator READ navigator NOTIFY navigatorChanged)
    Q_PROPERTY(zorvan::SnackBarMessengerState *mainScaffoldMessenger READ mainScaffoldMessenger NOTIFY
                       mainScaffoldMessengerChanged)

public:
    using QObject::QObject;

    // The registered navigator; null when none is or it is gone.
    Navigator *navigator() const { return m_navigator; }
    SnackBarMessengerState *mainScaffoldMessenger() const { return m_messenger; }

    // A new session's navigator writes both of its keys (replacing an earlier
    // session's).
    Q_INVOKABLE void attach(zorvan::Navigator *navigator, zorvan::SnackBarMessengerState *messenger);
    // Each clears its entry only when it is still the given one, so a newer
    // session's keys survive an older session's disposal.
    Q_INVOKABLE void detachNavigator(zorvan::Navigator *navigator);
    Q_INVOKABLE void detachMainScaffoldMessenger(zorvan::SnackBarMessengerState *messenger);
    // Pops the profile navigator's top route unless it refuses; false when
    // there is no navigator or nothing was popped.
    Q_INVOKABLE bool maybePopProfileRoute();

    // The main screen's library switch (select the library and show the
    // libraries tab), for the pages pushed over it; `owner` is the main
    // screen, and the switch goes with it. A newer main screen replaces it.
    void attachLibrarySelection(QObject *owner, std::function<void(const QString &)> select);
    // Switches the main screen to the library `libraryGlobalKey`; false when
    // there is no main screen.
    bool selectLibrary(const QString &libraryGlobalKey);

Q_SIGNALS:
    void navigatorChanged();
    void mainScaffoldMessengerChanged();
    // After either of the two.
    void changed();

private:
    QPointer<Navigator> m_navigator;
    QPointer<SnackBarMessengerState> m_messenger;
    QPointer<QObject> m_libraryOwner;
    std::function<void(const QString &)> m_selectLibrary;
};

} // namespace zorvan
