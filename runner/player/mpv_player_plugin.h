#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "runner/display/display_modes.h"
#include "runner/player/mpv_instance.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class QWindow;

namespace zorvan::runner {

class PowerMonitor;

inline const QString kVideoPlayerChannel = QStringLiteral("com.quilby/mpv_player");
inline const QString kAudioPlayerChannel = QStringLiteral("com.quilby/mpv_audio_player");

// What a player plug-in is given beyond its registrar.
struct PlayerPluginOptions
{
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
    // The folders whose files the player may read by path (the platform's
    // application folders when not given).
    PlayerFolders folders;
};

// Serves one pair of player channels for one libmpv player: method calls
// become operations on the player, libmpv's answers go back to the waiting
// calls, and everything that arises on another thread is handed to the
// platform thread before it is sent, in the order it arose.
class MpvPlayerPlugin final : public engine::Plugin
{
public:
    MpvPlayerPlugin(engine::PluginRegistrar &registrar, const QString &channelName, bool audio,
                    PlayerPluginOptions options = {});
    ~MpvPlayerPlugin() override;

    void handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);
    // Any thread: runs the task on the platform thread (at once when called
    // there), after every task posted before it. A burst posted from another
    // thread wakes the platform thread once and runs in one turn of its loop.
    void postToPlatformThread(std::function<void()> task);
    // Platform thread: runs every queued task.
    void drainPlatformTasks();

    bool isAudio() const { return m_audio; }
    MpvInstance *player() const { return m_player.get(); }

private:
    using Result = std::shared_ptr<engine::MethodResult>;

    bool hasLivePlayer() const { return m_player && m_player->isLive(); }
    // The checks a player method starts with (live player, map argument);
    // false once it has answered.
    bool readyForCall(const engine::Value &args, engine::MethodResult &result) const;
    QWindow *topLevelWindow() const;
    void initialize(Result result);
    void dispose(Result result);
    void command(const engine::Value &args, Result result);
    void setProperty(const engine::Value &args, Result result);
    void getProperty(const engine::Value &args, Result result);
    bool handleDisplayMethod(const QString &method, const engine::Value &args, Result &result);

    engine::PluginRegistrar &m_registrar;
    QThread *m_platformThread;
    const bool m_audio;
    PlayerPluginOptions m_options;
    engine::MethodChannel m_methodChannel;
    engine::EventChannel m_eventChannel;
    std::unique_ptr<engine::EventSink> m_sink;
    std::unique_ptr<MpvInstance> m_player;
    std::atomic<quint64> m_generation{0};
    DisplayModeState m_displayState;
    // Lives on the platform thread. Tasks from other threads are queued calls
    // on it: Qt's posted-event queue keeps them in the order they were posted,
    // and destroying it drops whatever is still queued.
    std::unique_ptr<QObject> m_platformContext;
    QMetaObject::Connection m_suspendConnection;
    QMetaObject::Connection m_resumeConnection;
};

// Registration entry points: the video player on "com.quilby/mpv_player" and
// the audio player on "com.quilby/mpv_audio_player", each with its "/events"
// twin. The registrar keeps the plug-in alive until the engine shuts down.
void MpvPlayerPluginRegisterWithRegistrar(engine::PluginRegistrar &registrar, PlayerPluginOptions options = {});
void MpvAudioPlayerPluginRegisterWithRegistrar(engine::PluginRegistrar &registrar, PlayerPluginOptions options = {});

} // namespace zorvan::runner
