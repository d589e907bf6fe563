#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zorvan {

class Player;
template <typename T>
class SharedFuture;

// Who may steer the playback of a room.
enum class WatchTogetherControlMode { hostOnly, anyone };

// The room the user is in.
struct WatchSession
{
    bool isHost = false;
    WatchTogetherControlMode controlMode = WatchTogetherControlMode::hostOnly;
    std::optional<QString> mediaRatingKey;
    std::optional<QString> mediaServerId;
    std::optional<QString> mediaTitle;
};

// What the player screen uses of watch together: the room, the player's
// attachment to the room's sync and the guest's media-switch slot. This build
// has no sync controller: outside a room everything answers "no session" and
// an attach is logged and dropped. Tests replace the virtual parts. UI thread only.
class WatchTogetherProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool waitingForHostReconnect READ waitingForHostReconnect NOTIFY waitingForHostReconnectChanged)

public:
    using SeekCallback = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    using MediaSwitchHandler = std::function<QCoro::Task<bool>(QString ratingKey, QString serverId, QString title)>;

    using QObject::QObject;

    virtual std::optional<WatchSession> session() const { return std::nullopt; }
    bool isInSession() const { return session().has_value(); }
    bool isHost() const;
    // True without a room, when anyone may control, or for the host.
    bool canControl() const;
    virtual bool hasAttachedPlayer() const { return false; }
    // True from the host's disconnection until it reconnects or the grace period ends.
    bool waitingForHostReconnect() const { return m_waitingForHostReconnect; }
    void setWaitingForHostReconnect(bool waiting);

    struct AttachRequest
    {
        Player *player = nullptr;
        bool videoReady = false;
        QString title;
        QString ratingKey;
        SeekCallback seek;
        QString serverId;
        const SharedFuture<void> *startupHold = nullptr;
    };
    virtual void attachPlayer(const AttachRequest &request);
    virtual void detachPlayer(bool exiting = false) { Q_UNUSED(exiting); }
    virtual void setCurrentMedia(const QString &title, const QString &ratingKey, const QString &serverId);
    virtual void onLocalSeek(std::chrono::milliseconds position) { Q_UNUSED(position); }
    virtual void setBackgrounded(bool backgrounded) { Q_UNUSED(backgrounded); }
    // Leaves the room; nothing without one.
    virtual QCoro::Task<void> leaveSession();
    // As host, tells the guests that the host left the player.
    virtual void notifyHostExitedPlayer() {}

    // The guest's media-switch handler, called when the host's playback changes.
    MediaSwitchHandler mediaSwitchHandler;

Q_SIGNALS:
    void waitingForHostReconnectChanged();

private:
    bool m_waitingForHostReconnect = false;
};

} // namespace zorvan
