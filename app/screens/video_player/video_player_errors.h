#pragma once

// Playback failures: the player's errors and log, the watchdog for a
// stream that keeps answering 503, and the action and dialog a failure
// leads to.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <set>

namespace zorvan {

class VideoPlayerErrors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerErrors(VideoPlayerScreenState &screen);
    ~VideoPlayerErrors() override;

    // The error and log handlers the wiring feeds, the safe error text.
    void onPlayerError(const PlayerError &error);
    void onPlayerLog(const PlayerLog &log);
    QString safePlaybackErrorMessage(const std::exception_ptr &error) const;
    void onOpenHttp503Persistent();
    // The 503 watchdog: disarmed at the first frame, a tear-down and every start.
    void disarmHttp503Watchdog();
    void armHttp503Watchdog();
    void carryOutFailureAction(PlaybackFailureAction action, const PlayerError &error);
    QCoro::Task<void> showFailureDialog(PlaybackFailureAction action);
    // The live state's retry level and the start of one more retry (the level
    // raised, a retry in flight); the new level.
    int liveRetryLevel() const;
    int beginLiveRetry();
    // The player's last error line of the current stream, if any.
    const std::optional<QString> &lastPlayerErrorMessage() const { return m_lastPlayerErrorMessage; }
    // A new stream starts: the statuses and the error line of the last one are dropped.
    void forgetStreamErrors();

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    std::shared_ptr<OpenHttp503Watchdog> m_http503Watchdog;
    // The HTTP failures and the last error line the player logged for the current stream.
    std::set<int> m_httpErrorStatuses;
    std::optional<QString> m_lastPlayerErrorMessage;
};

} // namespace zorvan
