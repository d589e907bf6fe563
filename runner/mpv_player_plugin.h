#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "runner/display_modes.h"
#include "runner/mpv_instance.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QWindow;

namespace zorvan::runner {
class PowerMonitor;
}

namespace mpv {

inline const QString kVideoPlayerChannel = QStringLiteral("com.quilby/mpv_player");
inline const QString kAudioPlayerChannel = QStringLiteral("com.quilby/mpv_audio_player");

// What a player plug-in is given beyond its registrar.
struct PlayerPluginOptions {
    // Makes the video surface in the window (video player only).
    VideoSurfaceFactory surfaces;
    // Options applied after the system's own (tests).
    MpvOptionOverrides overrides;
    // The top-level window whose display the display methods use; the
    // registrar's view when not given.
    std::function<QWindow *()> window;
    // Tells the player of system suspend and resume; none: not followed. It
    // outlives the plug-in.
    zorvan::runner::PowerMonitor *power = nullptr;
};

// Serves one pair of player channels for one libmpv player: method calls
// become operations on the player, libmpv's answers go back to the waiting
// calls, and everything that arises on another thread is handed to the
// platform thread before it is sent, in the order it arose.
class MpvPlayerPlugin final : public engine::Plugin {
public:
    MpvPlayerPlugin(engine::PluginRegistrar &registrar, const QString &channelName, bool audio,
                    PlayerPluginOptions options = {});
    ~MpvPlayerPlugin() override;

    void HandleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);
    // Any thread: runs the task on the platform thread (at once when called there).
    void PostToPlatformThread(std::function<void()> task);
    // Platform thread: runs every queued task.
    void DrainPlatformTasks();

    bool isAudio() const { return m_audio; }
    quint32 wakeMessage() const { return m_wakeMessage; }
    MpvInstance *player() const { return m_player.get(); }
    // Number of wake messages posted so far (tests).
    int wakesPosted() const { return m_wakesPosted; }

private:
    using Result = std::shared_ptr<engine::MethodResult>;

    bool HasLivePlayer() const { return m_player && m_player->IsLive(); }
    // The checks a player method starts with (live player, map argument);
    // false once it has answered.
    bool ReadyForCall(const engine::Value &args, engine::MethodResult &result) const;
    QWindow *TopLevelWindow() const;
    void Initialize(Result result);
    void Dispose(Result result);
    void Command(const engine::Value &args, Result result);
    void SetProperty(const engine::Value &args, Result result);
    void GetProperty(const engine::Value &args, Result result);
    bool HandleDisplayMethod(const QString &method, const engine::Value &args, Result &result);
    void PostWake();

    engine::PluginRegistrar &m_registrar;
    QThread *m_platformThread;
    const bool m_audio;
    const quint32 m_wakeMessage;
    PlayerPluginOptions m_options;
    engine::MethodChannel m_methodChannel;
    engine::EventChannel m_eventChannel;
    std::unique_ptr<engine::EventSink> m_sink;
    std::unique_ptr<MpvInstance> m_player;
    std::atomic<quint64> m_generation{0};
    DisplayModeState m_displayState;
    std::unique_ptr<QObject> m_wakeReceiver;
    QMetaObject::Connection m_suspendConnection;
    QMetaObject::Connection m_resumeConnection;
    std::mutex m_taskLock;
    std::deque<std::function<void()>> m_tasks;
    bool m_wakePosted = false;
    std::atomic<int> m_wakesPosted{0};
};

// Registration entry points: the video player on "com.quilby/mpv_player" and
// the audio player on "com.quilby/mpv_audio_player", each with its "/events"
// twin. The registrar keeps the plug-in alive until the engine shuts down.
void MpvPlayerPluginRegisterWithRegistrar(engine::PluginRegistrar &registrar, PlayerPluginOptions options = {});
void MpvAudioPlayerPluginRegisterWithRegistrar(engine::PluginRegistrar &registrar, PlayerPluginOptions options = {});

} // namespace mpv
