/*
 * Exposes one libmpv player at a time over a method channel, with its events on a second channel.
 * Calls are checked, then passed to m_player; completions and events may come from the player's
 * event thread, so postToPlatformThread brings them back before a result or m_sink is used.
 * m_generation changes when a player is started or given up, so events queued by an earlier one
 * are dropped while replies still go out. The same class serves video and audio; display calls are
 * handled for video only and need no live player.
 */
#include "runner/player/mpv_player_plugin.h"

#include "app/utils/logging/app_logger.h"
#include "runner/display/display_environment.h"
#include "runner/key_store.h"
#include "runner/player/libmpv.h"
#include "runner/player/mpv_values.h"
#include "runner/power_monitor.h"
#include "runner/runner_log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickView>

namespace zorvan::runner {

namespace {

const QString kCode_notInitialized = QStringLiteral("NOT_INITIALIZED");
const QString kMsg_notInitialized = QStringLiteral("Player not initialized");
const QString kCode_invalidArgs = QStringLiteral("INVALID_ARGS");

void notInitialized(engine::MethodResult &r)
{
    r.error(kCode_notInitialized, kMsg_notInitialized);
}
void invalidArgs(engine::MethodResult &r, const char *message)
{
    r.error(kCode_invalidArgs, QString::fromLatin1(message));
}

// Argument readers by the protocol's kind rules.

// A required argument of one kind; answers "Missing '<key>'" when it is absent
// or of another kind.
const engine::Value *requiredArg(const engine::Value &args, const char *key, bool (engine::Value::*isKind)() const,
                                 engine::MethodResult &r)
{
    const engine::Value *v = args.find(QLatin1String(key));
    if (v && (v->*isKind)())
        return v;
    // The result is answered here, so a caller that gets null must return without answering it
    // again.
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

qint32 rectArg(const engine::Value &args, const char *key)
{
    const engine::Value *v = args.find(QLatin1String(key));
    if (!v)
        return 0;
    if (v->isInt32())
        return v->toInt32();
    // For example 4294967286 (0xFFFFFFF6) becomes -10, so a negative edge that arrives as an
    // unsigned 32-bit number keeps its meaning.
    if (v->isInt64())
        return qint32(quint32(quint64(v->toInt64()))); // the low 32 bits
    return 0;
}

// Unlike in rectArg, a 64-bit number counts as absent here and gives 0.
qint32 int32Arg(const engine::Value &args, const char *key)
{
    const engine::Value *v = args.find(QLatin1String(key));
    return v && v->isInt32() ? v->toInt32() : 0;
}

} // namespace

// Must run on the platform thread: the current thread is recorded as the one for results and
// events, and m_platformContext, created here, ties queued tasks to its event loop. The handlers
// capture this, so the destructor has to remove them.
MpvPlayerPlugin::MpvPlayerPlugin(engine::PluginRegistrar &registrar, const QString &channelName, bool audio,
                                 PlayerPluginOptions options)
    : m_registrar(registrar),
      m_platformThread(QThread::currentThread()),
      m_audio(audio),
      m_options(std::move(options)),
      m_methodChannel(channelName, registrar.messenger()),
      m_eventChannel(channelName + QStringLiteral("/events"), registrar.messenger())
{
    m_platformContext = std::make_unique<QObject>();
    m_methodChannel.setMethodCallHandler(
            [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
                handleMethodCall(call, std::move(result));
            });
    m_eventChannel.setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(
            [this](const engine::Value &,
                   std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::MethodError> {
                // Events go out only while the application listens; without a sink the event
                // callback drops them.
                m_sink = std::move(sink);
                return std::nullopt;
            },
            [this](const engine::Value &) -> std::optional<engine::MethodError> {
                m_sink.reset();
                return std::nullopt;
            }));
    if (auto *power = m_options.power) {
        // With m_platformContext as the context object, the slot runs on the platform thread
        // whichever thread emits the signal, so it can't race with calls that replace m_player.
        m_suspendConnection =
                QObject::connect(power, &zorvan::runner::PowerMonitor::suspending, m_platformContext.get(), [this] {
                    if (hasLivePlayer())
                        m_player->notifySuspend();
                });
        m_resumeConnection =
                QObject::connect(power, &zorvan::runner::PowerMonitor::resumed, m_platformContext.get(), [this] {
                    if (hasLivePlayer())
                        m_player->notifyResume();
                });
    }
}

MpvPlayerPlugin::~MpvPlayerPlugin()
{
    // Raised first so that events already queued fail the comparison made in initialize()'s
    // callback. Shutting the player down then joins its event thread, so no new task can arrive
    // behind the drain.
    ++m_generation;
    if (m_player) {
        m_player->shutdown();
        m_player.reset();
    }
    // Replies still queued are sent; events are dropped by the generation check.
    drainPlatformTasks();
    QObject::disconnect(m_suspendConnection);
    QObject::disconnect(m_resumeConnection);
    m_methodChannel.setMethodCallHandler({});
    m_eventChannel.setStreamHandler(nullptr);
    m_sink.reset();
    // Goes last, because the queued tasks and the power connections are bound to it.
    m_platformContext.reset();
}

QWindow *MpvPlayerPlugin::topLevelWindow() const
{
    if (m_options.window)
        return m_options.window();
    return m_registrar.view();
}

// On the platform thread the task runs at once, ahead of tasks that other threads have already
// queued; from elsewhere it waits for the event loop. A refused command, for example, is answered
// before its method call returns.
void MpvPlayerPlugin::postToPlatformThread(std::function<void()> task)
{
    if (QThread::currentThread() == m_platformThread) {
        task();
        return;
    }
    QMetaObject::invokeMethod(m_platformContext.get(), std::move(task), Qt::QueuedConnection);
}

void MpvPlayerPlugin::drainPlatformTasks()
{
    // Runs the calls queued for m_platformContext alone, so unrelated events aren't handled in the
    // middle of destruction. Qt requires this to happen on the receiver's own thread.
    QCoreApplication::sendPostedEvents(m_platformContext.get(), QEvent::MetaCall);
}

// Each path has to answer r once; helpers that return false or null have already done so.
void MpvPlayerPlugin::handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    const QString &m = call.method;
    const engine::Value &args = call.arguments;
    // Completions keep copies of r, so the answer can be given after this call has returned.
    Result r(std::move(result));

