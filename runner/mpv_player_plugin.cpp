/*
 * Connects a method channel and an event channel to one MpvInstance, for either video or audio.
 * HandleMethodCall checks the arguments, calls the player and keeps the reply object alive until
 * the completion runs. Completions and events may arise on libmpv's event thread, so they pass
 * through a locked task queue that a posted Qt event drains on the platform thread. A generation
 * number, raised whenever a player is started or disposed of, drops events left over from an
 * earlier one. The video plug-in also serves the display mode and HDR methods, whose changes are
 * remembered in m_displayState.
 */
#include "runner/mpv_player_plugin.h"

#include "runner/display_environment.h"
#include "runner/key_store.h"
#include "runner/mpv_values.h"
#include "runner/power_monitor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickView>

namespace mpv {

namespace {

// Used as a Qt event type: 34000 for video and 34001 for audio, both inside Qt's range for custom
// events (1000 to 65535).
constexpr quint32 kVideoWakeMessage = 34000;

// Receives the wake message on the platform thread and drains the task queue.
class WakeReceiver final : public QObject {
public:
    WakeReceiver(MpvPlayerPlugin *plugin, QEvent::Type type) : m_plugin(plugin), m_type(type) {}
    bool event(QEvent *e) override
    {
        // Only the plug-in's own event type drains the queue; all others keep QObject's normal
        // handling.
        if (e->type() == m_type) {
            m_plugin->DrainPlatformTasks();
            return true;
        }
        return QObject::event(e);
    }

private:
    // Not owned. The plug-in owns this receiver and destroys it in its own destructor, so the
    // pointer stays valid.
    MpvPlayerPlugin *m_plugin;
    QEvent::Type m_type;
};

const QString kCode_notInitialized = QStringLiteral("NOT_INITIALIZED");
const QString kMsg_notInitialized = QStringLiteral("Player not initialized");
const QString kCode_invalidArgs = QStringLiteral("INVALID_ARGS");

void notInitialized(engine::MethodResult &r) { r.error(kCode_notInitialized, kMsg_notInitialized); }
void invalidArgs(engine::MethodResult &r, const char *message) { r.error(kCode_invalidArgs, QString::fromLatin1(message)); }

// Argument readers by the protocol's kind rules.

// A required argument of one kind; answers "Missing '<key>'" when it is absent
// or of another kind.
const engine::Value *requiredArg(const engine::Value &args, const char *key, bool (engine::Value::*isKind)() const,
                                 engine::MethodResult &r)
{
    const engine::Value *v = args.find(QLatin1String(key));
    if (v && (v->*isKind)())
        return v;
    r.error(kCode_invalidArgs, QStringLiteral("Missing '%1'").arg(QLatin1String(key)));
    return nullptr;
}

const engine::Value *requiredString(const engine::Value &args, const char *key, engine::MethodResult &r)
{
    return requiredArg(args, key, &engine::Value::isString, r);
}

// False (having answered) when the arguments are not a map.
bool requireMap(const engine::Value &args, engine::MethodResult &r)
{
    if (!args.isMap())
        invalidArgs(r, "Expected map argument");
    return args.isMap();
}

// Missing values and other kinds count as 0. A 64-bit value keeps its low half, so 4294967295
// becomes -1.
qint32 rectArg(const engine::Value &args, const char *key)
{
    const engine::Value *v = args.find(QLatin1String(key));
    if (!v)
        return 0;
    if (v->isInt32())
        return v->toInt32();
    if (v->isInt64())
        return qint32(quint32(quint64(v->toInt64()))); // the low 32 bits
    return 0;
}

// Stricter than rectArg: a value sent as a 64-bit integer is read as 0.
qint32 int32Arg(const engine::Value &args, const char *key)
{
    const engine::Value *v = args.find(QLatin1String(key));
    return v && v->isInt32() ? v->toInt32() : 0;
}

} // namespace

// Must run on the platform thread, because the current thread is recorded as the one on which
// replies and events are sent.
MpvPlayerPlugin::MpvPlayerPlugin(engine::PluginRegistrar &registrar, const QString &channelName, bool audio,
                                 PlayerPluginOptions options)
    : m_registrar(registrar),
      m_platformThread(QThread::currentThread()),
      m_audio(audio),
      m_wakeMessage(kVideoWakeMessage + (audio ? 1 : 0)),
      m_options(std::move(options)),
      m_methodChannel(channelName, registrar.messenger()),
      m_eventChannel(channelName + QStringLiteral("/events"), registrar.messenger())
{
    // Created on this thread, so Qt delivers the events posted to it here as well. It has to exist
    // before any handler can lead to a wake.
    m_wakeReceiver = std::make_unique<WakeReceiver>(this, QEvent::Type(m_wakeMessage));
    m_methodChannel.setMethodCallHandler(
        [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            HandleMethodCall(call, std::move(result));
        });
    // Listening stores the sink and cancelling drops it. The player runs on without a sink, and
    // its events are then discarded.
    m_eventChannel.setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(
        [this](const engine::Value &, std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::MethodError> {
            m_sink = std::move(sink);
            return std::nullopt;
        },
        [this](const engine::Value &) -> std::optional<engine::MethodError> {
            m_sink.reset();
            return std::nullopt;
        }));
    if (auto *power = m_options.power) {
        // With the receiver as context the slots run on its thread, and the connection ends at the
        // latest when it is destroyed.
        m_suspendConnection = QObject::connect(power, &zorvan::runner::PowerMonitor::suspending, m_wakeReceiver.get(),
                                               [this] {
                                                   if (HasLivePlayer())
                                                       m_player->NotifySuspend();
                                               });
        m_resumeConnection = QObject::connect(power, &zorvan::runner::PowerMonitor::resumed, m_wakeReceiver.get(),
                                              [this] {
                                                  if (HasLivePlayer())
                                                      m_player->NotifyResume();
                                              });
    }
}

MpvPlayerPlugin::~MpvPlayerPlugin()
{
    // Raised before Shutdown so that event payloads already queued no longer match and are not
    // sent.
    ++m_generation;
    if (m_player) {
        // Joins the event thread and answers waiting requests, so after this the player adds no
        // more tasks to the queue.
        m_player->Shutdown();
        m_player.reset();
    }
    // Replies still queued are sent; events are dropped by the generation check.
    DrainPlatformTasks();
    QObject::disconnect(m_suspendConnection);
    QObject::disconnect(m_resumeConnection);
    // The handlers capture this, so they are removed before the members they use go away.
    m_methodChannel.setMethodCallHandler({});
    m_eventChannel.setStreamHandler(nullptr);
    m_sink.reset();
    // Qt discards events still posted to a destroyed object. A leftover wake is no loss, as the
    // queue was emptied above.
    m_wakeReceiver.reset();
}

QWindow *MpvPlayerPlugin::TopLevelWindow() const
{
    if (m_options.window)
        return m_options.window();
    return m_registrar.view();
}

void MpvPlayerPlugin::PostToPlatformThread(std::function<void()> task)
{
    // On the platform thread the task runs before this call returns, so callers must not hold a
    // lock that the task needs.
    if (QThread::currentThread() == m_platformThread) {
        task();
        return;
    }
    bool post = false;
    {
        std::lock_guard lock(m_taskLock);
        m_tasks.push_back(std::move(task));
        // One wake covers every task queued before the next drain: five tasks in a row post a
        // single event.
        if (!m_wakePosted) {
            m_wakePosted = true;
            post = true;
        }
    }
    // Posted after the lock is released, so the platform thread does not wake only to wait for it.
    if (post)
        PostWake();
}

void MpvPlayerPlugin::PostWake()
{
    ++m_wakesPosted;
    // The event must come from new, because Qt's queue takes ownership and deletes it.
    QCoreApplication::postEvent(m_wakeReceiver.get(), new QEvent(QEvent::Type(m_wakeMessage)));
}

void MpvPlayerPlugin::DrainPlatformTasks()
{
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(m_taskLock);
        // The tasks are moved out so that they run without the lock; a task may then cause further
        // posts without blocking itself.
        tasks.swap(m_tasks);
        // Cleared together with the swap. A task added later finds the flag down and posts a new
        // wake, so none is left in the queue unnoticed.
        m_wakePosted = false;
    }
    while (!tasks.empty()) {
        auto task = std::move(tasks.front());
        // Removed before it runs, so each task is executed once.
        tasks.pop_front();
        task();
    }
}

