/*
 * Turns playback calls into method-channel messages for libmpv and keeps this side's record of
 * tracks, property texts and audio settings in step with the answers. Operations that need libmpv
 * ready await ensureInitialized() first, then go through invoke(), or through invokeCore() where
 * teardown still has to get through. Players on one event channel share a registry of owners, and
 * a newer player makes no method call until the earlier one has released the native side. Audio
 * settings pass one at a time through a queue that rolls back on failure, and the audio player can
 * arm one next file.
 */
#include "app/mpv/player_native.h"

#include "app/media/items/track_label_builder.h"
#include "app/mpv/mpv_log.h"
#include "app/mpv/mpv_node_decoder.h"
#include "app/mpv/player_errors.h"
#include "app/mpv/player_input.h"
#include "app/mpv/subtitle_font_loader.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <QSet>

#include <algorithm>
#include <bit>
#include <cmath>

namespace zorvan {

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

const QString kVideoChannel = QStringLiteral("com.quilby/mpv_player");
const QString kAudioChannel = QStringLiteral("com.quilby/mpv_audio_player");

Value argsMap(std::initializer_list<ValueMap::Entry> entries)
{
    return Value(ValueMap(entries));
}

Value wordList(const QStringList &words)
{
    // Each word stays an element of its own in the list under "args", so a path or URI with spaces
    // is not split into several arguments.
    ValueList list;
    list.reserve(words.size());
    for (const QString &w : words)
        list.append(Value(w));
    return argsMap({{QStringLiteral("args"), Value(list)}});
}

// The value of the "sub-files" per-file option: distinct URIs in first-seen
// order, each with "\" doubled and ";" escaped, joined with ";".
std::optional<QString> subFilesOption(const QList<SubtitleTrack> &tracks)
{
    // Two tracks may name the same URI, and it is listed once. Tracks without a URI, or with an
    // empty one, add nothing; if none is left the result is nullopt and the caller leaves the
    // option out.
    QStringList uris;
    for (const SubtitleTrack &t : tracks) {
        if (t.uri && !t.uri->isEmpty() && !uris.contains(*t.uri))
            uris.append(*t.uri);
    }
    if (uris.isEmpty())
        return std::nullopt;
    QStringList escaped;
    for (QString uri : uris) {
        // Backslashes are doubled before semicolons are escaped. In the other order the backslash
        // just put before a ";" would be doubled too, and the ";" would separate entries again.
        // The text "a;b" becomes "a\;b".
        uri.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        uri.replace(QLatin1Char(';'), QStringLiteral("\\;"));
        escaped.append(uri);
    }
    return escaped.join(QLatin1Char(';'));
}

void throwIfError(const engine::MethodResponse &response, const QString &channel)
{
    // An error answered by the handler and a handler that is absent become different exception
    // types, so callers can catch the first alone, as disarmNext() does. A successful answer
    // passes, even when its value is null.
    if (const engine::MethodError *e = response.error())
        throw PlayerChannelError(e->code, e->message);
    if (response.isMissingHandler() || response.isNotImplemented())
        throw PlayerPluginMissing(QStringLiteral("No handler for ") + channel);
}

} // namespace

// ---- channel owners -------------------------------------------------------------

PlayerNative *PlayerChannelOwners::owner(const QString &eventChannel) const
{
    return m_owners.value(eventChannel, nullptr);
}

void PlayerChannelOwners::set(const QString &eventChannel, PlayerNative *player)
{
    m_owners[eventChannel] = player;
}

PlayerChannelOwners::PlayerChannelOwners() = default;
PlayerChannelOwners::~PlayerChannelOwners() = default;

engine::EventStream &PlayerChannelOwners::eventStream(const QString &eventChannel,
                                                      const engine::BinaryMessenger &messenger)
{
    // The stream is made on first use and then kept, also after release(), so successive players
    // on one channel listen to the same object. It is held by pointer, so the returned reference
    // stays valid when the map grows.
    auto &stream = m_streams[eventChannel];
    if (!stream)
        stream = std::make_unique<engine::EventStream>(eventChannel, messenger);
    return *stream;
}

void PlayerChannelOwners::release(const QString &eventChannel, PlayerNative *player)
{
    // The entry goes only if it still names this player. An older player that finishes late would
    // otherwise remove the newer one that has taken its place.
    if (m_owners.value(eventChannel) == player)
        m_owners.remove(eventChannel);
}

Player::~Player() = default;

std::unique_ptr<PlayerNative> createVideoPlayer(PlayerEnvironment environment)
{
    return std::make_unique<PlayerNative>(PlayerKind::video, std::move(environment));
}

std::unique_ptr<PlayerNative> createAudioPlayer(PlayerEnvironment environment)
{
    return std::make_unique<PlayerNative>(PlayerKind::audio, std::move(environment));
}

// ---- construction and disposal ----------------------------------------------------

PlayerNative::PlayerNative(PlayerKind kind, PlayerEnvironment environment)
    : m_kind(kind),
      m_environment(std::move(environment)),
      m_owners(m_environment.owners ? m_environment.owners : &m_ownOwners),
      m_ownersLife(m_owners->lifeToken()),
      m_methodChannel(kind == PlayerKind::video ? kVideoChannel : kAudioChannel, m_environment.messenger),
      m_eventChannelName(m_methodChannel.name() + QStringLiteral("/events"))
{
    // Event times are counted from here, so eventClockMs() starts near 0 for each player.
    m_eventClockStart = appClock().steadyMs();
    // The previous owner must be read before set() overwrites it. Its release future is what
    // previousOwnerReleased() later waits for; without a previous owner m_nativeOwnershipReady
    // stays empty and calls go out at once.
    if (PlayerNative *previous = m_owners->owner(m_eventChannelName))
        m_nativeOwnershipReady = previous->m_nativeOwnershipReleased.future();
    m_owners->set(m_eventChannelName, this);

    engine::EventStream &events = m_owners->eventStream(m_eventChannelName, m_environment.messenger);
    // Errors on the event stream are passed on only until disposal. The error code stands in when
    // the message is empty.
    m_eventSubscription =
            events.listen([this](const Value &payload) { handleEvent(payload); },
                          [this](const engine::MethodError &error) {
                              if (!m_disposed)
                                  reportError(PlayerError{error.message.isEmpty() ? error.code : error.message});
                          });
    m_logSubscription = m_streams.log.listen([this](const PlayerLog &log) { forwardToAppLogger(log); });
}

PlayerNative::~PlayerNative()
{
    // Nothing still waiting resumes into the members going below.
    m_life.end();
    m_eventSubscription.cancel();
    m_logSubscription.cancel();
    // The registry may belong to the environment and be gone before this player, so its life token
    // is asked before the pointer is used.
    if (m_ownersLife.alive())
        m_owners->release(m_eventChannelName, this);
}

