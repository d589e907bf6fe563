/*
 * Keeps the application's root navigator, messenger and start screen, and passes back presses,
 * root screen changes and short messages to them or to the profile registry. The setters here
 * signal only on a real change. A restart runs through replaceRoot, which builds the new screen
 * before it touches the stack, so a failed build leaves the current routes in place.
 */
#include "app/navigation/root_navigation.h"

#include "app/navigation/navigator.h"
#include "app/theme/theme_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/snack_bar.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace zorvan {

RootNavigation::RootNavigation(QObject *parent) : QObject(parent) {}

void RootNavigation::setRootNavigator(Navigator *navigator)
{
    if (m_rootNavigator == navigator)
        return;
    m_rootNavigator = navigator;
    Q_EMIT rootNavigatorChanged();
}

void RootNavigation::setRootMessenger(SnackBarMessengerState *messenger)
{
    if (m_rootMessenger == messenger)
        return;
    m_rootMessenger = messenger;
    Q_EMIT rootMessengerChanged();
}

PlaybackStateProvider *RootNavigation::sessionPlaybackState() const
{
    // Null both when no reader is set and when the reader itself gives null.
    return m_sessionPlaybackState ? m_sessionPlaybackState() : nullptr;
}

void RootNavigation::handleMouseBack()
{
    if (m_rootNavigator && m_rootNavigator->canPop()) {
        // A refusal ends here too: with two root routes and a guard that says no, the profile
        // navigator is not asked.
        m_rootNavigator->maybePop();
        return;
    }
    m_profileNavigation.maybePopProfileRoute();
}

Route *RootNavigation::replaceRoot(QQmlComponent *component, const QVariantMap &properties)
{
    if (!m_rootNavigator || !component)
        return nullptr;
    QObject *created = component->createWithInitialProperties(properties, qmlContext(m_rootNavigator));
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        appLogger(lcNavigation())
                .warning(QStringLiteral("A root screen's component did not make an Item: %1")
                                 .arg(component->errorString()));
        // `created` is null when creation failed, which delete accepts, or an object that is not
        // an Item and would otherwise leak.
        delete created;
        return nullptr;
    }
    return m_rootNavigator->pushAndRemoveAll(item);
}

void RootNavigation::setStartScreen(QQmlComponent *component)
{
    if (m_startScreen == component)
        return;
    m_startScreen = component;
    Q_EMIT startScreenChanged();
}

Route *RootNavigation::restartApp()
{
    if (!m_startScreen) {
        appLogger(lcNavigation()).warning(QStringLiteral("No start screen to restart the interface with"));
        return nullptr;
    }
    return replaceRoot(m_startScreen, {});
}

void RootNavigation::showMainSnackBar(const QString &message)
{
    // The `zorvan::` picks the free function; unqualified, the name would find this member.
    zorvan::showMainSnackBar(m_profileNavigation.mainScaffoldMessenger(), m_rootMessenger, message);
}

RootNavigation *RootNavigation::create(QQmlEngine *engine, QJSEngine *)
{
    return QmlSingletons::take<RootNavigation>(engine);
}

} // namespace zorvan