void MpvPlayerPlugin::HandleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    const QString &m = call.method;
    const engine::Value &args = call.arguments;
    // Shared ownership, because the reply is captured in std::function objects, which must be
    // copyable, and may be answered long after this method returns.
    Result r(std::move(result));

    if (m == QLatin1String("initialize")) {
        Initialize(r);
    } else if (m == QLatin1String("dispose")) {
        Dispose(r);
    } else if (m == QLatin1String("command")) {
        Command(args, r);
    } else if (m == QLatin1String("setProperty")) {
        SetProperty(args, r);
    } else if (m == QLatin1String("setLogLevel")) {
        if (!ReadyForCall(args, *r))
            return;
        const engine::Value *level = requiredString(args, "level", *r);
        if (!level)
            return;
        m_player->RequestLogLevel(level->toUtf8());
        r->success();
    } else if (m == QLatin1String("getProperty")) {
        GetProperty(args, r);
    } else if (m == QLatin1String("observeProperty")) {
        if (!ReadyForCall(args, *r))
            return;
        const engine::Value *name = requiredString(args, "name", *r);
        // Looked up only if the name was found, so a call lacking both arguments gets one error
        // and not two.
        const engine::Value *format = name ? requiredString(args, "format", *r) : nullptr;
        if (!format)
            return;
        const engine::Value *id = requiredArg(args, "id", &engine::Value::isInt32, *r);
        if (!id)
            return;
        m_player->StartObservation(name->toUtf8(), format->asString(), id->toInt32());
        // Confirms that the request was passed on; the values arrive later through the event
        // channel.
        r->success();
    } else if (m == QLatin1String("setVisible") || m == QLatin1String("setVideoRect")
               || (m_audio && m == QLatin1String("updateFrame"))) {
        // The audio plug-in accepts these window calls and does nothing, without checking
        // arguments or player. On the video plug-in "updateFrame" ends up as not implemented.
        if (m_audio)
            return r->success();
        if (!requireMap(args, *r))
            return;
        if (m == QLatin1String("setVisible")) {
            const engine::Value *visible = requiredArg(args, "visible", &engine::Value::isBool, *r);
            if (!visible)
                return;
            // Without a player the call still succeeds, unlike commands and property calls, which
            // answer NOT_INITIALIZED.
            if (m_player)
                m_player->ShowVideoWindow(visible->toBool());
        } else {
            const engine::Value *ratio = args.find(QLatin1String("devicePixelRatio"));
            // An absent ratio, or one that is not a double, counts as 1.0.
            const double pixelRatio = ratio && ratio->isDouble() ? ratio->toDouble() : 1.0;
            if (m_player)
                m_player->PlaceVideoWindow(rectArg(args, "left"), rectArg(args, "top"), rectArg(args, "right"),
                                           rectArg(args, "bottom"), pixelRatio);
        }
        r->success();
    } else if (m == QLatin1String("isInitialized")) {
        r->success(HasLivePlayer());
    } else if (m_audio || !HandleDisplayMethod(m, args, r)) {
        // Reached for unknown names, and on the audio plug-in for the display methods too, since
        // those are not tried there.
        r->notImplemented();
    }
}

