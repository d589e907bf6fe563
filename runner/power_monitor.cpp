/*
 * Turns the login manager's D-Bus signal about sleep into suspending() and resumed(). When the
 * system bus cannot be reached nothing is connected, and only the two report methods raise these
 * signals.
 */
#include "runner/power_monitor.h"

#include <QDBusConnection>

namespace zorvan::runner {

PowerMonitor::PowerMonitor(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(onPrepareForSleep(bool)));
    }
}

void PowerMonitor::onPrepareForSleep(bool sleeping)
{
    if (sleeping)
        Q_EMIT suspending();
    else
        Q_EMIT resumed();
}

} // namespace zorvan::runner
