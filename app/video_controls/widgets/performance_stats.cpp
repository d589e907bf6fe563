/*
 * Polls the player for its properties, turns the answers into one PerformanceStats value and
 * formats that value as titled sections of rows. Each poll asks for a first batch, then for a
 * second one if the first shows a video width, and sends the result to the stream's listeners. The
 * positions in the two name lists tie the requests to the fields that readStats fills. Interface
 * frames are counted separately from window swaps, and the latest rate is added to each reading.
 * Polling can be stopped and started again, but dispose is final.
 */
#include "app/video_controls/widgets/performance_stats.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/media/items/codec_utils.h"
#include "app/mpv/player.h"
#include "app/services/diagnostics/memory_watchdog.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/video_controls/video_controls_log.h"

#include <QQuickWindow>

#include <cmath>
#include <vector>

namespace zorvan {

namespace {

// The divisor for sizes and cache speed, whose texts nevertheless carry the suffix MB: 52428800
// bytes come out as 50.0 MB.
constexpr double kMiB = 1048576.0;

// Glyphs of the section headers (Material Symbols).
constexpr int kVideoIcon = 0xE04B;
constexpr int kAudioSectionIcon = 0xE32D;
constexpr int kColorIcon = 0xE40A;
constexpr int kPerformanceIcon = 0xE9E4;
constexpr int kBufferIcon = 0xE322;
constexpr int kAppIcon = 0xE5C3;

QString na(const i18n::Translations &texts)
{
    return texts.common()->notAvailable();
}

QString fixed(const std::optional<double> &value, int decimals, const QString &suffix, const i18n::Translations &texts)
{
    // The suffix goes only with a real figure: 23.976 with two decimals gives 23.98, while an
    // absent value gives the bare not-available text.
    return value ? toStringAsFixed(*value, decimals) + suffix : na(texts);
}

// A lenient whole number: empty or unparsable text is absent.
std::optional<qint64> parseInteger(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Tried before the floating-point route so that large whole numbers keep all their digits,
    // which a double cannot hold beyond 2^53.
    const qint64 whole = trimmed.toLongLong(&ok);
    if (ok)
        return whole;
    // Accepts figures written with a fraction and cuts towards zero: "1234.7" gives 1234 and
    // "-1.9" gives -1. Infinity and NaN count as absent.
    const double real = trimmed.toDouble(&ok);
    if (ok && std::isfinite(real))
        return qint64(std::trunc(real));
    return std::nullopt;
}

// A real figure: empty text is absent, anything else must parse.
std::optional<double> parseReal(const std::optional<QString> &text, const QString &name)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    // Stricter than parseInteger: one bad figure fails the whole reading, which poll logs and
    // drops. Listeners get nothing from that round.
    if (!ok)
        throw FormatException(QStringLiteral("Unparsable value of \"%1\"").arg(name));
    return value;
}

// Passes text on unchanged, so an empty string stays a present value; the formatter or section has
// to deal with it.
std::optional<QString> plainText(const std::optional<QString> &text)
{
    return text;
}

// One read into its slot.
QCoro::Task<void> readInto(Player &player, QString name, std::shared_ptr<std::vector<std::optional<QString>>> slots,
                           std::size_t index)
{
    // The slots are shared, so the vector lives as long as a read that still has to write to it.
    // The name is held by value for the same reason.
    std::optional<QString> value = co_await player.getProperty(name);
    (*slots)[index] = std::move(value);
}

// Starts all the reads before waiting for them, so a batch does not take the sum of the single
// waits. Results come back in the order of the names, whatever order the reads finish in. The
// player must outlive the batch.
QCoro::Task<std::vector<std::optional<QString>>> readBatch(Player &player, const QStringList &names)
{
    auto slots = std::make_shared<std::vector<std::optional<QString>>>(names.size());
    std::vector<QCoro::Task<void>> reads;
    reads.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        reads.push_back(readInto(player, names[i], slots, std::size_t(i)));
    co_await awaitAll(std::move(reads));
    co_return std::move(*slots);
}

} // namespace

// ---- display texts --------------------------------------------------------------------

