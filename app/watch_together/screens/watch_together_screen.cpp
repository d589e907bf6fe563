/*
 * Decides whether the watch-together page shows the lobby or the room, and keeps that view in step
 * with the session. The environment's changed signal drives it: update asks for the session, swaps
 * or refreshes the view and emits viewChanged, but only between mount and unmount. The room view
 * keeps its own copy of the session and the participants, taken in refresh, and most of its
 * getters read that copy. Its leave and join actions run as detached coroutines, which check a
 * life token before they touch the object again after a wait.
 */
#include "app/watch_together/screens/watch_together_screen.h"

#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/watch_together_log.h"

namespace zorvan {

// ---- ParticipantsModel ----

int ParticipantsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows, so a valid parent answers 0.
    return parent.isValid() ? 0 : int(m_participants.size());
}

QVariant ParticipantsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_participants.size())
        return {};
    const Participant &participant = m_participants.at(index.row());
    switch (role) {
    case displayNameRole:
        return participant.displayName;
    case isHostRole:
        return participant.isHost;
    case isBufferingRole:
        return participant.isBuffering;
    case peerIdRole:
        return participant.peerId;
    default:
        return {};
    }
}

QHash<int, QByteArray> ParticipantsModel::roleNames() const
{
    return {{displayNameRole, "displayName"},
            {isHostRole, "isHost"},
            {isBufferingRole, "isBuffering"},
            {peerIdRole, "peerId"}};
}

