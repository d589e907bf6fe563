/*
 * Drives a QWindow through asynchronous methods that finish without waiting, and turns its events
 * into signals. ensureInitialized() must run first for focus, full-screen and close requests to be
 * noticed, as it installs the event filter and the connections. The window is held weakly, so once
 * it is destroyed the other methods do nothing or answer false.
 */
#include "app/services/platform/window_manager.h"

#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QEvent>
#include <QWindow>

namespace zorvan {

QuickWindowManager::QuickWindowManager(QWindow &window, QObject *parent) : WindowManager(parent), m_window(&window) {}

QCoro::Task<void> QuickWindowManager::ensureInitialized()
{
    if (m_initialized)
        co_return;
    if (!m_window)
        throw StateError(QStringLiteral("The main window is gone"));
    m_window->installEventFilter(this);
    connect(m_window, &QWindow::activeChanged, this, [this] {
        if (m_window && m_window->isActive())
            Q_EMIT focused();
        else
            Q_EMIT blurred();
    });
    // Taken before connecting, so that only a change from the present state is reported.
    m_fullScreen = m_window->windowStates() & Qt::WindowFullScreen;
    connect(m_window, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        const bool fullScreen = state == Qt::WindowFullScreen;
        // Changes between other states, such as normal to maximized, are not reported; full screen
        // to minimized counts as leaving.
        if (fullScreen == m_fullScreen)
            return;
        m_fullScreen = fullScreen;
        if (fullScreen)
            Q_EMIT enteredFullScreen();
        else
            Q_EMIT leftFullScreen();
    });
    m_initialized = true;
}

QCoro::Task<void> QuickWindowManager::hide()
{
    if (m_window)
        m_window->hide();
    co_return;
}

QCoro::Task<void> QuickWindowManager::setPreventClose(bool prevent)
{
    m_preventClose = prevent;
    co_return;
}

QCoro::Task<void> QuickWindowManager::close()
{
    if (m_window) {
        // The close event passes through eventFilter during close(), and this flag lets it by
        // while prevention is on.
        m_closing = true;
        m_window->close();
        m_closing = false;
    }
    co_return;
}

QCoro::Task<bool> QuickWindowManager::isAlwaysOnTop()
{
    co_return m_window && m_window->flags().testFlag(Qt::WindowStaysOnTopHint);
}

QCoro::Task<void> QuickWindowManager::setAlwaysOnTop(bool onTop)
{
    if (m_window)
        m_window->setFlag(Qt::WindowStaysOnTopHint, onTop);
    co_return;
}

bool QuickWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose && !m_closing) {
        // Ignoring the event refuses the close, and returning true keeps it from the window
        // itself.
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return WindowManager::eventFilter(watched, event);
}

} // namespace zorvan