qint64 PlayerNative::eventClockMs() const
{
    return appClock().steadyMs() - m_eventClockStart;
}

void PlayerNative::reportError(PlayerError error)
{
    m_streams.error.notify(std::move(error));
}

QCoro::Task<> PlayerNative::dispose(bool preserveDisplayMode)
{
    // Teardown runs once. Later calls wait for the same run, so the preserveDisplayMode of the
    // first call is the one that counts. m_disposeRequested is set before teardown() is called, as
    // its first part already relies on it.
    if (!m_disposing) {
        m_disposeRequested = true;
        m_disposing = share(teardown(preserveDisplayMode));
    }
    // The future is copied to a local, so the wait does not depend on the member staying in place.
    const SharedFuture<void> done = *m_disposing;
    co_await done;
}

QCoro::Task<> PlayerNative::teardown(bool preserveDisplayMode)
{
    // The order matters here: queued audio work ends first, then the armed entry is withdrawn and
    // running playlist removals finish. Only then is m_disposed set, because invokeCore() sends
    // nothing after that.
    if (m_disposed)
        co_return;
    // Reconciliations still queued find the player unavailable and end.
    const SharedFuture<void> audioStateDrained = m_audioStateQueue.idle();
    co_await m_life.guard(audioStateDrained);
    if (m_nextArmed) {
        try {
            // The second argument makes disarmNext() read the playlist position through
            // invokeCore(), since invoke() refuses calls once disposal has been requested. A
            // failure is only logged, so the native dispose below is still reached.
            co_await m_life.guard(disarmNext(false, true));
        } catch (...) {
            appLogger(lcPlayer())
                    .debug(QStringLiteral("MPV-audio: withdrawing the next entry at dispose failed"),
                           errorText(std::current_exception()));
        }
    }
    // The list is moved out before the waits, so an entry added to m_background meanwhile cannot
    // disturb the loop.
    const std::vector<SharedFuture<void>> removals = std::exchange(m_background, {});
    for (const SharedFuture<void> &removal : removals)
        co_await m_life.guard(removal);
    m_disposed = true;
    m_disposedPromise.setValue();
    // Whether a newer player has registered on the same channel is seen from the owner entry. In
    // that case this subscription is left for the destructor to cancel.
    if (m_owners->owner(m_eventChannelName) == this)
        m_eventSubscription.cancel();
    else
        appLogger(lcPlayer())
                .debug(QStringLiteral("Player event stream handed off to a newer instance, skipping cancel"));
    // The stream is shared: it sends "cancel" only when its last listener
    // leaves, so a newer player keeps its events either way.
    m_logSubscription.cancel();

    // The native side is disposed only after the previous player has let go of it. Otherwise this
    // "dispose" could reach the channel while the other player still holds it.
    if (!co_await m_life.guard(previousOwnerReleased())) {
        appLogger(lcPlayer())
                .warning(QStringLiteral("Timed out waiting for the previous player to release the native channel; "
                                        "skipping native dispose"));
        // The next player waits for both.
        Promise<void> released = m_nativeOwnershipReleased;
        // Ownership is handed on only when the older player finally releases it, so a third player
        // waits for the first as well as for this one. m_nativeOwnershipReady is set here, since
        // previousOwnerReleased() returns true without it.
        m_nativeOwnershipReady->onReady([released]() mutable { released.setValue(); });
    } else {
        const Value args = argsMap({{QStringLiteral("preserveDisplayMode"), Value(preserveDisplayMode)}});
        // Sent on the channel directly, because invokeCore() drops calls now that m_disposed is
        // set. An error or an absent handler is logged, and ownership is released all the same, so
        // the next player is not held up.
        const engine::MethodResponse response =
                co_await m_life.guard(m_methodChannel.invoke(QStringLiteral("dispose"), args));
        if (response.isError())
            appLogger(lcPlayer())
                    .warning(QStringLiteral("Player native dispose failed during teardown"), response.error()->message);
        else if (response.isMissingHandler() || response.isNotImplemented())
            appLogger(lcPlayer()).warning(QStringLiteral("Player native dispose plugin missing during teardown"));
        m_nativeOwnershipReleased.setValue();
    }
    const QString channel = m_eventChannelName;
    PlayerChannelOwners *owners = m_owners;
    // The callback may run after this player is gone. It therefore uses copies, and the player's
    // pointer is only compared inside release(), not followed.
    m_nativeOwnershipReleased.future().onReady([owners, ownersLife = m_ownersLife, channel, self = this] {
        if (ownersLife.alive())
            owners->release(channel, self);
    });
}

// ---- the gated call ----------------------------------------------------------------

QCoro::Task<std::optional<Value>> PlayerNative::invoke(QString method, Value arguments)
{
    // The gate for ordinary calls: they end with nullopt as soon as the player is unavailable.
    // Teardown uses invokeCore() instead, whose own limit is m_disposed.
    if (unavailable())
        co_return std::nullopt;
    co_return co_await invokeCore(std::move(method), std::move(arguments));
}

QCoro::Task<bool> PlayerNative::previousOwnerReleased()
{
    // True when there is nobody to wait for or the earlier player has finished. A wait that runs
    // out of time gives false and leaves the future as it is, so the next call waits again.
    if (!m_nativeOwnershipReady || m_nativeOwnershipReady->isReady())
        co_return true;
    try {
        const SharedFuture<void> previous = *m_nativeOwnershipReady;
        co_await namedTimeout(previous, kNativeOwnershipDisposeTimeoutMs, QStringLiteral("Previous player release"));
    } catch (const TimeoutException &) {
        co_return false;
    }
    co_return true;
}

// Marks a write to libmpv from its start until its answer: the cached
// property texts are dropped and none is served or stored meanwhile. An
// answer that comes after the player went touches nothing of it.
class PlayerNative::PropertyWrite
{
public:
    PropertyWrite(PlayerNative &player, LifeGuard::Token alive) : m_player(player), m_alive(std::move(alive))
    {
        // The texts are dropped when the write starts, as a command may change properties other
        // than the one it names. The generation number also marks reads that were already under
        // way at this point.
        m_player.m_propertyTexts.clear();
        ++m_player.m_writesInFlight;
        ++m_player.m_writeGeneration;
    }
    ~PropertyWrite()
    {
        if (m_alive.alive())
            --m_player.m_writesInFlight;
    }
    PropertyWrite(const PropertyWrite &) = delete;
    PropertyWrite &operator=(const PropertyWrite &) = delete;

private:
    PlayerNative &m_player;
    LifeGuard::Token m_alive;
};