QString PerformanceStats::resolution(const i18n::Translations &texts) const
{
    // Both sides are needed; a width without a height is shown as not available.
    if (!videoWidth || !videoHeight)
        return na(texts);
    return QStringLiteral("%1x%2").arg(*videoWidth).arg(*videoHeight);
}

QString PerformanceStats::videoFpsFormatted(const i18n::Translations &texts) const
{
    return fixed(videoFps, 2, QString(), texts);
}

QString PerformanceStats::videoBitrateFormatted(const i18n::Translations &texts) const
{
    // Zero is treated like an absent figure. Otherwise bits per second are scaled by a million, so
    // 8400000 gives "8.4 Mbps".
    if (!videoBitrate || *videoBitrate == 0)
        return na(texts);
    return toStringAsFixed(double(*videoBitrate) / 1000000.0, 1) + QStringLiteral(" Mbps");
}

QString PerformanceStats::hwdecFormatted(const i18n::Translations &texts) const
{
    // An absent value, an empty one and the word "no" all mean that no hardware decoder is in use.
    if (hwdec && !hwdec->isEmpty() && *hwdec != u"no")
        return *hwdec;
    return texts.performanceOverlay()->decoderSoftware();
}

QString PerformanceStats::tunneledPlaybackFormatted(const i18n::Translations &texts) const
{
    return texts.common()->off();
}

QString PerformanceStats::rotateFormatted(const i18n::Translations &texts) const
{
    if (!rotate || *rotate == 0)
        return na(texts);
    return QString::number(*rotate) + QStringLiteral("°");
}

QString PerformanceStats::audioPassthroughFormatted(const i18n::Translations &texts) const
{
    if (!audioPassthrough)
        return na(texts);
    QString format = *audioPassthrough;
    // Removes the six characters of the prefix, so "spdif-ac3" is looked up as "ac3".
    if (format.startsWith(u"spdif-"))
        format = format.mid(6);
    return CodecUtils::formatAudioCodec(format);
}

QString PerformanceStats::sampleRateFormatted(const i18n::Translations &texts) const
{
    if (!sampleRate)
        return na(texts);
    // Shown in thousands with one decimal: 44100 gives "44.1 kHz".
    return toStringAsFixed(double(*sampleRate) / 1000.0, 1) + QStringLiteral(" kHz");
}

QString PerformanceStats::audioBitrateFormatted(const i18n::Translations &texts) const
{
    if (!audioBitrate || *audioBitrate == 0)
        return na(texts);
    // Scaled by a thousand and shown without decimals, so 192000 gives "192 kbps".
    return toStringAsFixed(double(*audioBitrate) / 1000.0, 0) + QStringLiteral(" kbps");
}

QString PerformanceStats::actualFpsFormatted(const i18n::Translations &texts) const
{
    return fixed(actualFps, 2, QString(), texts);
}

QString PerformanceStats::displayFpsFormatted(const i18n::Translations &texts) const
{
    return fixed(displayFps, 0, QString(), texts);
}

QString PerformanceStats::avsyncFormatted(const i18n::Translations &texts) const
{
    if (!avsync)
        return na(texts);
    // Half away from zero: 0.0125 s is +13ms.
    const qint64 ms = qint64(std::round(*avsync * 1000.0));
    // Only the plus sign has to be added, as the number brings its own minus: -0.02 s is "-20ms".
    // A difference that rounds to zero, such as 0.0004 s, is "0ms" without a sign.
    return (ms >= 1 ? QStringLiteral("+") : QString()) + QString::number(ms) + QStringLiteral("ms");
}

QString PerformanceStats::droppedFramesFormatted() const
{
    // Adds the drops of both counters, with an absent one as zero: 3 and 2 give 5. This row
    // therefore shows 0 where others show the not-available text.
    return QString::number(droppedFrames.value_or(0) + decoderDroppedFrames.value_or(0));
}

QString PerformanceStats::maxLumaFormatted(const i18n::Translations &texts) const
{
    return fixed(maxLuma, 0, QStringLiteral(" cd/m²"), texts);
}