void ParticipantsModel::setParticipants(QList<Participant> participants)
{
    // An equal list ends here without a reset, so a provider change that leaves the participants
    // alone does not make the view rebuild its rows.
    if (participants == m_participants)
        return;
    // Compared before the move below takes the argument's contents. Going from 2 people to 3 emits
    // countChanged; replacing 3 by a different 3 only resets the rows.
    const bool countChanges = participants.size() != m_participants.size();
    beginResetModel();
    m_participants = std::move(participants);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

// ---- ActiveSessionContentState ----

ActiveSessionContentState::ActiveSessionContentState(WatchTogetherScreenEnvironment &env, QObject *parent)
    : QObject(parent), m_env(env)
{
    refresh();
}

ActiveSessionContentState::~ActiveSessionContentState()
{
    // Coroutines still waiting hold tokens of this life; once it has ended they see alive() as
    // false and stop using the object.
    m_life.end();
}

bool ActiveSessionContentState::showsJoinCurrentPlayback() const
{
    return m_session && !m_session->isHost() && m_session->mediaTitle.has_value() && m_env.hasCurrentPlayback();
}

void ActiveSessionContentState::refresh()
{
    m_session = m_env.session();
    // The participants are replaced before sessionChanged goes out, because participantCount is
    // announced by that signal and must already read the new list.
    m_participants.setParticipants(m_session ? m_env.participants() : QList<Participant>());
    Q_EMIT sessionChanged();
}

void ActiveSessionContentState::copySessionCode()
{
    if (!m_session)
        return;
    m_env.copyToClipboard(m_session->sessionId);
    m_env.showSnackBar(m_env.texts().watchTogether()->sessionCodeCopied());
}

void ActiveSessionContentState::leaveSession()
{
    runDetached(runLeaveSession(), QStringLiteral("WatchTogether: Session leave failed"), LogLevel::error);
}

void ActiveSessionContentState::joinCurrentPlayback()
{
    runDetached(runJoinCurrentPlayback(), QStringLiteral("WatchTogether: Failed to open current playback"),
                LogLevel::error);
}

QCoro::Task<void> ActiveSessionContentState::runLeaveSession()
{
    // The token is taken before the first wait, since the page can be closed while the
    // confirmation is open. It is checked before m_env is read again.
    const LifeGuard::Token life = m_life.token();
    const bool confirmed = co_await m_env.confirmLeave(isHost());
    if (!life.alive() || !confirmed)
        co_return;
    try {
        // Success needs no further step here: the switch to the lobby comes from update, when the
        // environment reports the change.
        co_await m_env.leaveSession();
    } catch (...) {
        appLogger(lcWatchTogether())
                .error(QStringLiteral("WatchTogether: Session leave failed"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> ActiveSessionContentState::runJoinCurrentPlayback()
{
    const LifeGuard::Token life = m_life.token();
    // Both the rating key and the server id are needed to find the item. A second request while
    // one is still running returns here, so the player is not opened twice.
    if (!m_session || !m_session->mediaRatingKey || !m_session->mediaServerId || m_isJoining)
        co_return;
    // Copied out because refresh can replace m_session while the player is opening.
    const QString ratingKey = *m_session->mediaRatingKey;
    const QString serverId = *m_session->mediaServerId;
    m_isJoining = true;
    Q_EMIT joiningChanged();
    // Bound to the environment directly, so the callback and the code after the wait do not go
    // through `this`, which may be gone by then.
    WatchTogetherScreenEnvironment &env = m_env;
    std::exception_ptr failure;
    try {
        // Marked just before the player opens, so the provider does not
        // dispatch the same switch again.
        std::function<void()> onBeforeNavigate = [life, &env, ratingKey, serverId] {
            if (life.alive())
                env.markCurrentPlaybackHandled(ratingKey, serverId);
        };
        co_await env.navigateToCurrentPlayback(ratingKey, serverId, std::move(onBeforeNavigate));
    } catch (...) {
        failure = std::current_exception();
    }
    // Read once after the wait: a failure is logged either way, but the snack bar and the members
    // are touched only if the view still lives.
    const bool shown = life.alive();
    if (failure) {
        appLogger(lcWatchTogether())
                .error(QStringLiteral("WatchTogether: Failed to open current playback"), errorText(failure));
        if (shown)
            env.showErrorSnackBar(env.texts().watchTogether()->failedToOpenCurrentPlayback());
    }
    if (!shown)
        co_return;
    // Reached after success and failure alike, so the user can join again later.
    m_isJoining = false;
    Q_EMIT joiningChanged();
}

// ---- WatchTogetherScreenState ----

WatchTogetherScreenState::WatchTogetherScreenState(WatchTogetherScreenEnvironment &env, QObject *parent)
    : QObject(parent), m_env(env)
{
    // Connected from the start, but update ignores the signal until mount.
    connect(&m_env, &WatchTogetherScreenEnvironment::changed, this, &WatchTogetherScreenState::update);
}

WatchTogetherScreenState::~WatchTogetherScreenState()
{
    // Deleted here and not left to the QObject destructor, which could destroy the environment,
    // also a child of this state, before the views that refer to it.
    delete m_lobby.data();
    delete m_activeSession.data();
}

bool WatchTogetherScreenState::canLeavePage() const
{
    const std::optional<WatchSession> session = m_env.session();
    return !session || session->isHost();
}

void WatchTogetherScreenState::mount()
{
    // Set before the call, because update returns at once while the flag is false.
    m_mounted = true;
    update();
}

void WatchTogetherScreenState::unmount()
{
    m_mounted = false;
    // Out of the view first, then gone once the view has let go of it. An
    // ended room stays (a child of this state, inert) for as long as the
    // page: the content the view made over it may outlive the view's switch,
    // and must never read a deleted room.
    NotInSessionViewState *lobby = m_lobby.data();
    m_lobby.clear();
    m_activeSession.clear();
    Q_EMIT viewChanged();
    if (lobby)
        lobby->deleteLater();
}

void WatchTogetherScreenState::attachRoute(Route &route)
{
    QPointer<WatchTogetherScreenState> self(this);
    // The guard asks at the time of each pop, so it follows a session that starts or ends while
    // the page is open. If the state is gone it allows the pop, so a leftover guard cannot hold
    // the route.
    route.addPopGuard([self] { return !self || self->canLeavePage(); });
}

void WatchTogetherScreenState::update()
{
    if (!m_mounted)
        return;
    const bool inSession = m_env.session().has_value();
    if (inSession) {
        if (m_lobby) {
            // Set aside before it goes, so nothing reads it meanwhile.
            NotInSessionViewState *lobby = m_lobby.data();
            m_lobby.clear();
            lobby->deleteLater();
        }
        if (!m_activeSession) {
            // The constructor already reads the room, so a new view needs no refresh.
            m_activeSession = new ActiveSessionContentState(m_env, this);
            Q_EMIT viewChanged();
            return;
        }
        m_activeSession->refresh();
        // Emitted even though the view stays the same, because canLeavePage is announced by this
        // signal and depends on whether the user is the host.
        Q_EMIT viewChanged();
        return;
    }
    // The ended room stays a child of this state (see unmount).
    m_activeSession.clear();
    if (!m_lobby) {
        m_lobby = new NotInSessionViewState(m_env, this);
        // Started after m_lobby is set, so an update arriving during the start finds this lobby
        // and makes no second one. Later changes outside a room keep it as it is.
        m_lobby->start();
    }
    Q_EMIT viewChanged();
}

} // namespace zorvan
