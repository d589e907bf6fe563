#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/utils/export.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;

namespace zorvan {

class Player;
namespace i18n {
class Translations;
}

// One poll of the player's playback figures; every figure may be absent. The
// display getters give the texts the statistics panel shows ("N/A" for an
// absent figure where the panel shows one).
struct APP_EXPORT PerformanceStats
{
    // "mpv" in every polled snapshot; "unknown" before the first poll.
    QString playerType = QStringLiteral("unknown");
    std::optional<QString> videoCodec;
    std::optional<qint64> videoWidth;
    std::optional<qint64> videoHeight;
    std::optional<double> videoFps;
    std::optional<QString> hwdec;
    std::optional<qint64> videoBitrate; // bits per second
    std::optional<QString> aspectName;
    std::optional<qint64> rotate; // degrees
    std::optional<QString> pixelFormat;
    std::optional<QString> hwPixelFormat;
    std::optional<QString> colorMatrix;
    std::optional<QString> primaries;
    std::optional<QString> gamma;
    std::optional<double> maxLuma; // cd/m²
    std::optional<double> minLuma;
    std::optional<double> maxCll;
    std::optional<double> maxFall;
    std::optional<QString> audioCodec;
    std::optional<qint64> sampleRate; // Hz
    std::optional<QString> channels;
    std::optional<QString> audioPassthrough;
    std::optional<qint64> audioBitrate; // bits per second
    bool tunneledPlayback = false;
    std::optional<double> actualFps;
    std::optional<double> displayFps;
    std::optional<double> avsync; // seconds
    std::optional<qint64> droppedFrames;
    std::optional<qint64> decoderDroppedFrames;
    std::optional<qint64> cacheUsed; // bytes
    std::optional<qint64> cacheLimit; // bytes
    std::optional<double> cacheSpeed; // bytes per second
    std::optional<double> cacheDuration; // seconds
    std::optional<qint64> appMemory; // bytes
    std::optional<double> uiFps;

    bool isMpv() const { return playerType == u"mpv"; }

    QString resolution(const i18n::Translations &texts) const;
    QString videoFpsFormatted(const i18n::Translations &texts) const;
    QString videoBitrateFormatted(const i18n::Translations &texts) const;
    QString hwdecFormatted(const i18n::Translations &texts) const;
    QString tunneledPlaybackFormatted(const i18n::Translations &texts) const;
    QString rotateFormatted(const i18n::Translations &texts) const;
    QString audioPassthroughFormatted(const i18n::Translations &texts) const;
    QString sampleRateFormatted(const i18n::Translations &texts) const;
    QString audioBitrateFormatted(const i18n::Translations &texts) const;
    QString actualFpsFormatted(const i18n::Translations &texts) const;
    QString displayFpsFormatted(const i18n::Translations &texts) const;
    QString avsyncFormatted(const i18n::Translations &texts) const;
    QString droppedFramesFormatted() const;
    QString maxLumaFormatted(const i18n::Translations &texts) const;
    QString minLumaFormatted(const i18n::Translations &texts) const;
    QString maxCllFormatted(const i18n::Translations &texts) const;
    QString maxFallFormatted(const i18n::Translations &texts) const;
    QString cacheDurationFormatted(const i18n::Translations &texts) const;
    QString cacheUsedFormatted(const i18n::Translations &texts) const;
    QString cacheLimitFormatted(const i18n::Translations &texts) const;
    QString cacheSpeedFormatted(const i18n::Translations &texts) const;
    QString playerTypeFormatted() const;
    QString appMemoryFormatted(const i18n::Translations &texts) const;
    QString uiFpsFormatted(const i18n::Translations &texts) const;
};

// libmpv's video codec name as the panel shows it: "HEVC", "H.264", "AV1",
// "VP9", else the text as given; none for an empty text.
APP_EXPORT std::optional<QString> normalizePerformanceVideoCodec(const QString &codec);

// One row of the panel and one titled section of rows.
struct PerformanceMetric
{
    QString label;
    QString value;
    bool operator==(const PerformanceMetric &) const = default;
};
struct PerformanceSection
{
    int icon = 0;
    QString title;
    QList<PerformanceMetric> rows;
};

// The panel's sections in order (Video, Audio, Color, Performance, HDR,
// Buffer, App), each with the rows the snapshot has.
APP_EXPORT QList<PerformanceSection> performanceSections(const i18n::Translations &texts,
                                                         const PerformanceStats &stats);

// The property reads of one poll, in the order they are asked: 21 at once,
// then, with a video track, 12 more at once.
APP_EXPORT const QStringList &performanceFirstBatch();
APP_EXPORT const QStringList &performanceVideoBatch();

// What a statistics service reads besides the player.
struct PerformanceStatsOptions
{
    // The texts of the channel-layout names; empty: a bitstream's channels are absent.
    std::function<const i18n::Translations *()> texts;
    // Whose swapped frames make the UI frame rate; none: no UI frame rate.
    QQuickWindow *window = nullptr;
    // The process's resident bytes (throws when unreadable); empty: /proc/self/statm.
    std::function<qint64()> residentMemory;
};

// Polls the player every 500 ms and publishes one snapshot per poll. Polls
// never overlap: a tick during a poll is dropped, so a slow player lowers the
// rate instead of queueing reads. The UI frame rate counts the window's
// swapped frames over windows of at least a second, only while polling runs.
// UI thread only.
class APP_EXPORT PerformanceStatsService
{
public:
    static constexpr qint64 pollIntervalMs = 500;

    using Options = PerformanceStatsOptions;

    explicit PerformanceStatsService(Player &player, Options options = {});
    ~PerformanceStatsService();
    PerformanceStatsService(const PerformanceStatsService &) = delete;
    PerformanceStatsService &operator=(const PerformanceStatsService &) = delete;

    BaseNotifier<PerformanceStats> &statsStream() { return m_stream; }
    void startPolling();
    void stopPolling();
    void dispose();

    bool isPolling() const { return m_timer.isActive(); }
    bool pollInFlight() const { return m_pollInFlight; }
    std::optional<double> uiFps() const { return m_uiFps; }
    // One swapped frame of the window (the frame-timing report).
    void countFrame();

private:
    QCoro::Task<void> poll();
    QCoro::Task<PerformanceStats> readStats();
    void startFrameCounting();
    void stopFrameCounting();

    Player &m_player;
    std::function<const i18n::Translations *()> m_texts;
    QPointer<QQuickWindow> m_window;
    std::function<qint64()> m_residentMemory;
    BaseNotifier<PerformanceStats> m_stream;
    ClockTimer m_timer;
    NotifierSubscription m_backendSwitch;
    QMetaObject::Connection m_frameConnection;
    int m_frames = 0;
    qint64 m_frameWindowStart = 0;
    bool m_counting = false;
    std::optional<double> m_uiFps;
    QString m_runtimePlayerType = QStringLiteral("unknown");
    bool m_pollInFlight = false;
    bool m_disposed = false;
    LifeGuard m_life;
};

} // namespace zorvan