QString PerformanceStats::minLumaFormatted(const i18n::Translations &texts) const
{
    return fixed(minLuma, 4, QStringLiteral(" cd/m²"), texts);
}

QString PerformanceStats::maxCllFormatted(const i18n::Translations &texts) const
{
    return fixed(maxCll, 0, QStringLiteral(" cd/m²"), texts);
}

QString PerformanceStats::maxFallFormatted(const i18n::Translations &texts) const
{
    return fixed(maxFall, 0, QStringLiteral(" cd/m²"), texts);
}

QString PerformanceStats::cacheDurationFormatted(const i18n::Translations &texts) const
{
    return fixed(cacheDuration, 1, QStringLiteral("s"), texts);
}

QString PerformanceStats::cacheUsedFormatted(const i18n::Translations &texts) const
{
    if (!cacheUsed)
        return na(texts);
    return toStringAsFixed(double(*cacheUsed) / kMiB, 1) + QStringLiteral(" MB");
}

QString PerformanceStats::cacheLimitFormatted(const i18n::Translations &texts) const
{
    // A limit of zero or less is no usable figure, whereas cacheUsedFormatted does show zero, as
    // "0.0 MB".
    if (!cacheLimit || *cacheLimit <= 0)
        return na(texts);
    return toStringAsFixed(double(*cacheLimit) / kMiB, 1) + QStringLiteral(" MB");
}

QString PerformanceStats::cacheSpeedFormatted(const i18n::Translations &texts) const
{
    if (!cacheSpeed)
        return na(texts);
    return toStringAsFixed(*cacheSpeed / kMiB, 1) + QStringLiteral(" MB/s");
}

QString PerformanceStats::playerTypeFormatted() const
{
    if (playerType.compare(u"mpv", Qt::CaseInsensitive) == 0)
        return QStringLiteral("MPV");
    if (playerType.compare(u"exoplayer", Qt::CaseInsensitive) == 0)
        return QStringLiteral("ExoPlayer");
    // Other player names are shown exactly as they were given.
    return playerType;
}

QString PerformanceStats::appMemoryFormatted(const i18n::Translations &texts) const
{
    if (!appMemory)
        return na(texts);
    return toStringAsFixed(double(*appMemory) / kMiB, 1) + QStringLiteral(" MB");
}

QString PerformanceStats::uiFpsFormatted(const i18n::Translations &texts) const
{
    return fixed(uiFps, 1, QString(), texts);
}

// Reduces a codec description to a short name by searching its upper-case form, so "h264 (High)"
// gives "H.264". The groups are tried in order and the first match wins. Text that matches none is
// returned in its original spelling, and empty text gives no value.
std::optional<QString> normalizePerformanceVideoCodec(const QString &codec)
{
    if (codec.isEmpty())
        return std::nullopt;
    const QString upper = codec.toUpper();
    const auto any = [&upper](std::initializer_list<const char *> needles) {
        for (const char *needle : needles) {
            if (upper.contains(QLatin1String(needle)))
                return true;
        }
        return false;
    };
    if (any({"HEVC", "H265", "HVC1", "HEV1"}))
        return QStringLiteral("HEVC");
    if (any({"H264", "AVC"}))
        return QStringLiteral("H.264");
    if (any({"AV1", "AV01"}))
        return QStringLiteral("AV1");
    if (any({"VP9", "VP09"}))
        return QStringLiteral("VP9");
    return codec;
}

// ---- sections ------------------------------------------------------------------------

