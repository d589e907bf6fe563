#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/export.h"

#include "engine/binary_messenger.h"
#include "engine/method_call.h"
#include "engine/method_channel.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace zorvan {

class FullscreenStateManager;

// The application's side of the runner's window channel "quilby/window":
// switches borderless full screen ("setFullScreen" {"isFullScreen": bool}),
// asks for it ("isFullScreen") and hears the runner report each change
// ("onFullScreenChanged" with a bool), which it hands to the full-screen
// state. UI thread only.
class APP_EXPORT NativeWindowService : public QObject
{
    Q_OBJECT
public:
    static inline const QString kChannel = QStringLiteral("quilby/window");

    NativeWindowService(engine::BinaryMessenger messenger, FullscreenStateManager &fullscreen,
                        QObject *parent = nullptr);
    ~NativeWindowService() override;

    // Serves the runner's reports; a second call does nothing.
    void initialize();
    bool isInitialized() const { return m_initialized; }

    QCoro::Task<void> setFullScreen(bool value);
    // False when the runner answers nothing (or fails).
    QCoro::Task<bool> isFullScreen();

    void handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);

private:
    engine::MethodChannel m_channel;
    FullscreenStateManager &m_fullscreen;
    bool m_initialized = false;
    LifeGuard m_life;
};

} // namespace zorvan
