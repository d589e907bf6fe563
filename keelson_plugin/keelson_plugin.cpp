/*
 * Carries method calls from the platform channel to the system's transport controls and the
 * controls' requests back as events. The constructor starts a second thread, which sets up the
 * controls, runs an event loop for posted tasks and takes the controls down again. m_running,
 * m_smtcThreadId and m_taskRunner tell the platform thread whether a task can be posted;
 * m_pendingEvents, under its mutex, holds what travels the other way. The destructor takes off the
 * channel handlers first, then ends the thread, then drops the undelivered events and the sink.
 */
#include "keelson_plugin/keelson_plugin.h"

#include "keelson_plugin/queued_calls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace keelson {

Q_LOGGING_CATEGORY(lcKeelsonCategory, "zorvan.engine.keelson")

const QLoggingCategory &lcKeelson()
{
    return lcKeelsonCategory();
}

TransportControls::~TransportControls() = default;

namespace {

// Argument reading: a string, else the empty string; a double, else 0.0 (also
// for an integer).
QString readString(const engine::ValueMap &map, QStringView key)
{
    const engine::Value *value = map.find(key);
    return value ? value->asString() : QString();
}

double readDouble(const engine::ValueMap &map, QStringView key)
{
    const engine::Value *value = map.find(key);
    return value ? value->toDouble(0.0) : 0.0;
}

// The repeat modes by their channel names: "none", "one" (the track), "all".
std::optional<RepeatMode> repeatModeNamed(QStringView name)
{
    if (name == u"none")
        return RepeatMode::none;
    if (name == u"one")
        return RepeatMode::track;
    if (name == u"all")
        return RepeatMode::queue;
    // An unknown name is left to the caller to judge; setQueueInfo turns it into RepeatMode::none.
    return std::nullopt;
}

// The way back from repeatModeNamed(): "one" is read as RepeatMode::track, and RepeatMode::track
// is reported as "one". The two must change together, or the application gets a name it cannot
// send back.
const char16_t *repeatModeName(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::none:
        break;
    case RepeatMode::track:
        return u"one";
    case RepeatMode::queue:
        return u"all";
    }
    return u"none";
}

// The match is exact, case included. EnableControl() and DisableControl() ignore a name that gives
// no button, so "Next" changes nothing while "next" does.
std::optional<ControlButton> buttonNamed(QStringView name)
{
    if (name == u"play")
        return ControlButton::play;
    if (name == u"pause")
        return ControlButton::pause;
    if (name == u"stop")
        return ControlButton::stop;
    if (name == u"next")
        return ControlButton::next;
    if (name == u"previous")
        return ControlButton::previous;
    return std::nullopt;
}

// Identities of transport-controls threads, never 0.
std::atomic<quint32> g_nextThreadId{1};

} // namespace

void KeelsonPlugin::RegisterWithRegistrar(engine::PluginRegistrar &registrar)
{
    RegisterWithRegistrar(registrar, makeSystemTransportControls());
}

KeelsonPlugin *KeelsonPlugin::RegisterWithRegistrar(engine::PluginRegistrar &registrar,
                                                    std::unique_ptr<TransportControls> controls)
{
    // These channel objects are locals that end with this function; the destructor builds new ones
    // under the same names to take the handlers off.
    const engine::MethodChannel methods(kMethodsChannel, registrar.messenger());
    const engine::EventChannel events(kEventsChannel, registrar.messenger());
    auto plugin = std::make_unique<KeelsonPlugin>(&registrar, std::move(controls));
    // The constructor does not set this. The destructor needs it to reach the channels, so it must
    // be filled in before the handlers are installed.
    plugin->m_messenger = registrar.messenger();
    // The handlers hold this bare pointer. It stays good when the unique_ptr moves to the
    // registrar, because the object itself does not move.
    KeelsonPlugin *self = plugin.get();
    methods.setMethodCallHandler([self](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
        self->HandleMethodCall(call, std::move(result));
    });
    // The first function runs when the application starts to listen and stores the sink; the
    // second runs when it stops and clears it. An empty optional means no error.
    events.setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(
            [self](const engine::Value &,
                   std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::MethodError> {
                self->setEventSink(std::move(sink));
                return std::nullopt;
            },
            [self](const engine::Value &) -> std::optional<engine::MethodError> {
                self->setEventSink(nullptr);
                return std::nullopt;
            }));
    registrar.addPlugin(std::move(plugin));
    return self;
}