QList<PerformanceSection> performanceSections(const i18n::Translations &texts, const PerformanceStats &s)
{
    const auto *overlay = texts.performanceOverlay();
    const auto *file = texts.fileInfo();
    // Decides between the full layout and a shorter one. Other players get no color section, and
    // fewer performance and buffer rows, but do get the tunneling row.
    const bool mpv = s.isMpv();
    QList<PerformanceSection> sections;

    PerformanceSection video{kVideoIcon, file->video(), {}};
    // Codec, resolution and decoder always have a row, with a fallback text if need be. The
    // conditional rows are left out when there is no useful figure, so the section can change its
    // length between readings.
    video.rows.append({file->codec(), s.videoCodec.value_or(na(texts))});
    video.rows.append({file->resolution(), s.resolution(texts)});
    if (s.videoFps && *s.videoFps > 0)
        video.rows.append({overlay->fps(), s.videoFpsFormatted(texts)});
    if (s.videoBitrate && *s.videoBitrate > 0)
        video.rows.append({file->bitrate(), s.videoBitrateFormatted(texts)});
    video.rows.append({overlay->decoder(), s.hwdecFormatted(texts)});
    if (!mpv)
        video.rows.append({overlay->tunneling(), s.tunneledPlaybackFormatted(texts)});
    if (s.aspectName && !s.aspectName->isEmpty())
        video.rows.append({overlay->aspect(), *s.aspectName});
    if (s.rotate && *s.rotate != 0)
        video.rows.append({overlay->rotation(), s.rotateFormatted(texts)});
    sections.append(video);

    PerformanceSection audio{kAudioSectionIcon, file->audio(), {}};
    // Unlike the video codec, a missing audio codec leaves out its row, while sample rate and
    // channels keep theirs.
    if (s.audioCodec)
        audio.rows.append({file->codec(), *s.audioCodec});
    if (s.audioPassthrough)
        audio.rows.append({overlay->passthrough(), s.audioPassthroughFormatted(texts)});
    audio.rows.append({overlay->sampleRate(), s.sampleRateFormatted(texts)});
    audio.rows.append({file->channels(), s.channels.value_or(na(texts))});
    if (s.audioBitrate && *s.audioBitrate > 0)
        audio.rows.append({file->bitrate(), s.audioBitrateFormatted(texts)});
    sections.append(audio);

    if (mpv) {
        PerformanceSection color{kColorIcon, overlay->color(), {}};
        color.rows.append({overlay->pixelFormat(), s.pixelFormat.value_or(na(texts))});
        // Shown only when it adds something: equal formats need one row, not two. With no plain
        // pixel format the two differ, so the hardware one appears beside the not-available text.
        if (s.hwPixelFormat && s.hwPixelFormat != s.pixelFormat)
            color.rows.append({overlay->hwFormat(), *s.hwPixelFormat});
        color.rows.append({overlay->matrix(), s.colorMatrix.value_or(na(texts))});
        color.rows.append({overlay->primaries(), s.primaries.value_or(na(texts))});
        color.rows.append({overlay->transfer(), s.gamma.value_or(na(texts))});
        sections.append(color);
    }

    PerformanceSection performance{kPerformanceIcon, overlay->performance(), {}};
    if (mpv) {
        performance.rows.append({overlay->renderFps(), s.actualFpsFormatted(texts)});
        performance.rows.append({overlay->displayFps(), s.displayFpsFormatted(texts)});
        performance.rows.append({overlay->avSync(), s.avsyncFormatted(texts)});
    }
    // Outside the mpv check, so the section has at least this row for other players too.
    performance.rows.append({overlay->dropped(), s.droppedFramesFormatted()});
    sections.append(performance);

    // Peak luminance or content light level opens this section. A minimum luminance or frame
    // average on its own does not, and is then not shown.
    if (s.maxLuma || s.maxCll) {
        PerformanceSection hdr{int(icons::hdr.codePoint), texts.videoSettings()->hdr(), {}};
        if (s.maxLuma)
            hdr.rows.append({overlay->maxLuma(), s.maxLumaFormatted(texts)});
        if (s.minLuma)
            hdr.rows.append({overlay->minLuma(), s.minLumaFormatted(texts)});
        if (s.maxCll)
            hdr.rows.append({overlay->maxCll(), s.maxCllFormatted(texts)});
        if (s.maxFall)
            hdr.rows.append({overlay->maxFall(), s.maxFallFormatted(texts)});
        sections.append(hdr);
    }

    PerformanceSection buffer{kBufferIcon, overlay->buffer(), {}};
    // The one buffer row that does not depend on the player type; the cache figures below are for
    // mpv.
    buffer.rows.append({file->duration(), s.cacheDurationFormatted(texts)});
    if (mpv) {
        buffer.rows.append({overlay->cacheUsed(), s.cacheUsedFormatted(texts)});
        buffer.rows.append({overlay->cacheLimit(), s.cacheLimitFormatted(texts)});
        buffer.rows.append({overlay->speed(), s.cacheSpeedFormatted(texts)});
    }
    sections.append(buffer);

    PerformanceSection app{kAppIcon, overlay->app(), {}};
    app.rows.append({overlay->player(), s.playerTypeFormatted()});
    app.rows.append({overlay->memory(), s.appMemoryFormatted(texts)});
    app.rows.append({overlay->uiFps(), s.uiFpsFormatted(texts)});
    sections.append(app);
    return sections;
}

