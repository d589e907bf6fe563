/*
 * Runs one libmpv player: sets its options, sends it asynchronous requests and turns its events
 * into payloads for a callback. Create configures the handle, attaches a video surface where one
 * is needed and starts an event thread. Each request leaves its completion in m_requests under an
 * id, and the event thread matches libmpv's reply to it; other events go through HandleEvent to
 * Deliver. The same thread polls m_recovery, which decides when the audio output is reloaded.
 * Shutdown stops the thread first, then answers what is still waiting, then leaves the slow
 * destruction of the handle to a background thread counted in a process-wide tally.
 */
#include "runner/mpv_instance.h"

#include "app/utils/app_logger.h"
#include "runner/mpv_command_rules.h"
#include "runner/mpv_values.h"
#include "runner/runner_log.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace mpv {

namespace {

// libmpv's shut-down handles still being torn down in the background.
struct Teardowns {
    // Guards running; idle is signalled when the count falls back to zero.
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
};

Teardowns &teardowns()
{
    // Built on first use and shared by all instances in the process, since a teardown outlives the
    // instance that began it.
    static Teardowns t;
    return t;
}

// Status completions get this value when there is no handle or the player shuts down; the plug-in
// answers it as "not initialized".
constexpr int kShutdownStatus = -3; // MPV_ERROR_UNINITIALIZED
constexpr int kShutdownRead = -1;

} // namespace

void MirrorMpvLog(const char *level, const char *prefix, const char *text)
{
    // Checked before any formatting, so a disabled debug level costs almost nothing per message.
    if (!zorvan::appLogger(zorvan::runner::lcRunnerMpv()).isEnabled(zorvan::LogLevel::debug))
        return;
    // Longer messages are cut to 511 bytes plus the terminator.
    char line[512];
    std::snprintf(line, sizeof line, "MPV [%s] %s: %s", level ? level : "", prefix ? prefix : "", text ? text : "");
    QString message = QString::fromUtf8(line);
    // libmpv ends its log texts with a newline, which would leave blank lines in the application
    // log.
    while (message.endsWith(QLatin1Char('\n')))
        message.chop(1);
    zorvan::appLogger(zorvan::runner::lcRunnerMpv()).debug(message);
}

MpvInstance::MpvInstance(bool audioOnly, VideoSurfaceFactory surfaces, MpvOptionOverrides overrides)
    : m_audioOnly(audioOnly), m_surfaces(std::move(surfaces)), m_overrides(std::move(overrides))
{
}

MpvInstance::~MpvInstance() { Shutdown(); }

