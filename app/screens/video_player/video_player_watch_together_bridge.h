#pragma once

// The player's bridge to a watch-together session: who may control and
// navigate, the start-up hold, the attach after an open, the media switches
// the session asks for and the notices the player sends it.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerWatchTogetherBridge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")
    // The session provider (its waiting-for-host sign); none outside a profile session.
    Q_PROPERTY(QObject *provider READ watchTogetherProviderObject CONSTANT)

public:
    explicit VideoPlayerWatchTogetherBridge(VideoPlayerScreenState &screen);
    ~VideoPlayerWatchTogetherBridge() override;

    // A watch-together session is open (host or guest); the watch together area answers it.
    bool watchTogetherSessionActive() const;
    bool canControlPlayback() const;
    bool canNavigateMediaItems() const;
    bool watchTogetherOwnsPlaybackStart() const;
    bool watchTogetherGuestInSession() const;
    QCoro::Task<void> leaveWatchTogetherSession();
    void notifyWatchTogetherMediaChange(const MediaItem &item);
    void notifyWatchTogetherSeek(PlayerDuration position);
    void notifyWatchTogetherHostExited();
    void detachFromWatchTogetherSession();
    void setWatchTogetherBackgrounded(bool backgrounded);
    // After the open: the start-up hold (when `needsHold`) and the attach.
    void attachToWatchTogetherAfterOpen(bool needsHold);
    std::shared_ptr<Promise<void>> watchTogetherStartupHold() const;
    void completeWatchTogetherStartupHold();
    WatchTogetherProvider *activeWatchTogetherSession() const;
    void attachToWatchTogetherSession(const std::shared_ptr<Promise<void>> &startupHold);
    QCoro::Task<bool> handlePlayerMediaSwitch(QString ratingKey, QString serverId, QString title);
    void showSwitchFailureToastOnce(const QString &key, const QString &message);
    QObject *watchTogetherProviderObject() const;

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    WatchTogetherProvider *m_watchTogetherProvider = nullptr;
    std::optional<QString> m_lastMediaSwitchFailureKey;
    std::shared_ptr<Promise<void>> m_watchTogetherStartupHold;
};

} // namespace zorvan