// readStats picks the answers by position, for example 1 for the width and 18 for the audio
// format. A new name belongs at the end; inserting or reordering names would put answers into the
// wrong fields without an error. The list is built once, so the returned reference stays valid
// while a batch runs.
const QStringList &performanceFirstBatch()
{
    static const QStringList names = {
            QStringLiteral("video-codec"),
            QStringLiteral("video-params/w"),
            QStringLiteral("video-params/h"),
            QStringLiteral("container-fps"),
            QStringLiteral("estimated-vf-fps"),
            QStringLiteral("video-bitrate"),
            QStringLiteral("hwdec-current"),
            QStringLiteral("audio-codec-name"),
            QStringLiteral("audio-params/samplerate"),
            QStringLiteral("audio-params/hr-channels"),
            QStringLiteral("audio-bitrate"),
            QStringLiteral("total-avsync-change"),
            QStringLiteral("cache-used"),
            QStringLiteral("demuxer-max-bytes"),
            QStringLiteral("cache-speed"),
            QStringLiteral("frame-drop-count"),
            QStringLiteral("decoder-frame-drop-count"),
            QStringLiteral("demuxer-cache-duration"),
            QStringLiteral("audio-params/format"),
            QStringLiteral("current-tracks/audio/demux-samplerate"),
            QStringLiteral("current-tracks/audio/demux-channel-count"),
    };
    return names;
}

// Bound by position to readStats in the same way as the first list, from 0 for the display rate to
// 11 for the rotation.
const QStringList &performanceVideoBatch()
{
    static const QStringList names = {
            QStringLiteral("display-fps"),
            QStringLiteral("video-params/pixelformat"),
            QStringLiteral("video-params/hw-pixelformat"),
            QStringLiteral("video-params/colormatrix"),
            QStringLiteral("video-params/primaries"),
            QStringLiteral("video-params/gamma"),
            QStringLiteral("video-params/max-luma"),
            QStringLiteral("video-params/min-luma"),
            QStringLiteral("video-params/max-cll"),
            QStringLiteral("video-params/max-fall"),
            QStringLiteral("video-params/aspect-name"),
            QStringLiteral("video-params/rotate"),
    };
    return names;
}

// ---- the service -----------------------------------------------------------------------

PerformanceStatsService::PerformanceStatsService(Player &player, Options options)
    : m_player(player),
      m_texts(std::move(options.texts)),
      m_window(options.window),
      m_residentMemory(std::move(options.residentMemory))
{
    // A source given in the options takes precedence; the default makes a new ProcStatmSource for
    // every reading.
    if (!m_residentMemory) {
        m_residentMemory = [] {
            ProcStatmSource statm;
            return statm.residentBytes();
        };
    }
}

PerformanceStatsService::~PerformanceStatsService()
{
    // Stops the timer and disconnects the frame lambda, which holds `this`, before the members go.
    // Ending the guard then makes a suspended read stop when it resumes.
    dispose();
    m_life.end();
}

void PerformanceStatsService::startPolling()
{
    if (m_disposed)
        return;
    // Calling this again while polling restarts the interval instead of adding a second timer.
    m_timer.stop();
    // The player type is cached here, so a backend switch has to refresh it.
    m_backendSwitch = m_player.streams().backendSwitched.listen(
            [this](const PlayerSignal &) { m_runtimePlayerType = m_player.runtimePlayerType(); });
    startFrameCounting();
    // Reads at once, so the first figures do not wait for a whole interval. If an earlier read is
    // still running, this call does nothing.
    runDetached(poll(), QStringLiteral("Failed to fetch performance stats"));
    m_timer.start(
            pollIntervalMs, [this] { runDetached(poll(), QStringLiteral("Failed to fetch performance stats")); }, true);
}