KeelsonPlugin::KeelsonPlugin(engine::PluginRegistrar *registrar, std::unique_ptr<TransportControls> controls)
    : m_controls(std::move(controls)), m_registrar(registrar), m_eventTarget(std::make_unique<QueuedCalls>())
{
    // Events come back as queued calls to an object of this thread, so they
    // are delivered with or without a view.
    m_running = true;
    // m_running is set before the thread exists because the thread clears it when its set-up
    // fails; set later, it could hide that failure. m_eventTarget is ready by now too, since the
    // controls may report a press as soon as InitializeSmtc() has added its handlers.
    m_smtcThread.reset(QThread::create([this] { SmtcThreadMain(); }));
    m_smtcThread->setObjectName(QStringLiteral("keelson-controls"));
    m_smtcThread->start();
    // Ends on either outcome: a thread id other than 0 means that tasks can be posted, a cleared
    // m_running means that enterThread() failed. InitializeSmtc() may still be at work when the
    // constructor returns; tasks posted meanwhile wait in the queue until the loop starts.
    while (m_smtcThreadId.load() == 0 && m_running.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

KeelsonPlugin::~KeelsonPlugin()
{
    // The handlers go first, so no method call or subscription reaches an object that is being
    // taken apart.
    if (m_messenger.hasMessageHandler(kMethodsChannel) || m_messenger.hasMessageHandler(kEventsChannel)) {
        engine::MethodChannel(kMethodsChannel, m_messenger).setMethodCallHandler({});
        engine::EventChannel(kEventsChannel, m_messenger).setStreamHandler(nullptr);
    }
    if (m_running.load() && m_smtcThreadId.load() != 0) {
        // Cleared before the exit call is queued, as each posted task tests it again before it
        // does its work.
        m_running = false;
        // Behind every task still queued, which now ends unrun.
        QueuedCalls::queue(m_taskRunner.load(), [] { QThread::currentThread()->exit(); });
    }
    if (m_smtcThread.get() != QThread::currentThread()) {
        // Once the wait is over, ShutdownSmtc() and leaveThread() have run on their own thread,
        // and the members that thread used can go.
        m_smtcThread->wait();
        markTakenOver(&m_smtcThread);
    }
    // Queued flushes go with their target; what they would have delivered is dropped.
    m_eventTarget.reset();
    {
        std::lock_guard lock(m_eventsMutex);
        m_pendingEvents.clear();
    }
    m_eventSink.reset();
}

// Everything between enterThread() and leaveThread() happens on this one thread, as does each call
// into m_controls. If enterThread() fails, neither ShutdownSmtc() nor leaveThread() is called, for
// there is nothing to undo.
void KeelsonPlugin::SmtcThreadMain()
{
    if (const CallResult entered = m_controls->enterThread(); !entered) {
        qCDebug(lcKeelson).noquote() << "Failed to initialize COM as STA on SMTC thread";
        markHandedOver(&m_smtcThread);
        // Releases the constructor from its wait with m_smtcThreadId still 0. From then on
        // PostToSmtcThread() drops its tasks; method calls are still answered, but nothing is
        // shown.
        m_running = false;
        return;
    }
    {
        // Created here so that it belongs to this thread and calls queued to it run here. The
        // block ends its life before ShutdownSmtc(), so no task can run against controls that have
        // been released.
        QueuedCalls taskRunner;
        m_taskRunner = &taskRunner;
        // Stored after m_taskRunner, because the constructor takes an id other than 0 as the sign
        // that the runner is in place.
        m_smtcThreadId = g_nextThreadId.fetch_add(1);
        // A failure in here does not end the thread. The loop runs all the same, and the tasks
        // return early while m_smtc is false.
        InitializeSmtc();
        if (m_running.load()) {
            // The destructor's queued exit() acts on the loops running in this thread, and so ends
            // this one.
            QEventLoop loop;
            loop.exec();
        }
        // Tasks still queued are destroyed with the runner, unrun.
        m_taskRunner = nullptr;
    }
    ShutdownSmtc();
    m_controls->leaveThread();
    markHandedOver(&m_smtcThread);
}

// Stops at the first step that fails. m_mediaPlayer and m_smtc record how far it got, so that
// ShutdownSmtc() undoes just those parts; a failure after m_smtc is set still leaves the controls
// open to later tasks.
void KeelsonPlugin::InitializeSmtc()
{
    // Answers true for a failure, so the steps below can be chained with || and end at the first
    // one that goes wrong.
    const auto failed = [](const CallResult &result) {
        if (result)
            return false;
        qCDebug(lcKeelson).noquote() << "SMTC initialization failed: " + result.message;
        return true;
    };
    if (failed(m_controls->createMediaPlayer()))
        return;
    m_mediaPlayer = true;
    if (failed(m_controls->takeSystemControls()))
        return;
    m_smtc = true;
    if (failed(m_controls->disableCommandManager()))
        return;
    // Play and pause work from the start; next, previous and stop wait until the application names
    // them in enableControls.
    for (const auto &[button, enabled] :
         {std::pair{ControlButton::play, true}, std::pair{ControlButton::pause, true},
          std::pair{ControlButton::next, false}, std::pair{ControlButton::previous, false},
          std::pair{ControlButton::stop, false}})
        if (failed(m_controls->setButtonEnabled(button, enabled)))
            return;
    // Enabling comes last, so the controls appear with their buttons, type and identity already
    // set.
    if (failed(m_controls->setDisplayTypeMusic()) || failed(m_controls->setAppMediaId(kAppMediaId))
        || failed(m_controls->updateDisplay()) || failed(m_controls->setEnabled(true)))
        return;
    // The system may call these handlers on a thread of its own, so they do no more than build an
    // event and queue it. The tokens are kept because the handlers can only be removed by them.
    if (failed(m_controls->addButtonPressed([this](SystemButton button) { OnButtonPressed(button); },
                                            &m_buttonPressedToken)))
        return;
    if (failed(m_controls->addPlaybackPositionChangeRequested(
                [this](Ticks position) { OnPlaybackPositionChangeRequested(position); }, &m_positionChangeToken)))
        return;
    if (failed(m_controls->addQueueChangeRequested(
                [this](const QueueChangeRequest &request) { OnQueueChangeRequested(request); }, &m_queueChangeToken)))
        return;
    qCDebug(lcKeelson).noquote() << "SMTC initialized successfully with MediaPlayer";
}

// Takes down what InitializeSmtc() set up, in reverse: the system controls before the media player
// they came from. Both flags are cleared, so a second call does nothing.
void KeelsonPlugin::ShutdownSmtc()
{
    if (m_smtc) {
        // The first failing step ends this part of the shutdown; the rest goes on.
        [[maybe_unused]] const bool cleared = m_controls->removeButtonPressed(m_buttonPressedToken)
                && m_controls->removePlaybackPositionChangeRequested(m_positionChangeToken)
                && m_controls->removeQueueChangeRequested(m_queueChangeToken) && m_controls->clearAll()
                && m_controls->updateDisplay() && m_controls->setEnabled(false);
        m_controls->releaseSystemControls();
        m_smtc = false;
    }
    if (m_mediaPlayer) {
        m_controls->closeMediaPlayer();
        m_mediaPlayer = false;
    }
}

void KeelsonPlugin::PostToSmtcThread(Task task)
{
    if (m_smtcThreadId.load() == 0 || !m_running.load())
        return;
    // Loaded once, so the pointer tested is the pointer used.
    QueuedCalls *runner = m_taskRunner.load();
    if (!runner)
        return;
    // m_running is tested again when the task's turn comes, since the destructor may have cleared
    // it while the task was waiting.
    QueuedCalls::queue(runner, [this, task = std::move(task)] {
        if (m_running.load())
            task();
    });
}

// Does no work on the controls itself. An argument of the wrong kind, such as a list for
// setMetadata, posts nothing and still gets the normal answer; an unknown method is the one case
// answered with notImplemented().
void KeelsonPlugin::HandleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    const QString &method = call.method;
    const engine::Value &argument = call.arguments;
    if (method == u"setMetadata") {
        if (argument.isMap()) {
            const engine::ValueMap &map = argument.toMap();
            // The texts and numbers are copied out here, because the task runs later on another
            // thread, when the call and its argument map may be gone.
            PostToSmtcThread([this, title = readString(map, u"title"), artist = readString(map, u"artist"),
                              album = readString(map, u"album"), albumArtist = readString(map, u"albumArtist"),
                              artworkUrl = readString(map, u"artworkUrl"), duration = readDouble(map, u"duration")] {
                ApplyMetadata(title, artist, album, albumArtist, artworkUrl, duration);
            });
        }
    } else if (method == u"setPlaybackState") {
        if (argument.isMap()) {
            const engine::ValueMap &map = argument.toMap();
            PostToSmtcThread([this, state = readString(map, u"state"), position = readDouble(map, u"position"),
                              duration = readDouble(map, u"duration"), speed = readDouble(map, u"speed")] {
                ApplyPlaybackState(state, position, duration, speed);
            });
        }
    } else if (method == u"enableControls" || method == u"disableControls") {
        const bool enable = method == u"enableControls";
        if (argument.isList()) {
            // One task for each name, in list order, with other kinds of value skipped: "next", 5,
            // "previous" posts two tasks.
            for (const engine::Value &element : argument.toList()) {
                if (!element.isString())
                    continue;
                PostToSmtcThread([this, enable, name = element.asString()] {
                    if (enable)
                        EnableControl(name);
                    else
                        DisableControl(name);
                });
            }
        }
    } else if (method == u"setQueueInfo") {
        // "shuffle" (a boolean, else false), "repeat" ("none", "one", "all";
        // another text: none), "volume" (0..1; missing: full).
        if (argument.isMap()) {
            const engine::ValueMap &map = argument.toMap();
            QueueInfo info;
            if (const engine::Value *shuffle = map.find(u"shuffle"))
                info.shuffle = shuffle->toBool(false);
            // A missing key reads as an empty string, which names no mode, and so ends as
            // RepeatMode::none as well.
            info.repeat = repeatModeNamed(readString(map, u"repeat")).value_or(RepeatMode::none);
            // Taken as it comes; ApplyQueueInfo() brings it into range.
            if (const engine::Value *volume = map.find(u"volume"))
                info.volume = volume->toDouble(1.0);
            PostToSmtcThread([this, info] { ApplyQueueInfo(info); });
        }
    } else if (method == u"setSkipIntervals") {
        // Accepted; the system controls have nothing to show for them.
    } else if (method == u"clear") {
        PostToSmtcThread([this] { ClearControls(); });
    } else {
        result->notImplemented();
        return;
    }
    // Sent before the outcome is known: the task may still be waiting, and a failure in it is not
    // reported to the caller.
    result->success(engine::Value(false));
}

void KeelsonPlugin::ApplyMetadata(const QString &title, const QString &artist, const QString &album,
                                  const QString &albumArtist, const QString &artworkUrl, double duration)
{
    if (!m_smtc)
        return;
    // Remembered for ApplyPlaybackState(), whose calls may come without a duration. A missing or
    // zero duration keeps the earlier one.
    if (duration > 0)
        m_lastDurationSeconds = duration;
    if (!m_controls->setDisplayTypeMusic())
        return;
    using Setter = CallResult (TransportControls::*)(const QString &);
    // An empty text is not passed on, so a key left out keeps what was set before: after a title
    // and an artist, a call with a title alone changes the title and leaves the artist.
    for (const auto &[setter, text] :
         {std::pair<Setter, const QString &>{&TransportControls::setTitle, title},
          std::pair<Setter, const QString &>{&TransportControls::setArtist, artist},
          std::pair<Setter, const QString &>{&TransportControls::setAlbumTitle, album},
          std::pair<Setter, const QString &>{&TransportControls::setAlbumArtist, albumArtist}})
        if (!text.isEmpty() && !(m_controls.get()->*setter)(text))
            return;
    if (!artworkUrl.isEmpty()) {
        // An address that cannot be used is passed over, and the texts are still shown.
        if (const std::optional<QUrl> artwork = CreateArtworkReference(artworkUrl))
            if (!m_controls->setThumbnail(*artwork))
                return;
    }
    // The setters above only prepare the texts; this call brings them into view together, so
    // listeners do not see a new title beside the old artist.
    m_controls->updateDisplay();
}

std::optional<QUrl> KeelsonPlugin::CreateArtworkReference(const QString &url)
{
    if (url.isEmpty())
        return std::nullopt;
    // Strict mode rejects a malformed address instead of repairing it. One without a scheme, such
    // as "cover.png", counts as relative and is refused, as there is no base to resolve it
    // against.
    const QUrl reference(url, QUrl::StrictMode);
    if (!reference.isValid() || reference.isRelative())
        return std::nullopt;
    return reference;
}

void KeelsonPlugin::ApplyPlaybackState(const QString &state, double position, double duration, double speed)
{
    if (!m_smtc)
        return;
    std::optional<std::pair<bool, PlaybackStatus>> shown;
    if (state == u"playing")
        shown = {true, PlaybackStatus::playing};
    else if (state == u"paused")
        shown = {true, PlaybackStatus::paused};
    else if (state == u"stopped")
        shown = {true, PlaybackStatus::stopped};
    // The controls are enabled before the status is set, and for "none" the status is set before
    // they are disabled. Any other text leaves the status alone, but the timeline and rate below
    // are still updated.
    if (shown) {
        if (!m_controls->setEnabled(true) || !m_controls->setPlaybackStatus(shown->second))
            return;
    } else if (state == u"none") {
        if (!m_controls->setPlaybackStatus(PlaybackStatus::closed) || !m_controls->setEnabled(false))
            return;
    }
    TimelineProperties timeline;
    timeline.position = ticksFromSeconds(position);
    timeline.minSeekTime = 0;
    // With 240 from the last metadata and no duration in this call, 240 is used. If both are 0,
    // the end and the seek limit keep their defaults.
    const double effectiveDuration = duration > 0 ? duration : m_lastDurationSeconds;
    if (effectiveDuration > 0) {
        timeline.endTime = ticksFromSeconds(effectiveDuration);
        timeline.maxSeekTime = timeline.endTime;
    }
    if (!m_controls->updateTimelineProperties(timeline))
        return;
    m_controls->setPlaybackRate(speed);
}

void KeelsonPlugin::ApplyQueueInfo(const QueueInfo &info)
{
    if (!m_smtc)
        return;
    QueueInfo shown = info;
    // Tested for finiteness first, because clamp() hands a NaN straight through. So 1.4 becomes
    // 1.0, -0.2 becomes 0.0 and NaN becomes 1.0.
    shown.volume = std::isfinite(info.volume) ? std::clamp(info.volume, 0.0, 1.0) : 1.0;
    m_controls->setQueueInfo(shown);
}

void KeelsonPlugin::EnableControl(const QString &name)
{
    if (!m_smtc)
        return;
    if (const std::optional<ControlButton> button = buttonNamed(name))
        m_controls->setButtonEnabled(*button, true);
}

void KeelsonPlugin::DisableControl(const QString &name)
{
    if (!m_smtc)
        return;
    if (const std::optional<ControlButton> button = buttonNamed(name))
        m_controls->setButtonEnabled(*button, false);
}

void KeelsonPlugin::ClearControls()
{
    if (!m_smtc)
        return;
    if (!m_controls->clearAll() || !m_controls->updateDisplay()
        || !m_controls->setPlaybackStatus(PlaybackStatus::closed) || !m_controls->setEnabled(false))
        return;
    // Forgotten so that the next track does not take over the old length through
    // ApplyPlaybackState().
    m_lastDurationSeconds = 0;
}

void KeelsonPlugin::OnButtonPressed(SystemButton button)
{
    const char16_t *type = nullptr;
    switch (button) {
    case SystemButton::play:
        type = u"play";
        break;
    case SystemButton::pause:
        type = u"pause";
        break;
    case SystemButton::stop:
        type = u"stop";
        break;
    case SystemButton::next:
        type = u"next";
        break;
    case SystemButton::previous:
        type = u"previous";
        break;
    // These have no event type on the channel, so a press on them is dropped.
    case SystemButton::record:
    case SystemButton::fastForward:
    case SystemButton::rewind:
    case SystemButton::channelUp:
    case SystemButton::channelDown:
        return;
    }
    QueueEvent(engine::ValueMap{{QStringLiteral("type"), engine::Value(type)}});
}

void KeelsonPlugin::OnPlaybackPositionChangeRequested(Ticks requestedPosition)
{
    // The channel counts in seconds, as it does for the position in setPlaybackState, while the
    // controls count in ticks.
    QueueEvent(engine::ValueMap{{QStringLiteral("type"), engine::Value("seek")},
                                {QStringLiteral("position"), engine::Value(secondsFromTicks(requestedPosition))}});
}

void KeelsonPlugin::OnQueueChangeRequested(const QueueChangeRequest &request)
{
    // One request gives at most one event, with shuffle tried before repeat and repeat before
    // volume. The event only asks: what the controls show changes when the application answers
    // with setQueueInfo.
    if (request.shuffle) {
        QueueEvent(engine::ValueMap{{QStringLiteral("type"), engine::Value("setShuffle")},
                                    {QStringLiteral("shuffle"), engine::Value(*request.shuffle)}});
    } else if (request.repeat) {
        QueueEvent(engine::ValueMap{{QStringLiteral("type"), engine::Value("setRepeat")},
                                    {QStringLiteral("repeat"), engine::Value(repeatModeName(*request.repeat))}});
    } else if (request.volume && std::isfinite(*request.volume)) {
        QueueEvent(engine::ValueMap{{QStringLiteral("type"), engine::Value("setVolume")},
                                    {QStringLiteral("volume"), engine::Value(std::clamp(*request.volume, 0.0, 1.0))}});
    }
}

void KeelsonPlugin::QueueEvent(const engine::ValueMap &event)
{
    {
        std::lock_guard lock(m_eventsMutex);
        m_pendingEvents.push_back(event);
    }
    // Each event queues a flush of its own. If three events arrive before the first flush runs,
    // that flush delivers all three and the other two find the queue empty.
    QueuedCalls::queue(m_eventTarget.get(), [this] { FlushPendingEvents(); });
}

void KeelsonPlugin::FlushPendingEvents()
{
    // Taken out under the lock and sent outside it: a sink that queues an
    // event while it is called must not wait for the lock it runs under. An
    // event queued during the delivery comes with the next flush, after these.
    std::deque<engine::ValueMap> events;
    {
        std::lock_guard lock(m_eventsMutex);
        events.swap(m_pendingEvents);
    }
    // The sink is tested for each event, since a delivery may lead the application to stop
    // listening. Events taken out while there is no sink are dropped, not kept for a later one.
    for (const engine::ValueMap &event : events)
        if (m_eventSink)
            m_eventSink->success(engine::Value(event));
}

void KeelsonPlugin::setEventSink(std::unique_ptr<engine::EventSink> sink)
{
    m_eventSink = std::move(sink);
}

} // namespace keelson

void KeelsonPluginCApiRegisterWithRegistrar(engine::PluginRegistrar &registrar)
{
    keelson::KeelsonPlugin::RegisterWithRegistrar(registrar);
}