    if (m == QLatin1String("initialize")) {
        initialize(r);
    } else if (m == QLatin1String("dispose")) {
        dispose(r);
    } else if (m == QLatin1String("command")) {
        command(args, r);
    } else if (m == QLatin1String("setProperty")) {
        setProperty(args, r);
    } else if (m == QLatin1String("setLogLevel")) {
        if (!readyForCall(args, *r))
            return;
        const engine::Value *level = requiredString(args, "level", *r);
        if (!level)
            return;
        m_player->requestLogLevel(level->toUtf8());
        r->success();
    } else if (m == QLatin1String("getProperty")) {
        getProperty(args, r);
    } else if (m == QLatin1String("observeProperty")) {
        if (!readyForCall(args, *r))
            return;
        const engine::Value *name = requiredString(args, "name", *r);
        // Each argument is looked up only if the one before was found, so a call lacking several
        // gets a single error, for the first.
        const engine::Value *format = name ? requiredString(args, "format", *r) : nullptr;
        if (!format)
            return;
        const engine::Value *id = requiredArg(args, "id", &engine::Value::isInt32, *r);
        if (!id)
            return;
        m_player->startObservation(name->toUtf8(), format->asString(), id->toInt32());
        r->success();
    } else if (m == QLatin1String("setVisible") || m == QLatin1String("setVideoRect")
               || (m_audio && m == QLatin1String("updateFrame"))) {
        // The audio player has no picture, so these calls succeed without effect and without a
        // look at their arguments. On the video channel "updateFrame" ends at notImplemented.
        if (m_audio)
            return r->success();
        if (!requireMap(args, *r))
            return;
        if (m == QLatin1String("setVisible")) {
            const engine::Value *visible = requiredArg(args, "visible", &engine::Value::isBool, *r);
            if (!visible)
                return;
            // Before initialize or after dispose the call still succeeds; it just has no effect.
            if (m_player)
                m_player->showVideoWindow(visible->toBool());
        } else {
            const engine::Value *ratio = args.find(QLatin1String("devicePixelRatio"));
            // Only a double is taken; a missing ratio or one of another kind gives 1.0.
            const double pixelRatio = ratio && ratio->isDouble() ? ratio->toDouble() : 1.0;
            if (m_player)
                m_player->placeVideoWindow(rectArg(args, "left"), rectArg(args, "top"), rectArg(args, "right"),
                                           rectArg(args, "bottom"), pixelRatio);
        }
        r->success();
    } else if (m == QLatin1String("isInitialized")) {
        r->success(hasLivePlayer());
    } else if (m_audio || !handleDisplayMethod(m, args, r)) {
        // handleDisplayMethod answers the calls it knows and returns false, with r unanswered, for
        // others; on the audio channel it isn't asked.
        r->notImplemented();
    }
}

void MpvPlayerPlugin::initialize(Result result)
{
    // A repeated call keeps the live player and its generation, and also answers true.
    if (hasLivePlayer())
        return result->success(true);
    const quint64 generation = ++m_generation;
    m_player = std::make_unique<MpvInstance>(m_audio, m_audio ? VideoSurfaceFactory() : m_options.surfaces,
                                             m_options.overrides, m_options.folders);
    if (!m_player->create()) {
        m_player.reset();
        // libmpv itself missing or unusable: the reason travels as the details.
        const LibmpvLibrary &library = LibmpvLibrary::shared();
        if (!library.isLoaded())
            zorvan::appLogger(zorvan::runner::lcRunnerMpv()).error(library.error());
        // The details are filled only when the library didn't load, so the application can tell
        // that case from a failed start.
        return result->error(QStringLiteral("INIT_FAILED"), QStringLiteral("Failed to initialize MPV player"),
                             library.isLoaded() ? engine::Value() : engine::Value(library.error()));
    }
    // The generation is compared when the task runs, not when it is queued: a payload made under
    // generation 1 that is still waiting when dispose() raises the number to 2 is dropped.
    m_player->setEventCallback([this, generation](const engine::Value &payload) {
        postToPlatformThread([this, generation, payload] {
            if (m_generation == generation && m_sink)
                m_sink->success(payload);
        });
    });
    // Video starts hidden and stays so until the application calls "setVisible".
    if (!m_audio)
        m_player->showVideoWindow(false);
    result->success(true);
}

void MpvPlayerPlugin::dispose(Result result)
{
    // Raised before the shutdown so that events queued up to now are void. Requests still waiting
    // are completed inside shutdown(); without a player the call succeeds all the same.
    ++m_generation;
    if (m_player) {
        m_player->shutdown();
        m_player.reset();
    }
    result->success();
}

// The player is tested before the arguments, so a call without one gets NOT_INITIALIZED even if
// its arguments are wrong too. When this returns false the result has been answered.
bool MpvPlayerPlugin::readyForCall(const engine::Value &args, engine::MethodResult &result) const
{
    if (!hasLivePlayer()) {
        notInitialized(result);
        return false;
    }
    return requireMap(args, result);
}

void MpvPlayerPlugin::command(const engine::Value &args, Result result)
{
    if (!readyForCall(args, *result))
        return;
    const engine::Value *list = args.find(QLatin1String("args"));
    if (!list || !list->isList())
        return invalidArgs(*result, "Missing 'args' list");
    std::vector<std::string> words;
    for (const engine::Value &item : list->toList()) {
        if (item.isString())
            words.push_back(item.toUtf8());
    }
    // Read before words is moved away, because the error message needs it later.
    const QString name = words.empty() ? QStringLiteral("unknown") : QString::fromStdString(words.front());
    // Capturing this holds because shutdown() completes waiting requests before the player and the
    // plugin are destroyed.
    m_player->runCommand(std::move(words), [this, result, name](int code) {
        postToPlatformThread([result, name, code] {
            if (code >= 0)
                result->success();
            else
                result->error(QStringLiteral("COMMAND_FAILED"),
                              QStringLiteral("MPV command failed: %1 (error %2)").arg(name).arg(code));
        });
    });
}

void MpvPlayerPlugin::setProperty(const engine::Value &args, Result result)
{
    if (!readyForCall(args, *result))
        return;
    const engine::Value *name = requiredString(args, "name", *result);
    const engine::Value *value = name ? requiredString(args, "value", *result) : nullptr;
    if (!value)
        return;
    m_player->setProperty(name->toUtf8(), value->toUtf8(), [this, result](int code) {
        postToPlatformThread([result, code] {
            if (code >= 0)
                return result->success();
            // MpvInstance reports -3 when it has no handle or is shut down while the write waits,
            // so that case gets the not-initialized error instead of a failed write.
            if (code == -3)
                return notInitialized(*result);
            QByteArray text(mpv_error_string(code));
            text.truncate(160);
            result->error(QStringLiteral("SET_PROPERTY_FAILED"),
                          text.isEmpty() ? QStringLiteral("MPV property write failed") : QString::fromUtf8(text));
        });
    });
}

void MpvPlayerPlugin::getProperty(const engine::Value &args, Result result)
{
    if (!readyForCall(args, *result))
        return;
    const engine::Value *name = requiredString(args, "name", *result);
    if (!name)
        return;
    m_player->getProperty(name->toUtf8(), [this, result](int code, std::string text) {
        postToPlatformThread([result, code, text = std::move(text)] {
            // A failed read and an empty value both answer success without a value, so the
            // application sees no error. A read cut off by shutdown ends the same way.
            if (code < 0 || text.empty())
                result->success();
            else
                result->success(engine::Value::fromUtf8(text));
        });
    });
}

// Returns true when it knows the method, even if bad arguments made it answer with an error; false
// leaves r to the caller. No live player is asked for, so a changed mode can still be restored
// after dispose.
bool MpvPlayerPlugin::handleDisplayMethod(const QString &m, const engine::Value &args, Result &r)
{
    using zorvan::runner::displayBackend;
    DisplayBackend &displays = displayBackend();
    SystemDisplayRecoveryBackend journal(zorvan::runner::userKeyStore(), displays);
    // Joins the process-wide display state with the backend and the recovery journal; what this
    // plugin itself has changed is kept apart in m_displayState.
    DisplayContext ctx{displayProcessState(), displays, journal};

    if (m == QLatin1String("getDisplayModes")) {
        engine::ValueList modes;
        for (const auto &mode : listDisplayModes(displays, topLevelWindow()))
            modes.append(displayModeToValue(mode));
        r->success(modes);
    } else if (m == QLatin1String("getCurrentDisplayMode")) {
        r->success(displayModeToValue(currentDisplayMode(displays, topLevelWindow())));
    } else if (m == QLatin1String("setDisplayMode")) {
        if (requireMap(args, *r))
            r->success(changeDisplayMode(ctx, m_displayState, topLevelWindow(), int32Arg(args, "width"),
                                         int32Arg(args, "height"), int32Arg(args, "refreshRate")));
    } else if (m == QLatin1String("restoreDisplayMode")) {
        r->success(revertDisplayMode(ctx, m_displayState));
    } else if (m == QLatin1String("isHDRSupported")) {
        r->success(isHdrSupported(displays, topLevelWindow()));
    } else if (m == QLatin1String("isHDREnabled")) {
        r->success(isHdrEnabled(displays, topLevelWindow()));
    } else if (m == QLatin1String("setSystemHDR")) {
        const engine::Value *enabled =
                requireMap(args, *r) ? requiredArg(args, "enabled", &engine::Value::isBool, *r) : nullptr;
        // Null means requireMap or requiredArg has already answered, so nothing more is sent.
        if (enabled)
            r->success(changeSystemHdr(ctx, m_displayState, topLevelWindow(), enabled->toBool()));
    } else if (m == QLatin1String("restoreSystemHDR")) {
        r->success(revertSystemHdr(ctx, m_displayState, topLevelWindow()));
    } else if (m == QLatin1String("isModeChanged")) {
        // Reports what this plugin's own m_displayState records, without asking the system.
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
    // The registrar takes ownership of the plugin. The false selects the video form, whose events
    // use the same channel name with "/events" added.
    registrar.addPlugin(std::make_unique<MpvPlayerPlugin>(registrar, kVideoPlayerChannel, false, std::move(options)));
}

void MpvAudioPlayerPluginRegisterWithRegistrar(engine::PluginRegistrar &registrar, PlayerPluginOptions options)
{
    // The same class in its audio form: it makes no video surface, and the display methods are not
    // implemented on this channel.
    registrar.addPlugin(std::make_unique<MpvPlayerPlugin>(registrar, kAudioPlayerChannel, true, std::move(options)));
}

} // namespace zorvan::runner