// Does not cancel a read already under way: its result still reaches the listeners unless the
// service has been disposed. The backend subscription also stays, and startPolling can be called
// again.
void PerformanceStatsService::stopPolling()
{
    m_timer.stop();
    stopFrameCounting();
}

void PerformanceStatsService::dispose()
{
    if (m_disposed)
        return;
    // Set before the rest, so a read that finishes later neither notifies listeners nor logs a
    // failure.
    m_disposed = true;
    m_backendSwitch = NotifierSubscription();
    stopPolling();
}

void PerformanceStatsService::startFrameCounting()
{
    m_frames = 0;
    m_frameWindowStart = appClock().steadyMs();
    m_counting = true;
    // Connects once, however often counting is started, since a second connection would count each
    // frame twice. The window is the context object, so the connection also ends with it.
    if (m_window && !m_frameConnection)
        m_frameConnection = QObject::connect(
                m_window.data(), &QQuickWindow::frameSwapped, m_window.data(), [this] { countFrame(); },
                Qt::DirectConnection);
}

void PerformanceStatsService::stopFrameCounting()
{
    m_counting = false;
    // Without this, a reading after the stop would still report the old rate as current.
    m_uiFps.reset();
    QObject::disconnect(m_frameConnection);
    m_frameConnection = {};
}

void PerformanceStatsService::countFrame()
{
    if (!m_counting)
        return;
    ++m_frames;
    const qint64 now = appClock().steadyMs();
    const qint64 elapsed = now - m_frameWindowStart;
    // Divides by the time that really passed, as a window seldom closes at exactly one second: 90
    // frames in 1500 ms give 60. Until the first window closes there is no rate. Only a swapped
    // frame updates it, so an idle window keeps its last figure.
    if (elapsed >= 1000) {
        m_uiFps = double(m_frames) * 1000.0 / double(elapsed);
        m_frames = 0;
        m_frameWindowStart = now;
    }
}

QCoro::Task<void> PerformanceStatsService::poll()
{
    // One reading at a time: when the player answers slowly, timer ticks in between are skipped
    // and do not pile up.
    if (m_disposed || m_pollInFlight)
        co_return;
    m_pollInFlight = true;
    const LifeGuard::Token life = m_life.token();
    try {
        // The type may not be known yet when polling starts, so it is asked for again on each poll
        // until it is.
        if (m_runtimePlayerType == u"unknown") {
            m_runtimePlayerType = m_player.runtimePlayerType();
            appLogger(lcVideoControls())
                    .debug(QStringLiteral("Performance stats: runtime player type updated to ") + m_runtimePlayerType);
        }
        PerformanceStats stats = co_await life.guard(readStats());
        // The service may have been disposed during the wait, in which case the finished reading
        // is dropped.
        if (!m_disposed)
            m_stream.notify(std::move(stats));
    } catch (...) {
        // Checked first, because logging and the flag below use members that no longer exist once
        // the service is gone.
        if (!life.alive())
            co_return;
        if (!m_disposed)
            appLogger(lcVideoControls())
                    .warning(QStringLiteral("Failed to fetch performance stats"), errorText(std::current_exception()));
    }
    // Reached after a logged failure as well as a success; if it stayed set, every later poll
    // would return at once.
    m_pollInFlight = false;
}