qint64 MpvInstance::NowNs()
{
    // The steady clock does not jump when the system time is changed, so intervals given to
    // m_recovery stay meaningful.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void MpvInstance::SetOption(const char *name, const std::string &value)
{
    mpv_set_option_string(m_handle, name, value.c_str());
}

// The first "vo" override decides: with vo=null no surface is made, with vo=libmpv or no such
// override one is required. An audio-only player never needs one.
bool MpvInstance::NeedsSurface() const
{
    if (m_audioOnly)
        return false;
    for (const auto &[name, value] : m_overrides) {
        if (name == "vo")
            return value == "libmpv";
    }
    return true;
}

bool MpvInstance::Create()
{
    // A second call keeps the existing handle and reports success.
    if (m_handle)
        return true;
    m_handle = mpv_create();
    if (!m_handle)
        return false;

    if (m_audioOnly) {
        SetOption("vid", "no");
        SetOption("force-window", "no");
        SetOption("audio-display", "no");
        SetOption("gapless-audio", "weak");
    } else {
        if (NeedsSurface()) {
            // A missing factory and a factory that returns null both end in failure here.
            m_surface = m_surfaces ? m_surfaces() : nullptr;
            if (!m_surface) {
                // Nothing has been initialized or attached yet, so the bare handle can be
                // destroyed on the spot. Clearing m_handle lets Create be tried again and keeps
                // Shutdown from using it.
                mpv_destroy(m_handle);
                m_handle = nullptr;
                return false;
            }
        }
        // The picture is drawn through the render API inside the window's scene.
        SetOption("vo", "libmpv");
    }
    // These keep the core alive with no file loaded and hold a file open at its end, so one handle
    // can serve many files.
    for (const char *name : {"keep-open", "idle"})
        SetOption(name, "yes");
    // Input, on-screen controls and link resolving inside libmpv are switched off; control comes
    // through the commands and properties sent here.
    for (const char *name : {"input-default-bindings", "input-vo-keyboard", "input-media-keys", "osc", "ytdl"})
        SetOption(name, "no");
    if (!m_audioOnly) {
        // This libmpv takes the colour-space hint as a yes/no flag.
        SetOption("target-colorspace-hint", m_hdrHintEnabled ? "yes" : "no");
        SetOption("tone-mapping", "auto");
        SetOption("hdr-compute-peak", "auto");
    }
    // If no audio device can be opened, playback goes on with the null output instead of losing
    // its audio track. The "null-fallback" reload tries to leave that state.
    SetOption("audio-fallback-to-null", "yes");
    // Applied last so that an override replaces a value set above, including "vo".
    for (const auto &[name, value] : m_overrides)
        SetOption(name.c_str(), value);
    mpv_request_log_messages(m_handle, "warn");

    // Gives handle and surface away and leaves both members empty, so the destructor finds nothing
    // left to release.
    auto fail = [this] {
        TearDown(std::exchange(m_handle, nullptr), std::move(m_surface));
        return false;
    };
    if (mpv_initialize(m_handle) < 0)
        return fail();
    if (m_surface && !m_surface->Attach(m_handle))
        return fail();

    // These two observations serve m_recovery rather than the app and use reply id 0. The device
    // list is asked for without a format because only the fact that it changed is wanted.
    mpv_observe_property(m_handle, 0, "current-ao", MPV_FORMAT_STRING);
    mpv_observe_property(m_handle, 0, "audio-device-list", MPV_FORMAT_NONE);
    // Set before the thread starts: RunEventLoop tests it first and would otherwise leave at once.
    m_running = true;
    try {
        m_eventThread = std::thread([this] { RunEventLoop(); });
    } catch (const std::system_error &) {
        zorvan::appLogger(zorvan::runner::lcRunnerMpv())
            .warning(QStringLiteral("The player's event thread could not start"),
                     zorvan::errorText(std::current_exception()));
        // No loop is running, so the flag goes back before the handle is given away.
        m_running = false;
        return fail();
    }
    return true;
}

// Takes ownership of both arguments and returns without waiting for libmpv. The surface is hidden
// and detached on the calling thread; the wait for its renderer and the destruction of the handle
// happen on a detached thread.
void MpvInstance::TearDown(mpv_handle *handle, std::unique_ptr<VideoSurface> surface)
{
    std::shared_future<void> released;
    if (surface) {
        surface->Show(false);
        released = surface->Detach();
        surface.reset();
    }
    if (!handle)
        return;
    {
        // Counted before the thread exists, so WaitForTeardowns cannot see zero while a teardown
        // is about to start.
        std::lock_guard lock(teardowns().lock);
        ++teardowns().running;
    }
    std::thread([handle, released] {
        // Without a surface the future is empty, and waiting on an empty future is undefined.
        if (released.valid()) {
            // The renderer goes first; stop playback meanwhile.
            mpv_command_string(handle, "stop");
            released.wait();
        }
        // libmpv requires the render context to be freed before its core is destroyed, hence the
        // wait above. This call may block for a while, which is why it runs here.
        mpv_terminate_destroy(handle);
        std::lock_guard lock(teardowns().lock);
        if (--teardowns().running == 0)
            teardowns().idle.notify_all();
    }).detach();
}

// Can be called repeatedly; the destructor calls it again and then finds no thread, handle or
// surface. It must not run on the event thread, which cannot join itself.
void MpvInstance::Shutdown()
{
    m_running.exchange(false);
    if (m_eventThread.joinable()) {
        // Ends a wait in mpv_wait_event early instead of letting its 0.1 second timeout pass.
        if (m_handle)
            mpv_wakeup(m_handle);
        // The loop uses m_handle, so it has to be over before the handle is handed to TearDown.
        m_eventThread.join();
    }
    // No event is handled from here on: answer every request still waiting.
    PendingRequestTable::All pending = m_requests.TakeAll();
    for (auto &c : pending.status)
        c(kShutdownStatus);
    for (auto &c : pending.reads)
        c(kShutdownRead, std::string());

    TearDown(std::exchange(m_handle, nullptr), std::move(m_surface));
    m_observations.Clear();
}

// Returns true as soon as no teardown is running, at once if there is none, and false if some
// remain when the timeout ends.
bool MpvInstance::WaitForTeardowns(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(teardowns().lock);
    return teardowns().idle.wait_for(lock, timeout, [] { return teardowns().running == 0; });
}

void MpvInstance::SetProperty(const std::string &name, const std::string &value, StatusCompletion completion)
{
    // A name handled here and not passed to libmpv. For example hdr-enabled=1 calls
    // SetHdrHint(true), which comes back as target-colorspace-hint=auto and is sent as "yes". Any
    // value other than yes, true or 1 means off.
    if (name == "hdr-enabled") {
        SetHdrHint(value == "yes" || value == "true" || value == "1", std::move(completion));
        return;
    }
    if (IsRefusedOption(name)) {
        if (completion)
            completion(kRefusedError);
        return;
    }
    // This libmpv has no "auto" for the colour-space hint: it means "yes".
    const std::string text = (name == "target-colorspace-hint" && value == "auto") ? std::string("yes") : value;
    // Registered before the call, because the event thread may receive the reply before
    // mpv_set_property_async returns.
    const quint64 id = m_requests.AddStatusCallback(std::move(completion));
    // For the string format libmpv expects the address of a char pointer, not the pointer itself.
    const char *data = text.c_str();
    const int rc = m_handle ? mpv_set_property_async(m_handle, id, name.c_str(), MPV_FORMAT_STRING, &data)
                            : kShutdownStatus;
    // A request that was not accepted gets no reply event, so its completion is taken back and
    // answered here. If it was already taken elsewhere the result is empty, which keeps the answer
    // from being given twice.
    if (rc < 0) {
        if (StatusCompletion c = m_requests.TakeStatusCallback(id))
            c(rc);
    }
}

void MpvInstance::SetHdrHint(bool on, StatusCompletion completion)
{
    // Kept even when there is no handle, so a choice made before Create is used when the options
    // are set.
    m_hdrHintEnabled = on;
    SetProperty("target-colorspace-hint", on ? "auto" : "no", std::move(completion));
}

void MpvInstance::RunCommand(std::vector<std::string> words, StatusCompletion completion)
{
    if (IsRefusedCommand(words)) {
        if (completion)
            completion(kRefusedError);
        return;
    }
    // From here on words must not change, as argv points into its strings. libmpv finds the end of
    // the command by the closing null.
    words = AdaptCommand(std::move(words), mpv_client_api_version());
    std::vector<const char *> argv;
    argv.reserve(words.size() + 1);
    for (const auto &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    // Without a completion nothing is stored and id stays 0, so a failure is not reported to
    // anyone.
    const quint64 id = completion ? m_requests.AddStatusCallback(std::move(completion)) : 0;
    const int rc = m_handle ? mpv_command_async(m_handle, id, argv.data()) : kShutdownStatus;
    if (rc < 0 && id) {
        if (StatusCompletion c = m_requests.TakeStatusCallback(id))
            c(rc);
    }
}

// Reads as text. The completion runs later on the event thread, or right here with an empty text
// if the request is not accepted.
void MpvInstance::GetProperty(const std::string &name, ReadCompletion completion)
{
    const quint64 id = m_requests.AddReadCallback(std::move(completion));
    const int rc = m_handle ? mpv_get_property_async(m_handle, id, name.c_str(), MPV_FORMAT_STRING) : kShutdownStatus;
    if (rc < 0) {
        if (ReadCompletion c = m_requests.TakeReadCallback(id))
            c(rc, std::string());
    }
}

void MpvInstance::StartObservation(const std::string &name, const QString &formatText, qint32 appId)
{
    if (!m_handle)
        return;
    const mpv_format format = ParseObserveFormat(formatText);
    // The id given to libmpv comes from m_observations; appId is what the app later gets back with
    // each change. If Register yields no id, nothing new is observed.
    if (const auto replyId = m_observations.Register(name, appId))
        mpv_observe_property(m_handle, *replyId, name.c_str(), format);
}

void MpvInstance::RequestLogLevel(const std::string &level)
{
    if (m_handle)
        mpv_request_log_messages(m_handle, level.c_str());
}

void MpvInstance::SetEventCallback(EventCallback callback)
{
    // Deliver holds the same lock while it runs the callback, so a callback is not replaced in the
    // middle of a call.
    std::lock_guard lock(m_callbackLock);
    m_eventCallback = std::move(callback);
}

void MpvInstance::ShowVideoWindow(bool visible)
{
    if (m_surface)
        m_surface->Show(visible);
}

void MpvInstance::PlaceVideoWindow(int left, int top, int right, int bottom, double)
{
    if (m_surface)
        m_surface->Place(left, top, right, bottom);
}

// Only reports the suspend; the log payload is delivered on the caller's thread, not the event
// thread.
void MpvInstance::NotifySuspend() { SendRecoveryLog("system suspending"); }

void MpvInstance::NotifyResume() { m_recovery.NotifyResume(); }

// ---- event thread -----------------------------------------------------------

void MpvInstance::RunEventLoop()
{
    while (m_running) {
        // The event belongs to libmpv and is valid only until the next wait, so it is handled
        // completely first. The timeout also lets m_recovery be polled about ten times a second
        // when nothing happens.
        const mpv_event *event = mpv_wait_event(m_handle, 0.1);
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            break;
        if (event->event_id != MPV_EVENT_NONE)
            HandleEvent(*event);
        const ReloadDue due = m_recovery.Poll(NowNs());
        if (due.kind != ReloadDue::Kind::none) {
            IssueAoReload(due.kind == ReloadDue::Kind::resumeCheck ? "resume" : "null-fallback", due.attempt,
                          due.reloadId);
            if (due.lastRetry)
                SendRecoveryLog("audio recovery budget exhausted; waiting for device list change");
        }
    }
}

void MpvInstance::HandleEvent(const mpv_event &event)
{
    // Replies to requests are consumed here and do not reach the app as events.
    if (m_requests.DispatchReply(event))
        return;
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *log = static_cast<const mpv_event_log_message *>(event.data);
        if (!log)
            return;
        MirrorMpvLog(log->level, log->prefix, log->text);
        SendPlayerEvent("log-message", {{QStringLiteral("prefix"), TextValue(log->prefix)},
                                        {QStringLiteral("level"), TextValue(log->level)},
                                        {QStringLiteral("text"), TextValue(log->text)}});
        return;
    }
    case MPV_EVENT_START_FILE:
        SendPlayerEvent("start-file", {});
        return;
    case MPV_EVENT_END_FILE: {
        m_recovery.SetFileLoaded(false, NowNs());
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        // An event without data is reported as reason 0, which is libmpv's normal end of file.
        const int reason = end ? int(end->reason) : 0;
        engine::ValueMap data{{QStringLiteral("reason"), reason}};
        if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
            data.insert(QStringLiteral("error"), end->error);
            data.insert(QStringLiteral("message"), TextValue(mpv_error_string(end->error)));
        }
        SendPlayerEvent("end-file", data);
        return;
    }
    case MPV_EVENT_FILE_LOADED:
        m_recovery.SetFileLoaded(true, NowNs());
        SendPlayerEvent("file-loaded", {});
        return;
    case MPV_EVENT_PLAYBACK_RESTART:
        SendPlayerEvent("playback-restart", {});
        return;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        if (!property)
            return;
        // Recovery sees each change before the app's filter, since the app may not have asked for
        // the properties it depends on.
        if (auto line = m_recovery.ObservePropertyChange(event, *property, NowNs()))
            SendRecoveryLog(*line);
        SendPropertyChange(*property);
        return;
    }
    default:
        return;
    }
}

