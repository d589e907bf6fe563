#pragma once

#include "app/iptv/core/playback/live_backend.h"
#include "app/iptv/ui/player/iptv_system.h"
#include "app/mpv/player_types.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"

#include <QList>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace zorvan {

class Player;

// The live backend over a video player of the runner's video channel. It
// derives the stream's events from the player's notifications and its phase
// (a stream whose server answered 401 or 403, as libmpv's warnings tell, fails
// as refused), sets the live stream options once (`prepare`), opens each
// stream with its own request headers, and reads the stream's format and
// cache position on request. The player is given, not owned: the
// playback disposes the backend first and the player after it. Stream
// addresses carry the provider's account: each one is registered for log
// redaction before it reaches the player, and none is logged here. UI thread.
class MpvLiveBackend : public LiveBackend
{
    Q_OBJECT

public:
    using Option = std::pair<QString, QString>;
    // The status a server answers a stream's address with (a one-byte
    // request with the stream's headers); none when no answer came.
    using StatusCheck = std::function<QCoro::Task<std::optional<int>>(QString url, HttpHeaders headers)>;

    // `checkStatus`: asked when a stream fails with no refusal in libmpv's
    // log (a bare 401 has no log line): a 401 or 403 answer fails it as
    // refused; none: the log alone tells.
    explicit MpvLiveBackend(Player &player, IptvSystem system = IptvSystem(), StatusCheck checkStatus = {},
                            QObject *parent = nullptr);
    ~MpvLiveBackend() override;

    // The options of a live stream for this demuxer budget, in the order they
    // are set: the byte-bounded cache with a 1 MiB back buffer, and captions
    // carried in the video stream drawn on a translucent box.
    static QList<Option> options(qint64 budgetBytes);
    // The request headers of a stream, in this order: "User-Agent",
    // "Referer", "Origin", each when the playlist gives it. The player gives
    // them with that stream's load, for that stream alone.
    static HttpHeaders requestHeaders(const StreamHeaders &headers);
    // Whether a stream's address names an HLS playlist (its path ends in
    // ".m3u8").
    static bool isHlsAddress(const QString &url);
    // The options a stream is opened with, for that stream alone: the options
    // of libavformat's own requests (an HLS stream's segments and playlist
    // reloads) with its "User-Agent" or else the player's `playerAgent`, its
    // "Referer", its "Origin" and the player's time limit (µs), each left out
    // when there is none; and for an HLS stream the player's exceptions for
    // libavformat's formats turned off, so that libavformat reads the
    // playlist the player fetched instead of asking for it again.
    static QList<Option> fileOptions(const ChannelStream &stream, const std::optional<QString> &playerAgent,
                                     const std::optional<QString> &timeoutMicros);

    // Sets the log level and the options once; every call shares the first
    // one's result. Nothing of it fails: a refused setting is skipped.
    QCoro::Task<void> prepare();
    // Stops following the player: no event is emitted after it.
    QCoro::Task<void> dispose();

    QCoro::Task<void> load(ChannelStream stream) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> setPaused(bool paused) override;
    QCoro::Task<void> seekTo(double seconds) override;
    QCoro::Task<void> seekBy(double seconds) override;
    QCoro::Task<void> showCaptions(bool visible) override;
    QCoro::Task<std::optional<StreamFormat>> streamFormat() override;
    QCoro::Task<std::optional<PlayerReading>> playerReading() override;

private:
    enum class Phase { idle, awaitingStart, started, ended };

    QCoro::Task<void> setUp();
    // A property's text, none when the read fails.
    QCoro::Task<std::optional<QString>> readProperty(QString name);
    QCoro::Task<void> setQuietly(QString name, QString value);
    void onStreamFailed();
    QCoro::Task<void> sayFailure(ChannelStream stream, quint64 load);
    void emitFailure();

    Player &m_player;
    const IptvSystem m_system;
    std::array<NotifierSubscription, 6> m_subscriptions;
    Phase m_phase = Phase::idle;
    // The stream's server answered 401 or 403 since the last load.
    bool m_refused = false;
    StatusCheck m_checkStatus;
    // The stream loaded last, and which load it is: a check of an earlier
    // load's failure says nothing.
    std::optional<ChannelStream> m_stream;
    quint64 m_load = 0;
    LifeGuard m_life;
    std::optional<SharedFuture<void>> m_setUp;
    bool m_captionsVisible = false;
    bool m_captionsSeen = false;
    // The player's own "user-agent" and "network-timeout" (in µs), read at
    // the set-up.
    std::optional<QString> m_playerAgent;
    std::optional<QString> m_timeoutMicros;
    // Liveness, and one request per load: a reading that straddles a new
    // load is dropped.
    LifeGuard m_loads;
};

} // namespace zorvan