QCoro::Task<std::optional<Value>> PlayerNative::invokeCore(QString method, Value arguments)
{
    if (m_disposed)
        co_return std::nullopt;
    const LifeGuard::Token alive = m_life.token();
    // The marker lives in this coroutine's frame, so it is taken back on each way out, a thrown
    // error included. It is set before the wait for the previous owner, so no cached text is
    // served during that wait either.
    std::optional<PropertyWrite> write;
    if (method == u"command" || method == u"setProperty" || method == u"initialize")
        write.emplace(*this, alive);
    const bool released = co_await previousOwnerReleased();
    // The life token is asked first: if the player went during the wait, m_disposed can no longer
    // be read. The same holds for the channel name after the answer below.
    if (!alive.alive() || !released || m_disposed)
        co_return std::nullopt;
    const engine::MethodResponse response = co_await m_methodChannel.invoke(method, arguments);
    if (!alive.alive())
        co_return std::nullopt;
    // From here an answered error leaves as an exception, while nullopt keeps its one meaning,
    // that the call was dropped.
    throwIfError(response, m_methodChannel.name());
    co_return response.value();
}

// ---- initialisation -------------------------------------------------------------------

QCoro::Task<> PlayerNative::ensureInitialized()
{
    if (m_initialized)
        co_return;
    // Operations that arrive during initialisation share the one attempt and all get its result or
    // its exception.
    if (!m_initializing) {
        const int attempt = ++m_initAttempt;
        m_initializing = share(doInitialize());
        // A failed attempt is forgotten, so the next operation starts afresh.
        m_initializing->onReady([this, attempt, life = m_life.token()] {
            // The attempt number ties the callback to its own run, so a late callback of attempt 1
            // cannot clear the future of attempt 2.
            if (life.alive() && attempt == m_initAttempt && m_initializing && m_initializing->hasError())
                m_initializing.reset();
        });
    }
    const SharedFuture<void> running = *m_initializing;
    co_await running;
}

