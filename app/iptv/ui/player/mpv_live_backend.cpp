/*
 * Turns the notifications of an mpv player into live stream events, and live commands into mpv
 * properties and commands. `load` waits for the one-time set-up, resets the per-stream state and
 * opens the stream; the listeners then move `m_phase` from awaitingStart to started to ended, and
 * that phase decides which notifications become events. A failure passes through `onStreamFailed`,
 * which may ask the server for its status before the event goes out. Work that outlasts a load is
 * told apart by the guards and by the load number `m_load`.
 */
#include "app/iptv/ui/player/mpv_live_backend.h"

#include "app/iptv/core/playback/live_buffer.h"
#include "app/iptv/core/playback/mpv_player_reading.h"
#include "app/iptv/core/playback/stream_format.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/mpv/player.h"
#include "app/mpv/player_input.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <QHash>
#include <QUrl>

namespace zorvan {

namespace {

// Written by both the set-up and `showCaptions`, which must address the same property.
const QString kSubVisibility = QStringLiteral("sub-visibility");

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

MpvLiveBackend::MpvLiveBackend(Player &player, IptvSystem system, StatusCheck checkStatus, QObject *parent)
    : LiveBackend(parent), m_player(player), m_system(std::move(system)), m_checkStatus(std::move(checkStatus))
{
    PlayerStreams &streams = m_player.streams();
    // Only a pending load can start, so a file start reported while idle or after the end changes
    // nothing.
    m_subscriptions[0] = streams.fileStarted.listen([this](PlayerSignal) {
        if (m_phase == Phase::awaitingStart)
            m_phase = Phase::started;
    });
    // The phase stays at started, so a later restart of the same stream, such as one after a seek,
    // emits firstFrame again.
    m_subscriptions[1] = streams.playbackRestart.listen([this](PlayerSignal) {
        if (m_phase == Phase::started)
            Q_EMIT event(LiveBackendEvent::firstFrame);
    });
    // Once the phase is ended, an error that follows the completion is dropped by
    // `onStreamFailed`.
    m_subscriptions[2] = streams.completed.listen([this](bool completed) {
        if (!completed || m_phase != Phase::started)
            return;
        m_phase = Phase::ended;
        Q_EMIT event(LiveBackendEvent::streamEnded);
    });
    // Both kinds of failure share one handler, because the phase check there lets only the first
    // report through.
    m_subscriptions[3] = streams.error.listen([this](const PlayerError &) { onStreamFailed(); });
    m_subscriptions[4] = streams.fileLoadFailed.listen([this](PlayerSignal) { onStreamFailed(); });
    // libmpv tells of an HTTP status only in its log, ahead of the failure.
    m_subscriptions[5] = streams.log.listen([this](const PlayerLog &log) {
        if (m_phase != Phase::awaitingStart && m_phase != Phase::started)
            return;
        // Other statuses leave the flag as it is: a 403 followed by a 500 in the log still counts
        // as a refusal.
        const std::optional<int> status = PlayerError::httpStatusFromLog(log.text);
        if (status == 401 || status == 403)
            m_refused = true;
    });
}

MpvLiveBackend::~MpvLiveBackend()
{
    // A status check may still be waiting; `sayFailure` sees its token dead and returns before it
    // touches any member.
    m_life.end();
}

void MpvLiveBackend::onStreamFailed()
{
    // A file that ends with an error reports it twice; the first one ends the stream.
    if (m_phase != Phase::awaitingStart && m_phase != Phase::started)
        return;
    // Set before the check starts: it silences the second report, and `sayFailure` later requires
    // this phase to know that the failure still stands.
    m_phase = Phase::ended;
    // A refusal without the header asking for a password leaves no line in
    // libmpv's log: the server is asked once itself.
    if (!m_refused && m_checkStatus && m_stream) {
        // The stream and its load number go along as copies, since a new `load` can replace both
        // members while the server is being asked.
        runDetached(sayFailure(*m_stream, m_load), QStringLiteral("Live TV: checking a failed stream failed"),
                    LogLevel::debug);
        return;
    }
    emitFailure();
}

// Asks the server why the stream failed, then emits the event. An answer of 403 gives
// streamRefused; 404, or no answer at all, gives streamError.
QCoro::Task<void> MpvLiveBackend::sayFailure(ChannelStream stream, quint64 load)
{
    const LifeGuard::Token life = m_life.token();
    std::optional<int> status;
    try {
        status = co_await life.guard(m_checkStatus(stream.url, requestHeaders(stream.headers)));
    } catch (const Error &) {
        status.reset();
    }
    // Liveness comes first because the other two tests read members. The phase test also covers
    // `stop`, which sets idle without changing the load number, so a stopped stream reports no
    // late failure.
    if (!life.alive() || load != m_load || m_phase != Phase::ended)
        co_return; // another stream opened meanwhile
    // An empty status equals neither number, so a check without an answer leaves the failure a
    // plain error.
    m_refused = status == 401 || status == 403;
    emitFailure();
}

void MpvLiveBackend::emitFailure()
{
    Q_EMIT event(m_refused ? LiveBackendEvent::streamRefused : LiveBackendEvent::streamError);
}

// A header the playlist does not give is left out, not sent empty. The result can therefore be
// empty, which `load` turns into no headers at all.
HttpHeaders MpvLiveBackend::requestHeaders(const StreamHeaders &headers)
{
    HttpHeaders fields;
    if (headers.userAgent)
        fields.emplace_back(QStringLiteral("User-Agent"), *headers.userAgent);
    if (headers.referrer)
        fields.emplace_back(QStringLiteral("Referer"), *headers.referrer);
    if (headers.origin)
        fields.emplace_back(QStringLiteral("Origin"), *headers.origin);
    return fields;
}

bool MpvLiveBackend::isHlsAddress(const QString &url)
{
    // Only the path counts, in either case: "live/7.M3U8?k=1" is a playlist, while
    // "play?file=7.m3u8" is not, as its ending lies in the query.
    return QUrl(url).path().endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive);
}

QList<MpvLiveBackend::Option> MpvLiveBackend::fileOptions(const ChannelStream &stream,
                                                          const std::optional<QString> &playerAgent,
                                                          const std::optional<QString> &timeoutMicros)
{
    const StreamHeaders &headers = stream.headers;
    QList<Option> nested;
    // The stream's own agent wins; the player's is the fallback, and with neither the option is
    // left out.
    if (const std::optional<QString> agent = headers.userAgent ? headers.userAgent : playerAgent)
        nested.append({QStringLiteral("user_agent"), *agent});
    if (headers.referrer)
        nested.append({QStringLiteral("referer"), *headers.referrer});
    // libavformat has options of their own for the agent and the referrer but none for the origin,
    // which therefore goes in as a complete header line.
    if (headers.origin)
        nested.append({QStringLiteral("headers"), QStringLiteral("Origin: ") + *headers.origin});
    if (timeoutMicros)
        nested.append({QStringLiteral("timeout"), *timeoutMicros});
    // The pairs are packed into the single value of one mpv option, so they have to be gathered
    // before this point.
    QList<Option> options{{QStringLiteral("demuxer-lavf-o"), mpvKeyValueList(nested)}};
    // libavformat tells an HLS stream by the playlist the player read and
    // then, by the player's exception for HLS, would ask the server for it
    // again; without the exceptions it reads the playlist the player has.
    // Its own requests then carry no option of the player's: the options
    // above give them. Every other stream keeps the exceptions.
    if (isHlsAddress(stream.url))
        options.append({QStringLiteral("demuxer-lavf-hacks"), QStringLiteral("no")});
    return options;
}

QList<MpvLiveBackend::Option> MpvLiveBackend::options(qint64 budgetBytes)
{
    // `cache-secs` is a whole day, so the byte budget, not time, limits how far the player reads
    // ahead. With `demuxer-donate-buffer`, the back buffer may also use forward space that is not
    // needed, beyond its own 1 MiB. The box colour is written as alpha, red, green, blue: C0 is
    // 192 of 255, about three quarters opaque black.
    return {
            {QStringLiteral("cache"), QStringLiteral("yes")},
            {QStringLiteral("demuxer-max-bytes"), QString::number(budgetBytes)},
            {QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("1048576")},
            {QStringLiteral("demuxer-donate-buffer"), QStringLiteral("yes")},
            {QStringLiteral("cache-secs"), QStringLiteral("86400")},
            {QStringLiteral("sub-create-cc-track"), QStringLiteral("yes")},
            {QStringLiteral("sub-ass-override"), QStringLiteral("force")},
            {QStringLiteral("sub-border-style"), QStringLiteral("background-box")},
            {QStringLiteral("sub-back-color"), QStringLiteral("#C0000000")},
    };
}

QCoro::Task<void> MpvLiveBackend::prepare()
{
    // The future is kept for good, so a caller that arrives during the set-up waits for the same
    // run, and one that arrives later gets its result at once.
    if (!m_setUp)
        m_setUp = share(setUp());
    const SharedFuture<void> setUp = *m_setUp;
    co_await setUp;
}

// Runs once, through `prepare`. Each step handles its own failure, so a refused setting or an
// unreadable value does not keep a stream from loading.
QCoro::Task<void> MpvLiveBackend::setUp()
{
    try {
        // Warnings carry the HTTP status of a refused stream.
        co_await m_loads.guard(m_player.setLogLevel(QStringLiteral("warn")));
    } catch (...) {
        appLogger(lcIptvUi())
                .debug(QStringLiteral("Live TV: the player's log level was not set"),
                       errorText(std::current_exception()));
    }
    // Without a memory figure the budget is still computed: `LiveBuffer::budgetBytes` takes the
    // empty value.
    std::optional<qint64> available;
    try {
        available = co_await m_loads.guard(m_system.availableMemory());
    } catch (...) {
        available.reset();
    }
    const QList<Option> list = options(LiveBuffer::budgetBytes(available));
    for (const Option &option : list)
        co_await m_loads.guard(setQuietly(option.first, option.second));
    // The player's own agent and time limit for libavformat's requests.
    m_playerAgent = co_await m_loads.guard(readProperty(QStringLiteral("user-agent")));
    const std::optional<QString> timeout = co_await m_loads.guard(readProperty(QStringLiteral("network-timeout")));
    bool numeric = false;
    // mpv gives the limit in seconds and libavformat takes microseconds: "60" becomes "60000000".
    // Text that is no number, zero, and values above 3600 leave `m_timeoutMicros` empty, and
    // `fileOptions` then sets no timeout. The 64-bit type is needed because 3600 seconds no longer
    // fit in 32 bits.
    const double seconds = timeout ? timeout->toDouble(&numeric) : 0;
    if (numeric && seconds > 0 && seconds <= 3600)
        m_timeoutMicros = QString::number(qint64(seconds * 1'000'000));
    // The caption choice as it stands now: it may have changed while the
    // options above were set.
    co_await m_loads.guard(setQuietly(kSubVisibility, yesNo(m_captionsVisible)));
}

// For settings a stream can do without: a refusal is logged at debug level and the caller carries
// on. Name and value are taken by value so that they outlive the suspension.
QCoro::Task<void> MpvLiveBackend::setQuietly(QString name, QString value)
{
    try {
        co_await m_loads.guard(m_player.setProperty(name, value));
    } catch (...) {
        appLogger(lcIptvUi())
                .debug(QStringLiteral("Live TV: the player refused ") + name, errorText(std::current_exception()));
    }
}

QCoro::Task<std::optional<QString>> MpvLiveBackend::readProperty(QString name)
{
    try {
        co_return co_await m_loads.guard(m_player.getProperty(name));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> MpvLiveBackend::load(ChannelStream stream)
{
    // Before anything can log it: the address holds the provider's account.
    LogRedactionManager::registerCustomValue(stream.url);
    // While this waits, the phase, the stream and the load number still describe the previous
    // stream.
    co_await m_loads.guard(prepare());
    // Readings under way belong to the previous stream.
    m_loads.begin();
    // All of this state is reset before `open`: a file start is accepted only in awaitingStart,
    // and a refusal left from the previous stream would make any failure of this one look refused.
    m_phase = Phase::awaitingStart;
    m_refused = false;
    m_stream = stream;
    ++m_load;
    m_captionsSeen = false;
    HttpHeaders headers = requestHeaders(stream.headers);
    const Media media{.uri = stream.url,
                      .headers = headers.empty() ? std::nullopt : std::optional<HttpHeaders>(std::move(headers))};
    // The headers travel twice: `media` carries them for the player's own request, the file
    // options for those libavformat makes itself.
    const OpenOptions play{
            .play = true, .liveStream = true, .fileOptions = fileOptions(stream, m_playerAgent, m_timeoutMicros)};
    co_await m_loads.guard(m_player.open(media, play));
    // Repeated for each load, after the open. A refusal is only logged, so the load still
    // succeeds.
    co_await m_loads.guard(setQuietly(QStringLiteral("sid"), QStringLiteral("auto")));
}

QCoro::Task<void> MpvLiveBackend::stop()
{
    // Set before the player is told, so that whatever it reports while stopping emits no event.
    m_phase = Phase::idle;
    co_await m_loads.guard(m_player.stop());
}

// Unlike the quiet settings, a failure here reaches the caller. The phase does not change.
QCoro::Task<void> MpvLiveBackend::setPaused(bool paused)
{
    if (paused)
        co_await m_loads.guard(m_player.pause());
    else
        co_await m_loads.guard(m_player.play());
}

QCoro::Task<void> MpvLiveBackend::seekTo(double seconds)
{
    // "exact" asks for the precise position instead of the nearest keyframe.
    const QStringList words{QStringLiteral("seek"), mpvNumberText(seconds), QStringLiteral("absolute+exact")};
    co_await m_loads.guard(m_player.command(words));
}

QCoro::Task<void> MpvLiveBackend::seekBy(double seconds)
{
    // A negative number seeks backwards.
    const QStringList words{QStringLiteral("seek"), mpvNumberText(seconds), QStringLiteral("relative+exact")};
    co_await m_loads.guard(m_player.command(words));
}

QCoro::Task<void> MpvLiveBackend::showCaptions(bool visible)
{
    // Kept before anything is awaited, so a set-up still under way picks up the new choice in its
    // last step.
    m_captionsVisible = visible;
    // Before the set-up the choice is only kept: the set-up applies it.
    if (m_setUp)
        co_await m_loads.guard(m_player.setProperty(kSubVisibility, yesNo(visible)));
}

QCoro::Task<std::optional<StreamFormat>> MpvLiveBackend::streamFormat()
{
    // Every property is read first, one after another, because the parser asks for them by name
    // without waiting. A failed read stays in the table as an empty answer.
    QHash<QString, std::optional<QString>> answers;
    const QStringList names = MpvStreamFormat::propertyNames();
    for (const QString &name : names) {
        const std::optional<QString> text = co_await m_loads.guard(readProperty(name));
        answers.insert(name, text);
    }
    const auto answer = [&answers](const QString &name) { return answers.value(name); };
    co_return MpvStreamFormat::read(answer);
}

QCoro::Task<std::optional<PlayerReading>> MpvLiveBackend::playerReading()
{
    // A load while the reads are under way ends this reading without an answer.
    const LifeGuard::Token load = m_loads.current();
    const std::optional<QString> timePos = co_await load.guard(readProperty(QStringLiteral("time-pos")));
    const std::optional<QString> cacheState = co_await load.guard(readProperty(QStringLiteral("demuxer-cache-state")));
    const std::optional<QString> subText = co_await load.guard(readProperty(QStringLiteral("sub-text")));
    // Subtitle text is empty between two captions, so the flag, once set, holds until the next
    // `load` clears it.
    if (subText && !subText->isEmpty())
        m_captionsSeen = true;
    co_return PlayerReading{.buffer = MpvPlayerReading::buffer(cacheState, timePos), .captionsSeen = m_captionsSeen};
}

QCoro::Task<void> MpvLiveBackend::dispose()
{
    // Nothing is awaited here, so the listeners are already detached when the call returns.
    for (NotifierSubscription &subscription : m_subscriptions)
        subscription.cancel();
    co_return;
}

} // namespace zorvan