void MpvInstance::Deliver(const engine::Value &payload)
{
    // The callback runs under the lock, so it should return quickly. With no callback set the
    // payload is dropped.
    std::lock_guard lock(m_callbackLock);
    if (m_eventCallback)
        m_eventCallback(payload);
}

void MpvInstance::SendPlayerEvent(const char *name, const engine::ValueMap &data) { Deliver(MakeEventMap(name, data)); }

void MpvInstance::SendPropertyChange(const mpv_event_property &property)
{
    // Changes to properties the app did not register, such as the internal audio ones, stop here.
    const auto appId = m_observations.AppIdOf(property.name);
    if (!appId)
        return;
    const mpv_node node = NodeFromPropertyEvent(&property);
    ConversionBudget budget;
    // A property change is a two-item list of app id and value, while other events are maps; the
    // receiver can tell them apart by shape.
    Deliver(engine::ValueList{engine::Value(*appId), ValueFromNode(&node, 0, budget)});
}

void MpvInstance::IssueAoReload(const char *reason, int attempt, qint64 reloadId)
{
    const std::string why = reason;
    SendRecoveryLog("issuing ao-reload (reason=" + why + ", attempt " + std::to_string(attempt) + ")");
    // Runs on the event thread when libmpv replies, at once if the command is not accepted, or
    // from Shutdown with -3. In each case the reload is closed under its own id, so m_recovery
    // does not keep it pending.
    RunCommand({"ao-reload"}, [this, why, attempt, reloadId](int error) {
        m_recovery.CompleteReload(reloadId);
        SendRecoveryLog("ao-reload completed (reason=" + why + ", attempt " + std::to_string(attempt)
                        + ", error=" + std::to_string(error) + ")");
    });
}

void MpvInstance::SendRecoveryLog(const std::string &text)
{
    // Goes to the application log and, in the same shape as libmpv's own messages, to the app's
    // event stream.
    MirrorMpvLog("warn", "audio-recovery", text.c_str());
    SendPlayerEvent("log-message", {{QStringLiteral("prefix"), "audio-recovery"},
                                    {QStringLiteral("level"), "warn"},
                                    {QStringLiteral("text"), QString::fromStdString(text)}});
}

} // namespace mpv
