#pragma once

#include "engine/channel_value.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "keelson_plugin/export.h"
#include "keelson_plugin/transport_controls.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace keelson {

class QueuedCalls;

inline const QString kMethodsChannel = QStringLiteral("com.vexo212.keelson/methods");
inline const QString kEventsChannel = QStringLiteral("com.vexo212.keelson/events");
inline const QString kAppMediaId = QStringLiteral("com.vexo212.keelson");

// The plug-in's diagnostics ("zorvan.engine.keelson"), routed with the engine's.
KEELSON_EXPORT const QLoggingCategory &lcKeelson();

// The media transport controls plug-in: publishes what the application plays
// to the system's transport controls and reports their buttons back.
//
// Every method call is read on the platform thread and turned into a task for
// the transport-controls thread, which alone talks to the system controls; the
// call is answered at once. Presses, position requests and the queue changes
// the controls ask for (shuffle, repeat, volume) become event maps, queued
// under one lock from whatever thread the system reports on and delivered on
// the platform thread, in order, to the event channel's sink while the
// application listens.
class KEELSON_EXPORT KeelsonPlugin final : public engine::Plugin
{
public:
    using Task = std::function<void()>;

    // Creates both channels on the registrar's messenger, the plug-in over the
    // platform's transport controls, installs the handlers and hands the
    // plug-in to the registrar.
    static void RegisterWithRegistrar(engine::PluginRegistrar &registrar);
    // The same over the given controls; answers the plug-in the registrar now owns.
    static KeelsonPlugin *RegisterWithRegistrar(engine::PluginRegistrar &registrar,
                                                std::unique_ptr<TransportControls> controls);

    // Starts the transport-controls thread and returns once it runs its event
    // queue, or has failed to set itself up.
    KeelsonPlugin(engine::PluginRegistrar *registrar, std::unique_ptr<TransportControls> controls);
    ~KeelsonPlugin() override;
    KeelsonPlugin(const KeelsonPlugin &) = delete;
    KeelsonPlugin &operator=(const KeelsonPlugin &) = delete;

    // Platform thread. Reads the call's argument, posts its work and answers.
    void HandleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);

    // Platform thread. Queues `task` for the transport-controls thread; tasks
    // run there in posting order. Dropped while that thread is not running.
    void PostToSmtcThread(Task task);

    // Any thread. Queues an event map for delivery on the platform thread.
    void QueueEvent(const engine::ValueMap &event);
    // Platform thread. Delivers every queued event, in order, to the sink.
    void FlushPendingEvents();

    // Platform thread: the event channel's subscription.
    void setEventSink(std::unique_ptr<engine::EventSink> sink);

private:
    // Transport-controls thread.
    void SmtcThreadMain();
    void InitializeSmtc();
    void ShutdownSmtc();

    void ApplyMetadata(const QString &title, const QString &artist, const QString &album, const QString &albumArtist,
                       const QString &artworkUrl, double duration);
    void ApplyPlaybackState(const QString &state, double position, double duration, double speed);
    void ApplyQueueInfo(const QueueInfo &info);
    void EnableControl(const QString &name);
    void DisableControl(const QString &name);
    void ClearControls();
    static std::optional<QUrl> CreateArtworkReference(const QString &url);

    // System threads.
    void OnButtonPressed(SystemButton button);
    void OnPlaybackPositionChangeRequested(Ticks requestedPosition);
    void OnQueueChangeRequested(const QueueChangeRequest &request);

    std::unique_ptr<engine::EventSink> m_eventSink;
    // The system side, created with the plug-in and used on its thread only.
    std::unique_ptr<TransportControls> m_controls;
    bool m_mediaPlayer = false;
    bool m_smtc = false;
    qint64 m_buttonPressedToken = 0;
    qint64 m_positionChangeToken = 0;
    qint64 m_queueChangeToken = 0;
    engine::PluginRegistrar *m_registrar;
    std::unique_ptr<QThread> m_smtcThread;
    std::atomic<bool> m_running{false};
    std::atomic<quint32> m_smtcThreadId{0};
    // Lives on the transport-controls thread while it runs its queue; tasks
    // are queued calls to it.
    std::atomic<QueuedCalls *> m_taskRunner{nullptr};
    // Lives on the platform thread; flushes are queued calls to it.
    std::unique_ptr<QueuedCalls> m_eventTarget;
    std::mutex m_eventsMutex;
    std::deque<engine::ValueMap> m_pendingEvents;
    double m_lastDurationSeconds = 0.0;
    engine::BinaryMessenger m_messenger;
};

} // namespace keelson

// Registration export of the transport-controls plug-in: the runner hands it
// the registrar it obtained under the name "KeelsonPluginCApi". The plug-in
// lives until the engine releases its registrars.
KEELSON_EXPORT void KeelsonPluginCApiRegisterWithRegistrar(engine::PluginRegistrar &registrar);
