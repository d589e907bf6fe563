#pragma once

#include "app/services/profiles/active_profile_provider.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <optional>

namespace zorvan {

// AppLifecycleState (beside the profile picker's resume gate, which reads it):
// on screen and focused (resumed), on screen without focus (inactive), not
// shown (hidden), put aside by the system (paused), or without a window
// (detached).

// The lifecycle state for Qt's application state and the main window's
// visibility (none: the window is gone).
AppLifecycleState lifecycleStateFor(Qt::ApplicationState state, std::optional<QWindow::Visibility> window);

// Follows the application's lifecycle from Qt's application state and the
// main window's visibility, and reports each change once. UI thread only.
class AppLifecycleObserver : public QObject
{
    Q_OBJECT

public:
    explicit AppLifecycleObserver(QObject *parent = nullptr);

    // Watches `window` (may be null) and the application's state.
    void attach(QWindow *window);
    AppLifecycleState state() const { return m_state; }
    // Takes a new reading; emits changed when the state differs.
    void update(Qt::ApplicationState state, std::optional<QWindow::Visibility> window);

Q_SIGNALS:
    void changed(zorvan::AppLifecycleState state);

private:
    void reread();

    QPointer<QWindow> m_window;
    AppLifecycleState m_state = AppLifecycleState::resumed;
};

} // namespace zorvan
