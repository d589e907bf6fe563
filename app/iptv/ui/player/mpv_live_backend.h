#pragma once

#include "app/iptv/core/playback/live_backend.h"
#include "app/iptv/ui/player/iptv_system.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"

#include <QList>

#include <array>
#include <optional>
#include <utility>

namespace zorvan {

class Player;

// The live backend over a video player of the runner's video channel. It
// derives the stream's events from the player's notifications and its phase,
// sets the live stream options once (`prepare`), and reads the stream's
// format and cache position on request. The player is given, not owned: the
// playback disposes the backend first and the player after it. Stream
// addresses carry the provider's account: each one is registered for log
// redaction before it reaches the player, and none is logged here. UI thread.
class MpvLiveBackend : public LiveBackend
{
    Q_OBJECT

public:
    using Option = std::pair<QString, QString>;

    explicit MpvLiveBackend(Player &player, IptvSystem system = IptvSystem(), QObject *parent = nullptr);
    ~MpvLiveBackend() override;

    // The options of a live stream for this demuxer budget, in the order they
    // are set: the byte-bounded cache with a 1 MiB back buffer, and captions
    // carried in the video stream drawn on a translucent box.
    static QList<Option> options(qint64 budgetBytes);

    // Sets the log level and the options once; every call shares the first
    // one's result. Nothing of it fails: a refused setting is skipped.
    QCoro::Task<void> prepare();
    // Stops following the player: no event is emitted after it.
    QCoro::Task<void> dispose();

    QCoro::Task<void> load(QString url) override;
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

    Player &m_player;
    const IptvSystem m_system;
    std::array<NotifierSubscription, 5> m_subscriptions;
    Phase m_phase = Phase::idle;
    std::optional<SharedFuture<void>> m_setUp;
    bool m_captionsVisible = false;
    bool m_captionsSeen = false;
    // Liveness, and one request per load: a reading that straddles a new
    // load is dropped.
    LifeGuard m_loads;
};

} // namespace zorvan