void MpvPlayerPlugin::Initialize(Result result)
{
    // Calling initialize again keeps the running player and its state.
    if (HasLivePlayer())
        return result->success(true);
    // Each player's events carry the number current at its start. If dispose raises it from 1 to
    // 2, events queued with 1 are dropped even when a new player is already running.
    const quint64 generation = ++m_generation;
    // If a player that is no longer live is still held, this assignment destroys it, and its
    // destructor shuts it down. Audio gets an empty surface factory.
    m_player = std::make_unique<MpvInstance>(m_audio, m_audio ? VideoSurfaceFactory() : m_options.surfaces,
                                             m_options.overrides);
    if (!m_player->Create()) {
        // Leaves no half-made player behind, so later calls answer NOT_INITIALIZED and initialize
        // can be tried again.
        m_player.reset();
        return result->error(QStringLiteral("INIT_FAILED"), QStringLiteral("Failed to initialize MPV player"));
    }
    m_player->SetEventCallback([this, generation](const engine::Value &payload) {
        // Usually called on libmpv's event thread. The payload is captured by value because the
        // task may run after the callback has returned.
        PostToPlatformThread([this, generation, payload] {
            // Tested when the task runs, not when it is queued, as both the player and the sink
            // can change in between.
            if (m_generation == generation && m_sink)
                m_sink->success(payload);
        });
    });
    // The video stays hidden until the app asks for it with setVisible.
    if (!m_audio)
        m_player->ShowVideoWindow(false);
    result->success(true);
}

