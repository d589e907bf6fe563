#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>

namespace zorvan {

class VazeDerazOruveredState;

// The window actions of the player controls: full screen, always-on-top
// (left again when the controls go) and the rotation lock setting, with the
// window's state as the control row shows it. It belongs to the controls'
// state and shows in its rebuilds. UI thread only.
class ControlsWindowActions : public QObject
{
    Q_OBJECT

public:
    explicit ControlsWindowActions(VazeDerazOruveredState &controls);
    ~ControlsWindowActions() override;

    // Follows the window manager of the controls' services.
    void mount();
    void dispose();

    bool isAlwaysOnTop() const { return m_alwaysOnTop; }
    bool isFullscreen() const { return m_fullscreen; }
    void toggleRotationLock();
    void toggleAlwaysOnTop();
    QCoro::Task<void> toggleAlwaysOnTopTask();
    void toggleFullscreen();

private:
    QCoro::Task<void> readAlwaysOnTop();
    void setFullscreen(bool fullscreen);

    VazeDerazOruveredState &m_controls;
    bool m_alwaysOnTop = false;
    bool m_fullscreen = false;
    QList<QMetaObject::Connection> m_windowConnections;
};

} // namespace zorvan
