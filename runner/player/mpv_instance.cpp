/*
 * Runs one libmpv player: it configures and starts the handle, passes property writes, reads and
 * commands to it, and turns its events into payloads for a callback. A request's completion waits
 * in m_requests under an id until the event thread dispatches the reply, the send fails, or
 * shutdown answers it. The event thread also polls the audio recovery, which sends "ao-reload"
 * through the same command path. That thread must be joined before the handle goes to tearDown,
 * which destroys it on a detached thread counted for the whole process.
 */
#include "runner/player/mpv_instance.h"

#include "app/mpv/mpv_command_rules.h"
#include "app/utils/app_paths.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "runner/player/mpv_values.h"
#include "runner/runner_log.h"

#include <QDir>

#include <condition_variable>
#include <cstring>
#include <system_error>

namespace zorvan::runner {

namespace {

// libmpv's shut-down handles still being torn down in the background.
struct Teardowns
{
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
};

Teardowns &teardowns()
{
    static Teardowns t;
    return t;
}

constexpr int kShutdownStatus = -3; // MPV_ERROR_UNINITIALIZED
constexpr int kShutdownRead = -1;
constexpr qsizetype kMirroredLineBytes = 511;

void logRefusal(const char *what, const std::string &reason)
{
    zorvan::appLogger(zorvan::runner::lcRunnerMpv())
            .warning(QStringLiteral("MPV: refused %1: %2").arg(QLatin1String(what), QString::fromStdString(reason)));
}

} // namespace

void mirrorMpvLog(const char *level, const char *prefix, const char *text)
{
    // Tested first so that no line is formatted or redacted while this category is off.
    if (!zorvan::appLogger(zorvan::runner::lcRunnerMpvMirror()).isEnabled(zorvan::LogLevel::debug))
        return;
    QString message = QStringLiteral("MPV [%1] %2: %3")
                              .arg(QString::fromUtf8(level ? level : ""), QString::fromUtf8(prefix ? prefix : ""),
                                   QString::fromUtf8(text ? text : ""));
    while (message.endsWith(QLatin1Char('\n')))
        message.chop(1);
    // Redacted whole before the cut, so a secret across the cut loses both halves.
    message = zorvan::LogRedactionManager::redact(message);
    QByteArray line = message.toUtf8();
    if (line.size() > kMirroredLineBytes) {
        qsizetype end = kMirroredLineBytes;
        // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills bytes 510
        // and 511, end steps from 511 to 510 and the whole character is dropped. line[end] is in
        // range because the line is longer than 511.
        while (end > 0 && (quint8(line[end]) & 0xC0) == 0x80)
            --end; // never split a character
        line.truncate(end);
    }
    zorvan::appLogger(zorvan::runner::lcRunnerMpvMirror()).debug(QString::fromUtf8(line));
}

namespace {

// One streak for every player of the process: a machine without a sound
// device opens player after player, and each must not start the waits anew.
std::shared_ptr<NullOutputBackoff> nullOutputBackoff()
{
    static const auto shared = std::make_shared<NullOutputBackoff>();
    return shared;
}

} // namespace

MpvInstance::MpvInstance(bool audioOnly, VideoSurfaceFactory surfaces, MpvOptionOverrides overrides,
                         PlayerFolders folders)
    : m_audioOnly(audioOnly),
      m_surfaces(std::move(surfaces)),
      m_overrides(std::move(overrides)),
      m_folders(folders ? std::move(folders) : playerFoldersOf(zorvan::AppPaths::standard())),
      m_recovery(nullOutputBackoff())
{}

MpvInstance::~MpvInstance()
{
    // The event thread uses the members, and destroying a std::thread that is still joinable ends
    // the program, so it has to be joined before they go.
    shutdown();
}

// Monotonic time for the recovery's waits, so a change of the system clock can't shorten or
// stretch them.
qint64 MpvInstance::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

void MpvInstance::setOption(const char *name, const std::string &value)
{
    // The result is dropped, so an option this libmpv rejects does not keep the player from
    // starting.
    mpv_set_option_string(m_handle, name, value.c_str());
}

// An override such as "vo"="null" draws nothing through the render API, so create() then does
// without a surface; with no "vo" override a video player needs one.
bool MpvInstance::needsSurface() const
{
    if (m_audioOnly)
        return false;
    for (const auto &[name, value] : m_overrides) {
        if (name == "vo")
            return value == "libmpv";
    }
    return true;
}

bool MpvInstance::create()
{
    if (m_handle)
        return true;
    m_handle = mpv_create();
    if (!m_handle)
        return false;

    if (m_audioOnly) {
        setOption("vid", "no");
        setOption("force-window", "no");
        setOption("audio-display", "no");
        setOption("gapless-audio", "weak");
    } else {
        if (needsSurface()) {
            // Made before libmpv is initialised, so a missing surface leaves just the bare handle
            // to destroy. An empty factory counts as a failure too.
            m_surface = m_surfaces ? m_surfaces() : nullptr;
            if (!m_surface) {
                mpv_destroy(m_handle);
                m_handle = nullptr;
                return false;
            }
        }
        // The picture is drawn through the render API inside the window's scene.
        setOption("vo", "libmpv");
    }
    for (const char *name : {"keep-open", "idle"})
        setOption(name, "yes");
    for (const char *name : {"input-default-bindings", "input-vo-keyboard", "input-media-keys", "osc", "ytdl"})
        setOption(name, "no");
    if (!m_audioOnly) {
        // This libmpv takes the colour-space hint as a yes/no flag.
        setOption("target-colorspace-hint", m_hdrHintEnabled ? "yes" : "no");
        setOption("tone-mapping", "auto");
        setOption("hdr-compute-peak", "auto");
    }
    setOption("audio-fallback-to-null", "yes");
    // Overrides come last so that they replace the values set above, "vo" included, but still
    // before mpv_initialize.
    for (const auto &[name, value] : m_overrides)
        setOption(name.c_str(), value);
    mpv_request_log_messages(m_handle, "warn");

    // Taking the handle out of m_handle keeps isLive() false after a failed start.
    auto fail = [this] {
        tearDown(std::exchange(m_handle, nullptr), std::move(m_surface));
        return false;
    };
    if (mpv_initialize(m_handle) < 0)
        return fail();
    if (m_surface && !m_surface->attach(m_handle))
        return fail();

    // These two observations serve the recovery: they use reply id 0 and aren't entered in
    // m_observations, so sendPropertyChange drops them unless the application observes the same
    // name. MPV_FORMAT_NONE reports that the device list changed without sending it.
    mpv_observe_property(m_handle, 0, "current-ao", MPV_FORMAT_STRING);
    mpv_observe_property(m_handle, 0, "audio-device-list", MPV_FORMAT_NONE);
    // Set before the thread starts; otherwise its loop could find false and end at once.
    m_running = true;
    try {
        m_eventThread = std::thread([this] { runEventLoop(); });
    } catch (const std::system_error &) {
        zorvan::appLogger(zorvan::runner::lcRunnerMpv())
                .warning(QStringLiteral("The player's event thread could not start"),
                         zorvan::errorText(std::current_exception()));
        m_running = false;
        return fail();
    }
    return true;
}

// Takes ownership of both arguments; either may be null. The surface is hidden, detached and
// destroyed on the calling thread, while the blocking end of libmpv happens elsewhere so that the
// caller isn't held up.
void MpvInstance::tearDown(mpv_handle *handle, std::unique_ptr<VideoSurface> surface)
{
    std::shared_future<void> released;
    if (surface) {
        surface->show(false);
        released = surface->detach();
        surface.reset();
    }
    if (!handle)
        return;
    {
        std::lock_guard lock(teardowns().lock);
        // Counted before the thread exists, so a waitForTeardowns() right after this call can't
        // see zero and return early.
        ++teardowns().running;
    }
    std::thread([handle, released] {
        if (released.valid()) {
            // The renderer goes first; stop playback meanwhile.
            mpv_command_string(handle, "stop");
            released.wait();
        }
        mpv_terminate_destroy(handle);
        std::lock_guard lock(teardowns().lock);
        if (--teardowns().running == 0)
            teardowns().idle.notify_all();
    }).detach();
}

// The order matters: join the event thread, answer what is waiting, then give up the handle. It
// must not be called on the event thread, which can't join itself. A second run finds no thread,
// no requests and a null handle.
void MpvInstance::shutdown()
{
    m_running.exchange(false);
    if (m_eventThread.joinable()) {
        // Ends mpv_wait_event early instead of letting it run to its timeout.
        if (m_handle)
            mpv_wakeup(m_handle);
        m_eventThread.join();
    }
    // No event is handled from here on: answer every request still waiting.
    PendingRequestTable::All pending = m_requests.takeAll();
    // The table was emptied first, so a request answered here can't be answered a second time.
    for (auto &c : pending.status)
        c(kShutdownStatus);
    for (auto &c : pending.reads)
        c(kShutdownRead, std::string());

    tearDown(std::exchange(m_handle, nullptr), std::move(m_surface));
    m_observations.clear();
}

bool MpvInstance::waitForTeardowns(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(teardowns().lock);
    return teardowns().idle.wait_for(lock, timeout, [] { return teardowns().running == 0; });
}

void MpvInstance::setProperty(const std::string &name, const std::string &value, StatusCompletion completion)
{
    if (name == "hdr-enabled") {
        // "yes", "true" and "1" switch the hint on; other text switches it off. setHdrHint calls
        // back with "target-colorspace-hint", which doesn't match this branch, so the recursion
        // ends after one step.
        setHdrHint(value == "yes" || value == "true" || value == "1", std::move(completion));
        return;
    }
    // Embedded video always renders through this host's own output.
    if (name == "vo" || name == "gpu-context" || name == "gpu-api") {
        if (completion)
            completion(0);
        return;
    }
    if (const std::string refusal = propertyRefusal(name, value, m_folders); !refusal.empty()) {
        logRefusal("property write", refusal);
        if (completion)
            completion(kRefusedError);
        return;
    }
    // This libmpv has no "auto" for the colour-space hint: it means "yes".
    const std::string text = (name == "target-colorspace-hint" && value == "auto") ? std::string("yes") : value;
    // Registered before the send, because the reply may reach the event thread before
    // mpv_set_property_async returns.
    const quint64 id = m_requests.addStatusCallback(std::move(completion));
    const char *data = text.c_str();
    const int rc =
            m_handle ? mpv_set_property_async(m_handle, id, name.c_str(), MPV_FORMAT_STRING, &data) : kShutdownStatus;
    if (rc < 0) {
        // A failed send brings no reply, so the completion is taken back and called here;
        // otherwise it would wait until shutdown.
        if (StatusCompletion c = m_requests.takeStatusCallback(id))
            c(rc);
    }
}

void MpvInstance::setHdrHint(bool on, StatusCompletion completion)
{
    // Remembered even without a handle, since create() reads it for the hint's first value.
    m_hdrHintEnabled = on;
    setProperty("target-colorspace-hint", on ? "auto" : "no", std::move(completion));
}

void MpvInstance::runCommand(std::vector<std::string> words, StatusCompletion completion)
{
    CommandAdmission admission = admitCommand(words, m_folders, mpv_client_api_version());
    if (!admission.admitted()) {
        logRefusal("command", admission.refusal);
        if (completion)
            completion(kRefusedError);
        return;
    }
    // Admission may rewrite the words, so argv must be built from its result and not from the
    // words passed in.
    words = std::move(admission.words);
    std::vector<const char *> argv;
    argv.reserve(words.size() + 1);
    for (const auto &w : words)
        argv.push_back(w.c_str());
    // mpv_command_async reads the array up to a null pointer. The entries borrow from words, which
    // must stay unchanged until the call returns.
    argv.push_back(nullptr);
    // Id 0 marks a command nobody waits for, so it leaves no entry in the table.
    const quint64 id = completion ? m_requests.addStatusCallback(std::move(completion)) : 0;
    const int rc = m_handle ? mpv_command_async(m_handle, id, argv.data()) : kShutdownStatus;
    if (rc < 0 && id) {
        if (StatusCompletion c = m_requests.takeStatusCallback(id))
            c(rc);
    }
}

void MpvInstance::getProperty(const std::string &name, ReadCompletion completion)
{
    const quint64 id = m_requests.addReadCallback(std::move(completion));
    const int rc = m_handle ? mpv_get_property_async(m_handle, id, name.c_str(), MPV_FORMAT_STRING) : kShutdownStatus;
    if (rc < 0) {
        if (ReadCompletion c = m_requests.takeReadCallback(id))
            c(rc, std::string());
    }
}

void MpvInstance::startObservation(const std::string &name, const QString &formatText, qint32 appId)
{
    if (!m_handle)
        return;
    const mpv_format format = parseObserveFormat(formatText);
    // libmpv is asked only if the table gives out a reply id; sendPropertyChange later finds appId
    // by the property's name.
    if (const auto replyId = m_observations.add(name, appId))
        mpv_observe_property(m_handle, *replyId, name.c_str(), format);
}

void MpvInstance::requestLogLevel(const std::string &level)
{
    if (m_handle)
        mpv_request_log_messages(m_handle, level.c_str());
}

// Waits for a delivery in progress, since deliver() holds the same lock while it runs the
// callback. The callback itself must therefore not call this method.
void MpvInstance::setEventCallback(EventCallback callback)
{
    std::lock_guard lock(m_callbackLock);
    m_eventCallback = std::move(callback);
}

void MpvInstance::showVideoWindow(bool visible)
{
    if (m_surface)
        m_surface->show(visible);
}

void MpvInstance::placeVideoWindow(int left, int top, int right, int bottom, double)
{
    if (m_surface)
        m_surface->place(left, top, right, bottom);
}

void MpvInstance::notifySuspend()
{
    sendRecoveryLog("system suspending");
}

void MpvInstance::notifyResume()
{
    m_recovery.notifyResume();
}

// ---- event thread -----------------------------------------------------------

void MpvInstance::runEventLoop()
{
    while (m_running) {
        // The 0.1 s timeout lets the recovery be polled about ten times a second while libmpv is
        // silent. The event is valid only until the next mpv_wait_event, so handlers must copy
        // what they keep.
        const mpv_event *event = mpv_wait_event(m_handle, 0.1);
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            break;
        if (event->event_id != MPV_EVENT_NONE)
            handleEvent(*event);
        const ReloadDue due = m_recovery.poll(nowNs());
        if (due.kind != ReloadDue::Kind::none) {
            issueAoReload(due.kind == ReloadDue::Kind::resumeCheck ? "resume" : "null-fallback", due.attempt,
                          due.reloadId);
            if (due.lastRetry)
                sendRecoveryLog("audio recovery budget exhausted; waiting for device list change");
        }
    }
}

// Replies to waiting requests are taken first. File-loaded, end-file, restart and property events
// update the recovery before they are passed on to the application.
void MpvInstance::handleEvent(const mpv_event &event)
{
    if (m_requests.dispatchReply(event))
        return;
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *log = static_cast<const mpv_event_log_message *>(event.data);
        if (!log)
            return;
        mirrorMpvLog(log->level, log->prefix, log->text);
        sendPlayerEvent("log-message",
                        {{QStringLiteral("prefix"), textValue(log->prefix)},
                         {QStringLiteral("level"), textValue(log->level)},
                         {QStringLiteral("text"), textValue(log->text)}});
        return;
    }
    case MPV_EVENT_START_FILE:
        sendPlayerEvent("start-file", {});
        return;
    case MPV_EVENT_END_FILE: {
        m_recovery.setFileLoaded(false, nowNs());
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        const int reason = end ? int(end->reason) : 0;
        engine::ValueMap data{{QStringLiteral("reason"), reason}};
        // Only a file that ended in an error carries "error" and "message"; other endings send the
        // reason alone.
        if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
            data.insert(QStringLiteral("error"), end->error);
            data.insert(QStringLiteral("message"), textValue(mpv_error_string(end->error)));
        }
        sendPlayerEvent("end-file", data);
        return;
    }
    case MPV_EVENT_FILE_LOADED:
        m_recovery.setFileLoaded(true, nowNs());
        sendPlayerEvent("file-loaded", {});
        return;
    case MPV_EVENT_PLAYBACK_RESTART:
        m_recovery.notePlaybackRestart();
        sendPlayerEvent("playback-restart", {});
        return;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        if (!property)
            return;
        if (auto line = m_recovery.observePropertyChange(event, *property, nowNs()))
            sendRecoveryLog(*line);
        sendPropertyChange(*property);
        return;
    }
    default:
        return;
    }
}

