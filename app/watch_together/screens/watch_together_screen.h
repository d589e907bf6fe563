#pragma once

#include "app/utils/async/life_guard.h"
#include "app/watch_together/models/participant.h"
#include "app/watch_together/models/watch_session.h"
#include "app/watch_together/screens/watch_together_lobby.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQuickItem;

namespace zorvan {

class Route;

// What the watch-together page asks of its surroundings: the lobby's needs,
// and of the room the user is in, its state, the leave, the way into the
// host's playback, the clipboard and the snack bars. `changed` follows every
// change of the session provider. ContextWatchTogetherScreenEnvironment is
// the running application's; tests script one.
class WatchTogetherScreenEnvironment : public QObject, public WatchTogetherLobbyEnvironment
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The page the dialogs and snack bars go on (given when it is made).
    virtual void setView(QQuickItem *view) { Q_UNUSED(view); }

    virtual std::optional<WatchSession> session() const = 0;
    // Everybody in the room, this user included, in the provider's order.
    virtual QList<Participant> participants() const = 0;
    // The room names the host's item (rating key, server id and title).
    virtual bool hasCurrentPlayback() const = 0;
    virtual QCoro::Task<void> leaveSession() = 0;
    // The end (host) or leave (guest) confirmation; true when confirmed.
    virtual QCoro::Task<bool> confirmLeave(bool isHost) = 0;
    // Opens the player on the host's item while the room still names it,
    // calling `onBeforeNavigate` first; fails when the server or the item is
    // not there.
    virtual QCoro::Task<bool> navigateToCurrentPlayback(QString ratingKey, QString serverId,
                                                        std::function<void()> onBeforeNavigate) = 0;
    virtual void markCurrentPlaybackHandled(const QString &ratingKey, const QString &serverId) = 0;
    virtual void copyToClipboard(const QString &text) = 0;
    virtual void showSnackBar(const QString &message) = 0;

Q_SIGNALS:
    void changed();
};

// The room's participants as the in-session view lists them.
class ParticipantsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the room's participants")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { displayNameRole = Qt::UserRole + 1, isHostRole, isBufferingRole, peerIdRole };

    explicit ParticipantsModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Participant> &participants() const { return m_participants; }
    // Replaces the list when it differs.
    void setParticipants(QList<Participant> participants);

Q_SIGNALS:
    void countChanged();

private:
    QList<Participant> m_participants;
};

// The in-session view: host or guest, the room code (copied on request), who
// controls playback, who is in the room and who is buffering, a guest's way
// back into the host's playback, and the end or leave behind a confirmation.
// It reads the room again on every change of the provider.
class ActiveSessionContentState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the watch-together screen")
    Q_PROPERTY(bool isHost READ isHost NOTIFY sessionChanged)
    Q_PROPERTY(QString sessionCode READ sessionCode NOTIFY sessionChanged)
    Q_PROPERTY(bool anyoneCanControl READ anyoneCanControl NOTIFY sessionChanged)
    Q_PROPERTY(zorvan::ParticipantsModel *participants READ participantsModel CONSTANT)
    Q_PROPERTY(int participantCount READ participantCount NOTIFY sessionChanged)
    Q_PROPERTY(bool showsJoinCurrentPlayback READ showsJoinCurrentPlayback NOTIFY sessionChanged)
    Q_PROPERTY(QString mediaTitle READ mediaTitle NOTIFY sessionChanged)
    Q_PROPERTY(bool isJoiningCurrentPlayback READ isJoiningCurrentPlayback NOTIFY joiningChanged)

public:
    explicit ActiveSessionContentState(WatchTogetherScreenEnvironment &env, QObject *parent = nullptr);
    ~ActiveSessionContentState() override;

    bool isHost() const { return m_session && m_session->isHost(); }
    QString sessionCode() const { return m_session ? m_session->sessionId : QString(); }
    bool anyoneCanControl() const { return m_session && m_session->controlMode == ControlMode::anyone; }
    ParticipantsModel *participantsModel() { return &m_participants; }
    int participantCount() const { return int(m_participants.participants().size()); }
    // A guest, and the room names the host's item with its title.
    bool showsJoinCurrentPlayback() const;
    QString mediaTitle() const { return m_session ? m_session->mediaTitle.value_or(QString()) : QString(); }
    bool isJoiningCurrentPlayback() const { return m_isJoining; }

    // Reads the room and its participants from the environment.
    void refresh();

    // Puts exactly the code on the clipboard and says so.
    Q_INVOKABLE void copySessionCode();
    // End (host) or leave (guest), once confirmed.
    Q_INVOKABLE void leaveSession();
    // Opens the player on the host's current item.
    Q_INVOKABLE void joinCurrentPlayback();

    QCoro::Task<void> runLeaveSession();
    QCoro::Task<void> runJoinCurrentPlayback();

Q_SIGNALS:
    void sessionChanged();
    void joiningChanged();

private:
    WatchTogetherScreenEnvironment &m_env;
    std::optional<WatchSession> m_session;
    ParticipantsModel m_participants;
    bool m_isJoining = false;
    LifeGuard m_life;
};

// The watch-together page: the lobby while the user is in no room, the
// in-session view while in one, switched on the provider's changes alone.
// Leaving the page (its back button, Back) is allowed only out of a room or
// for the host; it never leaves the room.
class WatchTogetherScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by pushWatchTogetherScreen")
    Q_PROPERTY(bool inSession READ isInSession NOTIFY viewChanged)
    Q_PROPERTY(bool canLeavePage READ canLeavePage NOTIFY viewChanged)
    Q_PROPERTY(zorvan::NotInSessionViewState *lobby READ lobby NOTIFY viewChanged)
    Q_PROPERTY(zorvan::ActiveSessionContentState *activeSession READ activeSession NOTIFY viewChanged)

public:
    explicit WatchTogetherScreenState(WatchTogetherScreenEnvironment &env, QObject *parent = nullptr);
    ~WatchTogetherScreenState() override;

    bool isInSession() const { return m_activeSession != nullptr; }
    bool canLeavePage() const;
    NotInSessionViewState *lobby() const { return m_lobby; }
    ActiveSessionContentState *activeSession() const { return m_activeSession; }

    void mount();
    void unmount();
    // Back pops the page only while canLeavePage.
    void attachRoute(Route &route);

Q_SIGNALS:
    void viewChanged();

private:
    void update();

    WatchTogetherScreenEnvironment &m_env;
    QPointer<NotInSessionViewState> m_lobby;
    QPointer<ActiveSessionContentState> m_activeSession;
    bool m_mounted = false;
};

} // namespace zorvan
