/*
 * Maps Qt's application state and the window's visibility to one lifecycle state and signals its
 * changes. attach() connects both sources to reread(). Each reading goes through update(), which
 * emits only when the state differs from the last one.
 */
#include "app/services/startup/app_lifecycle.h"

#include <QGuiApplication>

namespace zorvan {

AppLifecycleState lifecycleStateFor(Qt::ApplicationState state, std::optional<QWindow::Visibility> window)
{
    // The order of the tests decides: an active application with a minimized window is hidden, not
    // resumed.
    if (!window)
        return AppLifecycleState::detached;
    if (state == Qt::ApplicationSuspended)
        return AppLifecycleState::paused;
    if (*window == QWindow::Hidden || *window == QWindow::Minimized || state == Qt::ApplicationHidden)
        return AppLifecycleState::hidden;
    if (state == Qt::ApplicationInactive)
        return AppLifecycleState::inactive;
    return AppLifecycleState::resumed;
}

AppLifecycleObserver::AppLifecycleObserver(QObject *parent) : QObject(parent) {}

void AppLifecycleObserver::attach(QWindow *window)
{
    m_window = window;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycleObserver::reread);
    if (window) {
        connect(window, &QWindow::visibilityChanged, this, &AppLifecycleObserver::reread);
        // Queued, so the reading is taken after the window's destructor has finished, when
        // m_window is null and the result is detached.
        connect(window, &QObject::destroyed, this, &AppLifecycleObserver::reread, Qt::QueuedConnection);
    }
    reread();
}

void AppLifecycleObserver::reread()
{
    std::optional<QWindow::Visibility> visibility;
    if (m_window)
        visibility = m_window->visibility();
    update(QGuiApplication::applicationState(), visibility);
}

void AppLifecycleObserver::update(Qt::ApplicationState state, std::optional<QWindow::Visibility> window)
{
    const AppLifecycleState next = lifecycleStateFor(state, window);
    if (next == m_state)
        return;
    // Stored before the signal, so a slot that calls state() sees the new value.
    m_state = next;
    Q_EMIT changed(next);
}

} // namespace zorvan