// Succeeds even when there is no player. Requests still waiting are answered during Shutdown,
// before this reply; libmpv's own destruction may go on in the background.
void MpvPlayerPlugin::Dispose(Result result)
{
    ++m_generation;
    if (m_player) {
        m_player->Shutdown();
        m_player.reset();
    }
    result->success();
}

bool MpvPlayerPlugin::ReadyForCall(const engine::Value &args, engine::MethodResult &result) const
{
    if (!HasLivePlayer()) {
        notInitialized(result);
        return false;
    }
    return requireMap(args, result);
}

void MpvPlayerPlugin::Command(const engine::Value &args, Result result)
{
    if (!ReadyForCall(args, *result))
        return;
    const engine::Value *list = args.find(QLatin1String("args"));
    if (!list || !list->isList())
        return invalidArgs(*result, "Missing 'args' list");
    std::vector<std::string> words;
    for (const engine::Value &item : list->toList()) {
        // Items that are not strings are left out, so numbers have to be sent as text: ["seek",
        // 10, "absolute"] becomes seek absolute.
        if (item.isString())
            words.push_back(item.toUtf8());
    }
    // Taken before words is moved away; it is needed only for the error message.
    const QString name = words.empty() ? QStringLiteral("unknown") : QString::fromStdString(words.front());
    // The reply waits for libmpv's result. The completion can run on the event thread, so it only
    // queues the answer.
    m_player->RunCommand(std::move(words), [this, result, name](int code) {
        PostToPlatformThread([result, name, code] {
            if (code >= 0)
                result->success();
            else
                result->error(QStringLiteral("COMMAND_FAILED"),
                              QStringLiteral("MPV command failed: %1 (error %2)").arg(name).arg(code));
        });
    });
}

void MpvPlayerPlugin::SetProperty(const engine::Value &args, Result result)
{
    if (!ReadyForCall(args, *result))
        return;
    const engine::Value *name = requiredString(args, "name", *result);
    const engine::Value *value = name ? requiredString(args, "value", *result) : nullptr;
    if (!value)
        return;
    m_player->SetProperty(name->toUtf8(), value->toUtf8(), [this, result](int code) {
        PostToPlatformThread([result, code] {
            if (code >= 0)
                return result->success();
            // The status given to requests cut off by a shutdown. It is answered like a call made
            // without a player.
            if (code == -3)
                return notInitialized(*result);
            QByteArray text(mpv_error_string(code));
            // Limits the error text to 160 bytes; an empty one is replaced by a fixed message
            // below.
            text.truncate(160);
            result->error(QStringLiteral("SET_PROPERTY_FAILED"),
                          text.isEmpty() ? QStringLiteral("MPV property write failed") : QString::fromUtf8(text));
        });
    });
}