QCoro::Task<PerformanceStats> PerformanceStatsService::readStats()
{
    const LifeGuard::Token life = m_life.token();
    const std::vector<std::optional<QString>> first = co_await readBatch(m_player, performanceFirstBatch());
    // Thrown instead of returned, since there is no reading to hand back. The second batch needs
    // m_player, which must not be touched after the service has gone.
    if (!life.alive())
        throw StateError(QStringLiteral("The statistics service went away"));
    const auto at = [&first](int i) -> const std::optional<QString> & { return first[std::size_t(i)]; };
    // Sized in advance with empty entries, so the lookups by position stay in range when the
    // second batch is skipped.
    std::vector<std::optional<QString>> video(std::size_t(performanceVideoBatch().size()));
    // A width is taken as the sign that there is a video picture. Without one the second batch is
    // not requested, and its fields stay absent.
    const bool hasVideo = at(1).has_value();
    if (hasVideo) {
        video = co_await readBatch(m_player, performanceVideoBatch());
        if (!life.alive())
            throw StateError(QStringLiteral("The statistics service went away"));
    }
    const auto v = [&video](int i) -> const std::optional<QString> & { return video[std::size_t(i)]; };
    const QStringList &firstNames = performanceFirstBatch();
    const QStringList &videoNames = performanceVideoBatch();

    PerformanceStats s;
    s.playerType = QStringLiteral("mpv");
    s.videoCodec = at(0) ? normalizePerformanceVideoCodec(*at(0)) : std::nullopt;
    s.videoWidth = parseInteger(at(1));
    s.videoHeight = parseInteger(at(2));
    s.videoFps = parseReal(at(3), firstNames[3]);
    s.actualFps = parseReal(at(4), firstNames[4]);
    s.videoBitrate = parseInteger(at(5));
    s.hwdec = plainText(at(6));
    if (at(7) && !at(7)->isEmpty())
        s.audioCodec = CodecUtils::formatAudioCodec(*at(7));
    const std::optional<QString> &format = at(18);
    // With passthrough, channel count and sample rate are taken from the demuxed track, at 20 and
    // 19, instead of the audio parameters at 9 and 8.
    if (format && format->startsWith(u"spdif-")) {
        const i18n::Translations *texts = m_texts ? m_texts() : nullptr;
        const std::optional<qint64> count = parseInteger(at(20));
        // The count needs translated wording, so without texts or a readable number the channels
        // stay absent and are shown as not available.
        if (texts && count)
            s.channels = CodecUtils::formatAudioChannels(*texts, int(*count));
        // Kept with its prefix, which audioPassthroughFormatted removes for display.
        s.audioPassthrough = *format;
        s.sampleRate = parseInteger(at(19));
    } else {
        s.channels = plainText(at(9));
        s.sampleRate = parseInteger(at(8));
    }
    s.audioBitrate = parseInteger(at(10));
    s.avsync = parseReal(at(11), firstNames[11]);
    s.cacheUsed = parseInteger(at(12));
    s.cacheLimit = parseInteger(at(13));
    s.cacheSpeed = parseReal(at(14), firstNames[14]);
    s.droppedFrames = parseInteger(at(15));
    s.decoderDroppedFrames = parseInteger(at(16));
    s.cacheDuration = parseReal(at(17), firstNames[17]);
    if (hasVideo) {
        s.displayFps = parseReal(v(0), videoNames[0]);
        s.pixelFormat = plainText(v(1));
        s.hwPixelFormat = plainText(v(2));
        s.colorMatrix = plainText(v(3));
        s.primaries = plainText(v(4));
        s.gamma = plainText(v(5));
        s.maxLuma = parseReal(v(6), videoNames[6]);
        s.minLuma = parseReal(v(7), videoNames[7]);
        s.maxCll = parseReal(v(8), videoNames[8]);
        s.maxFall = parseReal(v(9), videoNames[9]);
        s.aspectName = plainText(v(10));
        s.rotate = parseInteger(v(11));
    }
    // Memory is a side figure: a failure to read it is logged at debug level, and the player's
    // figures are still delivered.
    try {
        s.appMemory = m_residentMemory();
    } catch (...) {
        appLogger(lcVideoControls())
                .debug(QStringLiteral("Resident memory unreadable"), errorText(std::current_exception()));
    }
    // The rate of the last closed counting window, not one measured during this reading; absent
    // until the first window has closed.
    s.uiFps = m_uiFps;
    s.tunneledPlayback = false;
    co_return s;
}

} // namespace zorvan
