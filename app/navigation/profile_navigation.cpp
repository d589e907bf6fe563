/*
 * Forwards a profile navigator's pushes and pops as Qt signals, hands the session's objects to
 * items below a scope, and keeps a registry for callers outside that tree. Items climb their
 * parent chain to find the scope, while outside callers ask the registry, which is filled with
 * attach and emptied with the detach calls. Both hold QPointers, so a destroyed object reads as
 * null.
 */
#include "app/navigation/profile_navigation.h"

#include "app/utils/errors.h"
#include "app/widgets/snack_bar.h"

namespace zorvan {

void ProfileRouteObserver::didPush(Route &route, Route *previous)
{
    Q_EMIT pushed(&route, previous);
}

void ProfileRouteObserver::didPop(Route &route, Route *revealed)
{
    Q_EMIT popped(&route, revealed);
}

ProfileNavigationScope::ProfileNavigationScope(QQuickItem *parent) : QQuickItem(parent) {}

void ProfileNavigationScope::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
    Q_EMIT scopeChanged();
}

void ProfileNavigationScope::setRouteObserver(ProfileRouteObserver *observer)
{
    if (m_routeObserver == observer)
        return;
    m_routeObserver = observer;
    Q_EMIT routeObserverChanged();
    Q_EMIT scopeChanged();
}

void ProfileNavigationScope::setMessenger(SnackBarMessengerState *messenger)
{
    if (m_messenger == messenger)
        return;
    m_messenger = messenger;
    Q_EMIT messengerChanged();
    Q_EMIT scopeChanged();
}

// With nested scopes the climb stops at the innermost one; a null `item` skips the loop and gives
// null.
ProfileNavigationScope *ProfileNavigationScope::maybeOf(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (auto *scope = qobject_cast<ProfileNavigationScope *>(at))
            return scope;
    }
    return nullptr;
}

ProfileNavigationScope &ProfileNavigationScope::of(QQuickItem *item)
{
    if (auto *scope = maybeOf(item))
        return *scope;
    throw StateError(QStringLiteral("ProfileNavigationScope is required for profile routes."));
}

void ProfileNavigationRegistry::attach(Navigator *navigator, SnackBarMessengerState *messenger)
{
    const bool navigatorMoved = m_navigator != navigator;
    const bool messengerMoved = m_messenger != messenger;
    // Both entries are stored before a signal goes out, so a slot on navigatorChanged already
    // reads the new messenger as well.
    m_navigator = navigator;
    m_messenger = messenger;
    if (navigatorMoved)
        Q_EMIT navigatorChanged();
    if (messengerMoved)
        Q_EMIT mainScaffoldMessengerChanged();
    // Goes out even when neither entry moved, unlike the two signals above.
    Q_EMIT changed();
}

void ProfileNavigationRegistry::detachNavigator(Navigator *navigator)
{
    if (m_navigator != navigator)
        return;
    m_navigator = nullptr;
    Q_EMIT navigatorChanged();
    Q_EMIT changed();
}

void ProfileNavigationRegistry::detachMainScaffoldMessenger(SnackBarMessengerState *messenger)
{
    if (m_messenger != messenger)
        return;
    m_messenger = nullptr;
    Q_EMIT mainScaffoldMessengerChanged();
    Q_EMIT changed();
}

void ProfileNavigationRegistry::attachLibrarySelection(QObject *owner, std::function<void(const QString &)> select)
{
    // The owner is tracked apart from the function: once it is destroyed, selectLibrary returns
    // false without calling `select`, which may capture it.
    m_libraryOwner = owner;
    m_selectLibrary = std::move(select);
}

bool ProfileNavigationRegistry::selectLibrary(const QString &libraryGlobalKey)
{
    if (!m_libraryOwner || !m_selectLibrary)
        return false;
    // A copy: the switch may rebuild what registered it.
    const std::function<void(const QString &)> select = m_selectLibrary;
    select(libraryGlobalKey);
    // True means the switch was called, not that it found the library.
    return true;
}

bool ProfileNavigationRegistry::maybePopProfileRoute()
{
    if (!m_navigator)
        return false;
    return m_navigator->maybePop();
}

} // namespace zorvan