void MpvPlayerPlugin::GetProperty(const engine::Value &args, Result result)
{
    if (!ReadyForCall(args, *result))
        return;
    const engine::Value *name = requiredString(args, "name", *result);
    if (!name)
        return;
    m_player->GetProperty(name->toUtf8(), [this, result](int code, std::string text) {
        PostToPlatformThread([result, code, text = std::move(text)] {
            // A failed read and an empty text give the same answer: success without a value. The
            // caller cannot tell an unknown property from an empty one.
            if (code < 0 || text.empty())
                result->success();
            else
                result->success(engine::Value::fromUtf8(text));
        });
    });
}

// Returns false only for a name that is not a display method, so the caller can answer. True means
// the reply has been given, possibly as an error.
bool MpvPlayerPlugin::HandleDisplayMethod(const QString &m, const engine::Value &args, Result &r)
{
    using zorvan::runner::displayBackend;
    DisplayBackend &displays = displayBackend();
    // The backend and the context live only for this call; what must last between calls is held in
    // m_displayState and the process-wide state.
    SystemDisplayRecoveryBackend journal(zorvan::runner::userKeyStore(), displays);
    DisplayContext ctx{displayProcessState(), displays, journal};

    if (m == QLatin1String("getDisplayModes")) {
        engine::ValueList modes;
        for (const auto &mode : ListDisplayModes(displays, TopLevelWindow()))
            modes.append(DisplayModeToValue(mode));
        r->success(modes);
    } else if (m == QLatin1String("getCurrentDisplayMode")) {
        r->success(DisplayModeToValue(CurrentDisplayMode(displays, TopLevelWindow())));
    } else if (m == QLatin1String("setDisplayMode")) {
        // requireMap has already answered when it fails, so nothing more is sent. A size or rate
        // that is absent or not a 32-bit integer is passed on as 0.
        if (requireMap(args, *r))
            r->success(ChangeDisplayMode(ctx, m_displayState, TopLevelWindow(), int32Arg(args, "width"),
                                         int32Arg(args, "height"), int32Arg(args, "refreshRate")));
    } else if (m == QLatin1String("restoreDisplayMode")) {
        r->success(RevertDisplayMode(ctx, m_displayState));
    } else if (m == QLatin1String("isHDRSupported")) {
        r->success(IsHdrSupported(displays, TopLevelWindow()));
    } else if (m == QLatin1String("isHDREnabled")) {
        r->success(IsHdrEnabled(displays, TopLevelWindow()));
    } else if (m == QLatin1String("setSystemHDR")) {
        // Either check answers for itself when it fails and leaves enabled null, so only one reply
        // is sent.
        const engine::Value *enabled =
            requireMap(args, *r) ? requiredArg(args, "enabled", &engine::Value::isBool, *r) : nullptr;
        if (enabled)
            r->success(ChangeSystemHdr(ctx, m_displayState, TopLevelWindow(), enabled->toBool()));
    } else if (m == QLatin1String("restoreSystemHDR")) {
        r->success(RevertSystemHdr(ctx, m_displayState, TopLevelWindow()));
    } else if (m == QLatin1String("isModeChanged")) {
        // Reports this plug-in's own record and does not query the display.
        r->success(m_displayState.modeChanged);
    } else if (m == QLatin1String("isHDRChanged")) {
        r->success(m_displayState.hdrChanged);
    } else {
        return false;
    }
    return true;
}

void MpvPlayerPluginRegisterWithRegistrar(engine::PluginRegistrar &registrar, PlayerPluginOptions options)
{
    // The registrar takes ownership. With audio false the plug-in uses wake type 34000 and serves
    // the display methods.
    registrar.addPlugin(std::make_unique<MpvPlayerPlugin>(registrar, kVideoPlayerChannel, false, std::move(options)));
}

void MpvAudioPlayerPluginRegisterWithRegistrar(engine::PluginRegistrar &registrar, PlayerPluginOptions options)
{
    // With audio true the wake type is 34001, so the two plug-ins' wakes differ, and the surface
    // factory in the options is not used.
    registrar.addPlugin(std::make_unique<MpvPlayerPlugin>(registrar, kAudioPlayerChannel, true, std::move(options)));
}

} // namespace mpv