// Runs the callback on the sending thread, which is the event thread or, for example, the caller
// of notifySuspend(). The lock keeps deliveries from overlapping; without a callback the payload
// is dropped.
void MpvInstance::deliver(const engine::Value &payload)
{
    std::lock_guard lock(m_callbackLock);
    if (m_eventCallback)
        m_eventCallback(payload);
}

void MpvInstance::sendPlayerEvent(const char *name, const engine::ValueMap &data)
{
    deliver(makeEventMap(name, data));
}

// A change goes out as a two-item list, the application's id and then the value. A name the
// application hasn't observed is dropped.
void MpvInstance::sendPropertyChange(const mpv_event_property &property)
{
    const auto appId = m_observations.appIdOf(property.name);
    if (!appId)
        return;
    const mpv_node node = nodeFromPropertyEvent(&property);
    ConversionBudget budget;
    deliver(engine::ValueList{engine::Value(*appId), valueFromNode(&node, 0, budget)});
}

// The completion runs on the event thread, at once if the command can't be sent, or in shutdown(),
// which answers it while this object still exists. completeReload is called on failure too, so the
// recovery learns that this reload has ended.
void MpvInstance::issueAoReload(const char *reason, int attempt, qint64 reloadId)
{
    const std::string why = reason;
    sendRecoveryLog("issuing ao-reload (reason=" + why + ", attempt " + std::to_string(attempt) + ")");
    runCommand({"ao-reload"}, [this, why, attempt, reloadId](int error) {
        m_recovery.completeReload(reloadId);
        sendRecoveryLog("ao-reload completed (reason=" + why + ", attempt " + std::to_string(attempt)
                        + ", error=" + std::to_string(error) + ")");
    });
}

void MpvInstance::sendRecoveryLog(const std::string &text)
{
    mirrorMpvLog("warn", "audio-recovery", text.c_str());
    sendPlayerEvent("log-message",
                    {{QStringLiteral("prefix"), "audio-recovery"},
                     {QStringLiteral("level"), "warn"},
                     {QStringLiteral("text"), QString::fromStdString(text)}});
}

} // namespace zorvan::runner