QCoro::Task<> PlayerNative::doInitialize()
{
    try {
        // The audio player sends a null value, since hardware decoding is asked for only when
        // there is video.
        const Value args = isAudioPlayer() ? Value() : argsMap({{QStringLiteral("hardwareDecoding"), Value(true)}});
        const std::optional<Value> result = co_await m_life.guard(invoke(QStringLiteral("initialize"), args));
        // Only an explicit true counts as success. A dropped call, a null and a value of another
        // type all fail the attempt.
        if (!result || !result->isBool() || !result->toBool())
            throw PlayerException(QStringLiteral("Failed to initialize player"));
        if (unavailable())
            throw PlayerException(QStringLiteral("Player was disposed during initialization"));
        static const std::pair<const char *, const char *> kObserved[] = {
                {"time-pos", "double"},
                {"duration", "double"},
                {"seekable", "flag"},
                {"pause", "flag"},
                {"paused-for-cache", "flag"},
                {"eof-reached", "flag"},
                {"volume", "double"},
                {"speed", "double"},
                {"aid", "string"},
                {"sid", "string"},
                {"track-list", "node"},
                {"secondary-sid", "string"},
                {"demuxer-cache-state", "node"},
                {"audio-device-list", "node"},
                {"audio-device", "string"},
        };
        // The observations are made one after another, and the first that throws ends the attempt.
        // Their formats also decide which properties getProperty() may cache: those observed as
        // "string" or "flag".
        for (const auto &[name, format] : kObserved)
            co_await m_life.guard(observeProperty(QString::fromLatin1(name), QString::fromLatin1(format)));
        if (isAudioPlayer()) {
            co_await m_life.guard(observeProperty(QStringLiteral("playlist-pos"), QStringLiteral("node")));
            const Value gapless = argsMap({{QStringLiteral("name"), Value(QStringLiteral("gapless-audio"))},
                                           {QStringLiteral("value"), Value(QStringLiteral("weak"))}});
            // Sent through invoke() and not setProperty(), which would await ensureInitialized()
            // and so wait for the very attempt that is running here.
            co_await m_life.guard(invoke(QStringLiteral("setProperty"), gapless));
        }
        if (unavailable())
            throw PlayerException(QStringLiteral("Player was disposed during initialization"));
        // Set last, so the short way in ensureInitialized() opens only when the observations are
        // in place.
        m_initialized = true;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A failure caused by disposal is not shown as a player error. Callers waiting for the
        // attempt still get the exception.
        if (!unavailable())
            reportError(PlayerError{QStringLiteral("Initialization failed: ") + errorText(failure)});
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> PlayerNative::observeProperty(QString name, QString format)
{
    const int id = m_nextObserveId++;
    // The id is entered before the request goes out, so it is already known if a notice comes
    // quickly. The format is entered only after acceptance, and a second observation of the same
    // name keeps the first format.
    m_observedPropertyNames[id] = name;
    const Value args = argsMap({{QStringLiteral("name"), Value(name)},
                                {QStringLiteral("format"), Value(format)},
                                {QStringLiteral("id"), Value(qint32(id))}});
    const std::optional<Value> accepted = co_await m_life.guard(invoke(QStringLiteral("observeProperty"), args));
    if (accepted && !m_observedFormats.contains(name))
        m_observedFormats.insert(name, format);
}

// ---- open, commands, properties -----------------------------------------------------------

QCoro::Task<> PlayerNative::open(Media media, OpenOptions options)
{
    if (unavailable())
        co_return;
    // Outside text is checked before anything reaches the channel.
    checkPlayableUri(media.uri, m_environment.uriPolicy, options.liveStream);
    if (media.headers) {
        for (const auto &[name, value] : *media.headers)
            checkHeaderField(name, value);
    }
    const QList<SubtitleTrack> external = options.externalSubtitles.value_or(QList<SubtitleTrack>{});
    // External subtitles are checked without the live-stream flag, so schemes such as rtsp are
    // refused for them even when the main URI may use one.
    for (const SubtitleTrack &track : external) {
        if (track.uri && !track.uri->isEmpty())
            checkPlayableUri(*track.uri, m_environment.uriPolicy);
    }

    co_await m_life.guard(ensureInitialized());
    if (unavailable())
        co_return;
    // The armed entry is withdrawn without being adopted: this load replaces the playlist, so a
    // file that had just rolled in is not announced as a track change.
    co_await m_life.guard(disarmNext(false, false));

    m_timelineDuration = options.timelineDuration;
    m_currentHasHeaders = media.headers && !media.headers->empty();
    // The old file's tracks are cleared and announced as empty before the load, so listeners do
    // not offer them for the new file.
    m_state.tracks = {};
    m_state.track = {};
    m_streams.tracks.notify(Tracks{});
    m_externalSubtitleMetadata.clear();
    for (const SubtitleTrack &track : external) {
        // Kept as a list for each URI, because several tracks may share one URI while "sub-files"
        // names it only once.
        if (track.uri && !track.uri->isEmpty())
            m_externalSubtitleMetadata[*track.uri].append(track);
    }
    const PlayerDuration start = media.start.value_or(PlayerDuration(0));
    resetPlaybackProgress(start);
    setSeekable(false);

    // The surface and the playback defaults do not depend on one another:
    // they go out together, and the channel keeps them in order ahead of the
    // open command.
    std::vector<QCoro::Task<>> preparation;
    if (!isAudioPlayer())
        preparation.push_back(showSurface());
    std::vector<QCoro::Task<>> defaults;
    // A start below one second counts as the beginning: 999 ms gives "none" and 90500 ms gives
    // "90.5". Writing "none" also clears a start left by an earlier open.
    const QString startText =
            start < PlayerDuration(1000) ? QStringLiteral("none") : mpvNumberText(double(start.count()) / 1000.0);
    // Each call starts its task at once and the vector only collects them, so these writes are on
    // their way before the surface is awaited.
    defaults.push_back(callSetProperty(QStringLiteral("start"), startText));
    if (!options.play)
        defaults.push_back(callSetProperty(QStringLiteral("pause"), QStringLiteral("yes")));
    defaults.push_back(callSetProperty(QStringLiteral("sid"), QStringLiteral("no")));
    defaults.push_back(callSetProperty(QStringLiteral("secondary-sid"), QStringLiteral("no")));
    if (!preparation.empty())
        co_await m_life.guard(awaitAll(std::move(preparation)));

    try {
        // A rejected default does not stop the file from opening. The surface needs no such
        // handler, as setVisible() reports its own failures and returns false.
        co_await m_life.guard(awaitAll(std::move(defaults)));
    } catch (...) {
        appLogger(lcPlayer())
                .warning(QStringLiteral("MPV: pre-open playback defaults not applied"),
                         errorText(std::current_exception()));
    }

    // The request headers and the caller's options belong to this file: given
    // with its load, libmpv undoes them when it ends, so none reaches a file
    // that is still opening or one opened after it.
    QList<std::pair<QString, QString>> fileOptions;
    if (const auto subFiles = subFilesOption(external))
        fileOptions.append({QStringLiteral("sub-files"), *subFiles});
    if (m_currentHasHeaders)
        fileOptions.append({QStringLiteral("http-header-fields"), mpvHeaderLines(*media.headers)});
    fileOptions.append(options.fileOptions);
    QStringList load{QStringLiteral("loadfile"), media.uri, QStringLiteral("replace")};
    // The options follow the index argument of "loadfile", so "-1" has to fill that place whenever
    // there are options. Without options both words are left off.
    if (!fileOptions.isEmpty())
        load << QStringLiteral("-1") << mpvKeyValueList(fileOptions);
    // Set before the command is sent, because the file-loaded event may come ahead of the answer.
    // handleAudioFileLoaded() then takes that event for this open and not for an armed entry.
    if (isAudioPlayer())
        m_audioOpenPending = true;
    co_await m_life.guard(sendCommand(load));
    // Playback is released only after the load was accepted. With play off, "pause" was already
    // set to "yes" above, so the file does not start by itself.
    if (options.play)
        co_await callSetProperty(QStringLiteral("pause"), QStringLiteral("no"));
}

QCoro::Task<> PlayerNative::showSurface()
{
    co_await setVisible(true);
}

QCoro::Task<> PlayerNative::sendCommand(QStringList args)
{
    co_await invoke(QStringLiteral("command"), wordList(args));
}

QCoro::Task<> PlayerNative::callSetProperty(QString name, QString value)
{
    const Value args = argsMap({{QStringLiteral("name"), Value(name)}, {QStringLiteral("value"), Value(value)}});
    co_await invoke(QStringLiteral("setProperty"), args);
}

QCoro::Task<> PlayerNative::command(QStringList args)
{
    if (unavailable())
        co_return;
    co_await m_life.guard(ensureInitialized());
    if (unavailable())
        co_return;
    // Other commands are passed straight on. "sub-seek" moves the playhead to a place that only
    // libmpv knows, so it is wrapped in a relocation: begun and announced without a target, then
    // committed once the command is accepted.
    if (args.isEmpty() || args.first() != u"sub-seek") {
        co_await sendCommand(std::move(args));
        co_return;
    }
    const int sequence = beginPlayheadRelocation();
    announcePlayheadJump(std::nullopt);
    co_await m_life.guard(sendCommand(std::move(args)));
    commitPlayheadRelocation(sequence);
    const Value name = argsMap({{QStringLiteral("name"), Value(QStringLiteral("time-pos"))}});
    // The new position is read back from libmpv. A missing, unparsable, infinite or negative
    // answer publishes nothing; "12.3456" is published as 12346 ms.
    const std::optional<Value> position = co_await m_life.guard(invoke(QStringLiteral("getProperty"), name));
    if (!position || !position->isString())
        co_return;
    bool ok = false;
    // The sequence number from beginPlayheadRelocation() goes along, so the position is tied to
    // this seek and not to a later one.
    const double seconds = position->asString().toDouble(&ok);
    if (ok && std::isfinite(seconds) && seconds >= 0)
        publishPlayheadRelocation(PlayerDuration(qint64(std::llround(seconds * 1000.0))), sequence);
}

QCoro::Task<> PlayerNative::setProperty(QString name, QString value)
{
    if (unavailable())
        co_return;
    co_await m_life.guard(ensureInitialized());
    // Once answered, the write is kept below: not in a player that went meanwhile.
    co_await m_life.guard(callSetProperty(name, value));
    // A speed written this way bypasses the audio queue, so all three records take it over.
    // Otherwise the next reconciliation would put the old accepted rate back.
    if (name == u"speed" && !unavailable()) {
        bool ok = false;
        const double rate = value.toDouble(&ok);
        if (ok && std::isfinite(rate)) {
            m_requestedAudio.rate = rate;
            m_acceptedAudio.rate = rate;
            m_appliedAudio.rate = rate;
        } else {
            // The text was accepted but is not a finite number, so the applied rate is unknown.
            // NaN makes applyAudioState() write the speed again next time.
            m_appliedAudio.rate = std::nan("");
        }
    }
}

QCoro::Task<std::optional<QString>> PlayerNative::getProperty(QString name)
{
    if (unavailable())
        co_return std::nullopt;
    co_await m_life.guard(ensureInitialized());
    if (unavailable())
        co_return std::nullopt;
    // The pointer leads into the cache, so its value is copied before anything else can change the
    // map. A cached "none" is a hit as well and saves the call.
    if (const std::optional<QString> *cached = cachedPropertyText(name))
        co_return std::optional<QString>(*cached);
    // Remembered so that a write during the read can be noticed. If the read starts at generation
    // 4 and a write raises it to 5 and finishes first, no write is in flight any more, but 4
    // differs from 5 and the text is not stored.
    const quint64 generation = m_writeGeneration;
    const Value args = argsMap({{QStringLiteral("name"), Value(name)}});
    const std::optional<Value> value = co_await m_life.guard(invoke(QStringLiteral("getProperty"), args));
    if (!value)
        co_return std::nullopt;
    // A value that is not a string gives nullopt, the same result as a call that was dropped.
    std::optional<QString> text = value->isString() ? std::optional(value->asString()) : std::nullopt;
    // Answered after every notice before it, so at least as new as they are.
    const QString format = m_observedFormats.value(name);
    if (generation == m_writeGeneration && m_writesInFlight == 0 && !unavailable()
        && (format == u"string" || format == u"flag"))
        m_propertyTexts.insert(name, text);
    co_return text;
}

const std::optional<QString> *PlayerNative::cachedPropertyText(const QString &name) const
{
    // A null pointer means "not cached", which is different from a pointer to an empty optional, a
    // property known to have no text.
    if (m_writesInFlight > 0)
        return nullptr;
    const auto it = m_propertyTexts.constFind(name);
    return it == m_propertyTexts.cend() ? nullptr : &*it;
}

void PlayerNative::notePropertyChange(const QString &name, const Value &value)
{
    const auto format = m_observedFormats.constFind(name);
    // A property whose observation was not accepted has no format and is left alone.
    if (format == m_observedFormats.cend())
        return;
    // libmpv's text form of a flag is "yes" or "no"; a string observation
    // carries the text form itself, and an empty one reads as none.
    std::optional<std::optional<QString>> text;
    if (*format == u"flag" && value.isBool())
        text.emplace(value.toBool() ? QStringLiteral("yes") : QStringLiteral("no"));
    else if (*format == u"string" && value.isString())
        text.emplace(value.asString().isEmpty() ? std::nullopt : std::optional(value.asString()));
    else if (*format == u"string" && value.isNull())
        text.emplace(std::nullopt);
    // The outer optional says whether the notice could be turned into text, the inner one whether
    // there is any. A "double" or "node" notice yields no text, so an entry is removed, as it is
    // while a write is unanswered.
    if (text && m_writesInFlight == 0)
        m_propertyTexts.insert(name, std::move(*text));
    else
        m_propertyTexts.remove(name);
}

QCoro::Task<> PlayerNative::setLogLevel(QString level)
{
    if (unavailable())
        co_return;
    co_await m_life.guard(ensureInitialized());
    const Value args = argsMap({{QStringLiteral("level"), Value(level)}});
    co_await invoke(QStringLiteral("setLogLevel"), args);
}

QCoro::Task<> PlayerNative::play()
{
    co_await setProperty(QStringLiteral("pause"), QStringLiteral("no"));
}
QCoro::Task<> PlayerNative::pause()
{
    co_await setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
}

QCoro::Task<> PlayerNative::playOrPause()
{
    if (m_disposed)
        co_return;
    // The choice rests on the last state known here, not on a fresh read of "pause".
    if (m_state.playing)
        co_await pause();
    else
        co_await play();
}

QCoro::Task<> PlayerNative::stop()
{
    if (unavailable())
        co_return;
    // The armed entry goes first, and without adoption, so stopping does not announce a change to
    // the next track.
    co_await m_life.guard(disarmNext(false, false));
    const QStringList stopWords{QStringLiteral("stop")};
    co_await m_life.guard(sendCommand(stopWords));
    setSeekable(false);
    if (!isAudioPlayer()) {
        const Value args = argsMap({{QStringLiteral("visible"), Value(false)}});
        // Sent directly and not through setVisible(), so a failure reaches the caller of stop()
        // instead of the error stream.
        co_await invoke(QStringLiteral("setVisible"), args);
    }
}

QCoro::Task<bool> PlayerNative::setVisible(bool visible)
{
    if (unavailable())
        co_return false;
    try {
        const Value args = argsMap({{QStringLiteral("visible"), Value(visible)},
                                    {QStringLiteral("restoreOnWindowVisible"), Value(false)}});
        co_await m_life.guard(invoke(QStringLiteral("setVisible"), args));
    } catch (...) {
        reportError(PlayerError{QStringLiteral("Failed to set visibility: ") + errorText(std::current_exception())});
        // Failures end here as a reported error and false, so open() goes on even when the surface
        // could not be shown.
        co_return false;
    }
    co_return !unavailable();
}

QCoro::Task<> PlayerNative::selectAudioTrack(AudioTrack track)
{
    co_await setProperty(QStringLiteral("aid"), track.id);
}
QCoro::Task<> PlayerNative::selectSubtitleTrack(SubtitleTrack track)
{
    co_await setProperty(QStringLiteral("sid"), track.id);
}
QCoro::Task<> PlayerNative::selectSecondarySubtitleTrack(SubtitleTrack track)
{
    co_await setProperty(QStringLiteral("secondary-sid"), track.id);
}

// ---- audio state ----------------------------------------------------------------------

QCoro::Task<> PlayerNative::setVolume(double volume)
{
    // A rejected write throws before the state changes, so the state keeps
    // the volume libmpv still has.
    co_await m_life.guard(setProperty(QStringLiteral("volume"), mpvNumberText(volume)));
    if (!unavailable())
        setVolumeState(volume);
}

void PlayerNative::setVolumeState(double volume)
{
    // Listeners are told only about a different value, so a volume set again to the same number
    // stays quiet.
    if (volume == m_state.volume)
        return;
    m_state.volume = volume;
    m_streams.volume.notify(volume);
}

namespace {

// The four groups of an audio state change, by their flag bits.
enum AudioGroup : int { passthroughGroup = 1, normalizationGroup = 2, downmixGroup = 4, rateGroup = 8 };
// Group g has the flag 1 << g and the counter at index g: flags 1, 2, 4 and 8 go with indexes 0 to
// 3. A new group needs the next bit, a higher count here and its own branch in audioTarget() and
// in the rollback.
constexpr int kAudioGroupCount = 4;

const QString kPassthroughCodecs = QStringLiteral("ac3,eac3,dts,dts-hd,truehd");
// Two filters in a row: loudnorm aims at -14 LUFS with a true peak of -3 dB and a loudness range
// of 4, then format brings the result to 48000 Hz planar float.
const QString kNormalizationFilter = QStringLiteral("loudnorm=I=-14:TP=-3:LRA=4,format=srate=48000:format=floatp");

// The request's values for the groups it flags, the accepted ones for the rest.
AudioStateSnapshot audioTarget(const AudioStateSnapshot &request, int groups, const AudioStateSnapshot &accepted)
{
    // Starting from the accepted state keeps other pending requests out. If the request asks for
    // passthrough while its rate of 1.5 is still waiting in the queue, this target keeps the
    // accepted rate of 1.0.
    AudioStateSnapshot target = accepted;
    if (groups & passthroughGroup)
        target.passthrough = request.passthrough;
    if (groups & normalizationGroup)
        target.normalization = request.normalization;
    if (groups & downmixGroup) {
        target.downmix = request.downmix;
        target.downmixCenterBoostDb = request.downmixCenterBoostDb;
        target.downmixNormalize = request.downmixNormalize;
    }
    if (groups & rateGroup)
        target.rate = request.rate;
    return target;
}

// The job of a reconciliation whose player went before its turn.
QCoro::Task<> audioStateNotReconciled()
{
    co_return;
}

} // namespace

QCoro::Task<> PlayerNative::setRate(double rate)
{
    if (unavailable())
        co_return;
    // The wish is recorded before queueing, so the snapshot taken by the next call includes it.
    // The wait ends once this change has been applied, and throws if libmpv rejected it.
    m_requestedAudio.rate = rate;
    co_await enqueueAudioStateReconciliation(rateGroup);
}

QCoro::Task<> PlayerNative::setAudioPassthrough(bool enabled)
{
    if (unavailable())
        co_return;
    m_requestedAudio.passthrough = enabled;
    co_await enqueueAudioStateReconciliation(passthroughGroup);
}

QCoro::Task<> PlayerNative::setAudioNormalization(bool enabled)
{
    if (unavailable())
        co_return;
    m_requestedAudio.normalization = enabled;
    co_await enqueueAudioStateReconciliation(normalizationGroup);
}

QCoro::Task<> PlayerNative::setAudioDownmix(bool enabled, int centerBoostDb, bool normalize)
{
    if (unavailable())
        co_return;
    m_requestedAudio.downmix = enabled;
    // The three downmix values form one group: they are accepted together or rolled back together.
    m_requestedAudio.downmixCenterBoostDb = centerBoostDb;
    m_requestedAudio.downmixNormalize = normalize;
    co_await enqueueAudioStateReconciliation(downmixGroup);
}

QCoro::Task<> PlayerNative::enqueueAudioStateReconciliation(int groups)
{
    // The request and the counters are taken now; the reconciliation builds
    // its target from the state accepted when its turn comes.
    const AudioStateSnapshot request = m_requestedAudio;
    for (int g = 0; g < kAudioGroupCount; ++g) {
        // A higher count tells an older reconciliation that its group has been asked for again.
        if (groups & (1 << g))
            ++m_audioRequestCounters[std::size_t(g)];
    }
    const AudioRequestCounters counters = m_audioRequestCounters;
    // A job queued behind others starts once they end, maybe after the player went.
    auto job = [this, life = m_life.token(), request, groups, counters] {
        return life.alive() ? reconcileAudioState(request, groups, counters) : audioStateNotReconciled();
    };
    // The queue runs one job at a time, so two reconciliations cannot mix their property writes.
    co_await m_audioStateQueue.run(std::move(job));
}

QCoro::Task<> PlayerNative::reconcileAudioState(AudioStateSnapshot request, int groups, AudioRequestCounters counters)
{
    if (unavailable())
        co_return;
    const AudioStateSnapshot target = audioTarget(request, groups, m_acceptedAudio);
    std::exception_ptr failure;
    try {
        // The arguments say to write only what differs from the applied state. If this succeeds
        // the target becomes the accepted state, the one a later failure returns to.
        co_await m_life.guard(applyAudioState(target, false, false));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (!unavailable())
            m_acceptedAudio = target;
        co_return;
    }
    // Copied because the accepted state can change during the waits, for instance through
    // setProperty("speed").
    const AudioStateSnapshot previous = m_acceptedAudio;
    const bool downmixChanged = groups & downmixGroup;
    try {
        // A downmix is several writes, and m_appliedAudio is updated only after the last. If the
        // third one failed, the record still shows the old state, so a plain comparison would
        // restore nothing; the force flags write downmix and normalization again regardless.
        co_await m_life.guard(applyAudioState(previous, downmixChanged, downmixChanged));
    } catch (...) {
        appLogger(lcPlayer())
                .error(QStringLiteral("MPV: failed to restore accepted audio state"),
                       errorText(std::current_exception()));
    }
    // A group asked for again meanwhile keeps its newer request.
    const auto untouched = [&](AudioGroup g) {
        // The flag is turned back into its index: downmixGroup is 4, binary 100, which has two
        // trailing zeros and so gives index 2.
        const std::size_t i = std::size_t(std::countr_zero(unsigned(g)));
        // If a rate of 1.5 failed with counter 1 while a request for 2.0 has raised it to 2, the
        // counters differ and the request for 2.0 stays.
        return (groups & g) && counters[i] == m_audioRequestCounters[i];
    };
    if (untouched(passthroughGroup))
        m_requestedAudio.passthrough = previous.passthrough;
    if (untouched(normalizationGroup))
        m_requestedAudio.normalization = previous.normalization;
    if (untouched(downmixGroup)) {
        m_requestedAudio.downmix = previous.downmix;
        m_requestedAudio.downmixCenterBoostDb = previous.downmixCenterBoostDb;
        m_requestedAudio.downmixNormalize = previous.downmixNormalize;
    }
    if (untouched(rateGroup))
        m_requestedAudio.rate = previous.rate;
    // The caller learns of the failure only after the old state was put back as far as possible. A
    // failed restore is logged and does not replace the first error.
    std::rethrow_exception(failure);
}

QCoro::Task<> PlayerNative::applyAudioState(AudioStateSnapshot target, bool forceDownmix, bool forceNormalization)
{
    if (unavailable())
        co_return;
    // Passthrough hands the encoded stream to the device, so it cannot go with a changed speed or
    // a downmix. At a rate of 1.5 the wish stays in the target but is not carried out; back at 1.0
    // it takes effect again.
    const bool passthrough = target.passthrough && target.rate == 1.0 && !target.downmix;
    // Switching off comes first and switching on last, so speed, channels and filters are not
    // changed while the encoded stream is passed through. Each step records what it applied, so a
    // failure midway leaves the finished steps known.
    if (m_appliedAudio.passthrough && !passthrough)
        co_await m_life.guard(applyPassthrough(false));
    if (!(m_appliedAudio.rate == target.rate)) { // NaN never equals
        co_await m_life.guard(writeAudioProperty(QStringLiteral("speed"), mpvNumberText(target.rate)));
        m_appliedAudio.rate = target.rate;
    }
    // The boost and the normalize setting count only while downmix is wanted. Changing them with
    // downmix off writes nothing, and they are used when it is next switched on.
    const bool downmixDiffers = m_appliedAudio.downmix != target.downmix
            || (target.downmix
                && (m_appliedAudio.downmixCenterBoostDb != target.downmixCenterBoostDb
                    || m_appliedAudio.downmixNormalize != target.downmixNormalize));
    if (forceDownmix || downmixDiffers) {
        if (target.downmix) {
            co_await m_life.guard(writeAudioProperty(QStringLiteral("audio-swresample-o"),
                                                     QStringLiteral("center_mix_level=")
                                                             + downmixCenterMixLevel(target.downmixCenterBoostDb)));
            co_await m_life.guard(
                    writeAudioProperty(QStringLiteral("audio-normalize-downmix"),
                                       target.downmixNormalize ? QStringLiteral("yes") : QStringLiteral("no")));
            // Going through "auto-safe" makes "stereo" a change of value even when it was set
            // already, as when only the boost moves from 0 to 6. The mix level is written before
            // that.
            co_await m_life.guard(writeAudioProperty(QStringLiteral("audio-channels"), QStringLiteral("auto-safe")));
            co_await m_life.guard(writeAudioProperty(QStringLiteral("audio-channels"), QStringLiteral("stereo")));
        } else {
            co_await m_life.guard(writeAudioProperty(QStringLiteral("audio-channels"), QStringLiteral("auto-safe")));
            co_await m_life.guard(writeAudioProperty(QStringLiteral("audio-swresample-o"), QString()));
            co_await m_life.guard(writeAudioProperty(QStringLiteral("audio-normalize-downmix"), QStringLiteral("no")));
        }
        m_appliedAudio.downmix = target.downmix;
        m_appliedAudio.downmixCenterBoostDb = target.downmixCenterBoostDb;
        m_appliedAudio.downmixNormalize = target.downmixNormalize;
    }
    // The loudness filter works on decoded samples, so passthrough turns it off even when
    // normalization is asked for.
    const bool normalization = target.normalization && !passthrough;
    if (forceNormalization || normalization != m_appliedAudio.normalization) {
        co_await m_life.guard(
                writeAudioProperty(QStringLiteral("af"), normalization ? kNormalizationFilter : QString()));
        m_appliedAudio.normalization = normalization;
    }
    if (passthrough && !m_appliedAudio.passthrough)
        co_await m_life.guard(applyPassthrough(true));
}

QCoro::Task<> PlayerNative::applyPassthrough(bool enabled)
{
    co_await m_life.guard(writeAudioProperty(QStringLiteral("audio-spdif"), enabled ? kPassthroughCodecs : QString()));
    if (unavailable())
        co_return;
    // The codec list decides whether passthrough is on, so it is recorded as soon as that write
    // succeeds. The exclusive mode after it is a hint, and its failure is logged without failing
    // the change.
    m_appliedAudio.passthrough = enabled;
    try {
        co_await m_life.guard(writeAudioProperty(QStringLiteral("audio-exclusive"),
                                                 enabled ? QStringLiteral("yes") : QStringLiteral("no")));
    } catch (...) {
        appLogger(lcPlayer())
                .warning(QStringLiteral("MPV: failed to update exclusive-audio hint"),
                         errorText(std::current_exception()));
    }
}

// An audio state write: libmpv is set up first; no speed bookkeeping.
QCoro::Task<> PlayerNative::writeAudioProperty(QString name, QString value)
{
    // setProperty() is not used for these writes: it would mark a speed as requested and accepted
    // before the rest of the target has succeeded.
    co_await m_life.guard(ensureInitialized());
    co_await m_life.guard(callSetProperty(std::move(name), std::move(value)));
}

QCoro::Task<bool> PlayerNative::requestAudioFocus()
{
    // No call is made here; the answer says only whether the player can still be used.
    co_return !unavailable();
}

QCoro::Task<> PlayerNative::configureSubtitleFonts()
{
    if (unavailable() || !m_environment.subtitleFonts)
        co_return;
    try {
        const std::optional<QString> folder = co_await m_life.guard(m_environment.subtitleFonts->loadSubtitleFont());
        // Without a font folder both properties keep their values. The folder is set before the
        // font name, so libmpv knows where to look for the name.
        if (!folder || unavailable())
            co_return;
        co_await m_life.guard(setProperty(QStringLiteral("sub-fonts-dir"), *folder));
        co_await setProperty(QStringLiteral("sub-font"), QStringLiteral("Go Noto Current-Regular"));
    } catch (...) {
        // A failure becomes a warning on the log stream and does not reach the caller, so
        // subtitles go on with the fonts libmpv has.
        m_streams.log.notify(PlayerLog{.level = PlayerLogLevel::warn,
                                       .prefix = QStringLiteral("fonts"),
                                       .text = QStringLiteral("Failed to configure subtitle fonts: ")
                                               + describeError(std::current_exception()).text});
    }
}

QCoro::Task<> PlayerNative::setAudioDevice(AudioDevice device)
{
    co_await setProperty(QStringLiteral("audio-device"), device.name);
}

// ---- gapless next entry (audio player) ---------------------------------------------------

namespace {

// A URI's part before "?", at most its last 40 characters, for log lines.
QString uriTail(const QString &uri)
{
    const QString head = uri.section(QLatin1Char('?'), 0, 0);
    return head.size() > 40 ? QStringLiteral("…") + head.right(40) : head;
}

} // namespace

QCoro::Task<> PlayerNative::setNext(std::optional<Media> media)
{
    // Before the first open there is no current file to follow, so the request is dropped rather
    // than starting libmpv.
    if (!isAudioPlayer() || unavailable() || !m_initialized)
        co_return;
    // Checked before the old entry is withdrawn, so a refused URI or header throws and leaves the
    // earlier entry armed.
    if (media) {
        checkPlayableUri(media->uri, m_environment.uriPolicy);
        if (media->headers) {
            for (const auto &[name, value] : *media->headers)
                checkHeaderField(name, value);
        }
    }
    // If the armed entry has already begun to play, it is adopted as the current file and
    // announced, and the new one is queued behind it.
    co_await m_life.guard(disarmNext(true, false));
    if (!media || unavailable())
        co_return;
    // libmpv prefetches the next entry with the current file's options, so a
    // remote entry is prefetched only when neither file sends headers: the
    // wrong file's headers would go with it.
    const bool remote = media->uri.startsWith(u"http://") || media->uri.startsWith(u"https://");
    const bool ownHeaders = media->headers && !media->headers->empty();
    // A remote file without headers after a current file without headers gives "yes"; headers on
    // either side give "no", and so does a local file.
    co_await m_life.guard(callSetProperty(QStringLiteral("prefetch-playlist"),
                                          remote && !ownHeaders && !m_currentHasHeaders ? QStringLiteral("yes")
                                                                                        : QStringLiteral("no")));
    // The next entry carries its own start and headers; it never inherits
    // those the current file was opened with.
    const PlayerDuration start = media->start.value_or(PlayerDuration(0));
    const QString startText =
            start < PlayerDuration(1000) ? QStringLiteral("none") : mpvNumberText(double(start.count()) / 1000.0);
    // The whole header list is given as one value (empty when there are
    // none): libmpv does not apply list actions ("-clr", "-append") as
    // options of one playlist entry, so those would leave the current
    // file's headers in place.
    const QString lines = media->headers ? mpvHeaderLines(*media->headers) : QString();
    const QStringList append{
            QStringLiteral("loadfile"), media->uri, QStringLiteral("append"), QStringLiteral("-1"),
            mpvKeyValueList({{QStringLiteral("start"), startText}, {QStringLiteral("http-header-fields"), lines}})};
    co_await m_life.guard(sendCommand(append));
    // Recorded only after the command was accepted, so a rejected append leaves nothing armed.
    m_nextArmed = true;
    m_armedNextUri = media->uri;
    m_armedHasHeaders = ownHeaders;
    appLogger(lcPlayer()).debug(QStringLiteral("MPV-audio: armed next ") + uriTail(media->uri));
}

QCoro::Task<> PlayerNative::disarmNext(bool adoptIfRolledIn, bool dispose)
{
    if (!m_nextArmed)
        co_return;
    // The armed state is taken before the first wait. A second call, or a file-loaded event during
    // the wait, then finds nothing armed and does not handle the entry twice.
    const QString uri = std::exchange(m_armedNextUri, QString());
    m_nextArmed = false;
    std::optional<QString> position;
    try {
        const Value name = argsMap({{QStringLiteral("name"), Value(QStringLiteral("playlist-pos"))}});
        std::optional<Value> read;
        if (dispose)
            read = co_await m_life.guard(invokeCore(QStringLiteral("getProperty"), name));
        else
            read = co_await m_life.guard(invoke(QStringLiteral("getProperty"), name));
        if (read && read->isString())
            position = read->asString();
    } catch (...) {
        appLogger(lcPlayer())
                .debug(QStringLiteral("MPV-audio: playlist-pos unreadable while clearing"),
                       errorText(std::current_exception()));
    }
    // The current file has index 0 and the armed one index 1, so "1" means playback has moved on.
    // Removing index 1 now would remove the file that is playing. A position that could not be
    // read is treated as not moved.
    if (position == u"1") {
        appLogger(lcPlayer()).debug(QStringLiteral("MPV-audio: clear requested but armed entry already playing"));
        if (adoptIfRolledIn)
            completeArmedAdvance(uri);
        co_return;
    }
    m_frozenOutgoingPositionMs.reset();
    appLogger(lcPlayer()).debug(QStringLiteral("MPV-audio: clearing armed entry (playlist-remove 1)"));
    try {
        const Value remove = wordList({QStringLiteral("playlist-remove"), QStringLiteral("1")});
        // Sent through invokeCore() so that it also works during teardown. An error answered by
        // libmpv is only logged, while other exceptions go on to the caller.
        co_await invokeCore(QStringLiteral("command"), remove);
    } catch (const PlayerChannelError &) {
        appLogger(lcPlayer())
                .debug(QStringLiteral("MPV-audio: armed entry could not be removed"),
                       errorText(std::current_exception()));
    }
}

void PlayerNative::completeArmedAdvance(QString uri)
{
    // The URI parameter is a copy on purpose: handleAudioFileLoaded() passes m_armedNextUri
    // itself, which is cleared below while the text is still needed for the log and the notice.
    takeSourceOwnership();
    m_currentHasHeaders = m_armedHasHeaders;
    m_nextArmed = false;
    m_armedNextUri.clear();
    appLogger(lcPlayer()).debug(QStringLiteral("MPV-audio: armed entry advanced → playlist-remove 0, ") + uriTail(uri));
    auto removal = [this]() -> QCoro::Task<> {
        try {
            // The spent file is at index 0. Removing it moves the playing one from 1 to 0, so the
            // next entry armed gets index 1 again, as disarmNext() expects.
            const QStringList remove{QStringLiteral("playlist-remove"), QStringLiteral("0")};
            co_await sendCommand(remove);
        } catch (...) {
            appLogger(lcPlayer())
                    .warning(QStringLiteral("MPV-audio: failed to remove spent playlist entry"),
                             errorText(std::current_exception()));
        }
    };
    // Finished removals are dropped first, so the list does not grow with each track.
    std::erase_if(m_background, [](const SharedFuture<void> &running) { return running.isReady(); });
    // This function cannot wait, so the running removal is kept in m_background, where teardown()
    // waits for it before the native dispose.
    m_background.push_back(share(removal()));
    if (!uri.isEmpty())
        m_streams.trackTransition.notify(uri);
}

void PlayerNative::handleAudioFileLoaded()
{
    // The pending open is asked first: its event belongs to the file just opened, even if an entry
    // was armed in the meantime. With nothing pending, an armed entry must be the one that has
    // started.
    if (m_audioOpenPending) {
        m_audioOpenPending = false;
        appLogger(lcPlayer()).debug(QStringLiteral("MPV-audio: file-loaded (open)"));
    } else if (m_nextArmed) {
        completeArmedAdvance(m_armedNextUri);
    } else {
        appLogger(lcPlayer()).debug(QStringLiteral("MPV-audio: file-loaded (nothing armed, ignored)"));
    }
}

// ---- video rectangle ------------------------------------------------------------------------

QRect physicalVideoRect(const QRectF &logical, double devicePixelRatio)
{
    // A ratio that is zero, negative, infinite or NaN counts as 1.0, so the rectangle is not lost.
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int left = int(std::floor(logical.left() * ratio));
    const int top = int(std::floor(logical.top() * ratio));
    // Left and top round down, right and bottom round up, so the result covers the whole logical
    // area. At a ratio of 1.25, edges at 10.5 and 110.7 become 13 and 139.
    const int right = int(std::ceil(logical.right() * ratio));
    const int bottom = int(std::ceil(logical.bottom() * ratio));
    // QRect counts its bottom right point as inside, hence the minus one: from 13 to 138 the width
    // is 126, which is 139 - 13.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QCoro::Task<> PlayerNative::setVideoRect(int left, int top, int right, int bottom, double devicePixelRatio)
{
    if (isAudioPlayer() || unavailable())
        co_return;
    // Sent without waiting for initialisation: the rectangle may reach the
    // runner before "initialize".
    const Value args = argsMap({{QStringLiteral("left"), Value(qint32(left))},
                                {QStringLiteral("top"), Value(qint32(top))},
                                {QStringLiteral("right"), Value(qint32(right))},
                                {QStringLiteral("bottom"), Value(qint32(bottom))},
                                {QStringLiteral("devicePixelRatio"), Value(devicePixelRatio)}});
    // The edges go out as given, with the ratio beside them; they are not scaled here.
    co_await invoke(QStringLiteral("setVideoRect"), args);
}

} // namespace zorvan
