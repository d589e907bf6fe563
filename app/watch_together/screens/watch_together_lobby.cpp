/*
 * Drives the lobby: reads profile, settings and relay once in start(), then runs each user action
 * as a coroutine over the environment. Creating, joining and entering differ only in their
 * preparation and meet in runSessionAction(), which sets the busy state, does the provider call,
 * records the room and reports failures. The room list is not edited in place; after a change it
 * is read again from the store and handed to the model. Since the lobby can be destroyed during
 * any wait, coroutines take a life token first and check it before touching members again.
 */
#include "app/watch_together/screens/watch_together_lobby.h"

#include "app/i18n/translations.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/watch_together/services/recent_rooms_service.h"
#include "app/watch_together/watch_together_log.h"

namespace zorvan {

namespace {

// Records a room the user just created, joined or entered. Runs to its end
// even when the lobby went meanwhile: it holds what it writes with.
QCoro::Task<void> recordRecentRoom(std::shared_ptr<SettingsService> settings, std::optional<QString> profileId,
                                   QString code, std::optional<ControlMode> controlMode,
                                   WatchTogetherRelayEndpoint endpoint)
{
    // Without a profile there is nobody to file the room under; the session action still counts as
    // a success.
    if (!profileId || profileId->isEmpty())
        co_return;
    co_await RecentRoomsService::addOrUpdateRoom(settings.get(), std::move(code), controlMode, std::move(endpoint),
                                                 *profileId);
}

// A session action's work, then the record of the room it gave, even when
// the lobby went meanwhile.
QCoro::Task<void> workThenRecordRoom(QCoro::Task<QString> work, std::shared_ptr<SettingsService> settings,
                                     std::optional<QString> profileId, std::optional<ControlMode> controlMode,
                                     WatchTogetherRelayEndpoint endpoint)
{
    // If the work throws, the exception leaves from here and no room is recorded.
    QString code = co_await std::move(work);
    co_await recordRecentRoom(std::move(settings), std::move(profileId), std::move(code), controlMode,
                              std::move(endpoint));
}

} // namespace

// ---- RecentRoomsModel ----

int RecentRoomsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows exist only under the invalid root index, and a valid parent has no
    // children.
    return parent.isValid() ? 0 : int(m_rooms.size());
}

QVariant RecentRoomsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rooms.size())
        return {};
    const RecentRoom &room = m_rooms.at(index.row());
    switch (role) {
    case codeRole:
        return room.code;
    case titleRole:
        // A room with code "K7" named "Friday" gives title "Friday" and subtitle "K7"; unnamed, it
        // gives title "K7" and an empty subtitle.
        return room.name.value_or(room.code);
    case subtitleRole:
        return room.name ? room.code : QString();
    case hasNameRole:
        return room.name.has_value();
    case enteringRole:
        // With no room being entered the optional is empty and equals no code, so this is false
        // for each row.
        return m_enteringCode == room.code;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentRoomsModel::roleNames() const
{
    return {{codeRole, "code"},
            {titleRole, "title"},
            {subtitleRole, "subtitle"},
            {hasNameRole, "hasName"},
            {enteringRole, "entering"}};
}

void RecentRoomsModel::setRooms(QList<RecentRoom> rooms)
{
    // Compared before the move replaces the old list. The signal goes out after the reset, so a
    // listener reads the new count; swapping two rooms for two others resets the rows without it.
    const bool countChanges = rooms.size() != m_rooms.size();
    beginResetModel();
    m_rooms = std::move(rooms);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void RecentRoomsModel::setEnteringCode(const std::optional<QString> &code)
{
    if (code == m_enteringCode)
        return;
    m_enteringCode = code;
    // Both the tile that loses the mark and the one that gains it must refresh, so the range spans
    // the whole list, rows 0 to 2 for three rooms. An empty list has no last row to name.
    if (!m_rooms.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rooms.size()) - 1), {enteringRole});
}

// ---- NotInSessionViewState ----

NotInSessionViewState::NotInSessionViewState(WatchTogetherLobbyEnvironment &env, QObject *parent)
    : QObject(parent), m_env(env)
{}

NotInSessionViewState::~NotInSessionViewState()
{
    // From here on the tokens held by suspended coroutines report the lobby as gone, so they stop
    // before using its members.
    m_life.end();
}

NotInSessionViewState::RelayHealth NotInSessionViewState::relayHealth() const
{
    if (!m_relayHealthy)
        return RelayHealth::pending;
    return *m_relayHealthy ? RelayHealth::reachable : RelayHealth::unreachable;
}

void NotInSessionViewState::start()
{
    // Later calls do nothing, which keeps the profile, settings and relay fixed for this object's
    // lifetime.
    if (m_started)
        return;
    m_started = true;
    m_activeProfileId = m_env.activeProfileId();
    m_settings = m_env.settings();
    const std::optional<QString> setting =
            m_settings ? SettingsCatalogue::customRelayUrl.readFrom(*m_settings) : std::optional<QString>();
    try {
        // Three outcomes: an endpoint, none (the "not configured" text), or an exception for a
        // stored address that cannot be used. In the last two m_relayEndpoint stays empty, which
        // makes canStartSessions() false.
        m_relayEndpoint = WatchTogetherRelayEndpoint::resolve(setting);
        if (!m_relayEndpoint)
            m_relayProblem = watchTogetherNotConfiguredText();
    } catch (...) {
        // The settings keep only addresses that parse; a stored one that
        // does not leaves the lobby without a relay, saying why.
        m_relayEndpoint.reset();
        m_relayProblem = displaySafeErrorText(std::current_exception());
        appLogger(lcWatchTogether())
                .warning(QStringLiteral("WatchTogether: The stored relay address cannot be used"),
                         errorText(std::current_exception()));
    }
    Q_EMIT relayChanged();
    // canStartSessions depends on the relay but notifies through busyChanged, so its bindings
    // would keep the old value without this.
    Q_EMIT busyChanged();
    // Has to follow the relay's resolution, since rooms are looked up per endpoint and profile.
    loadRecentRooms();
    if (m_relayEndpoint)
        runDetached(checkHealth(), QStringLiteral("Watch Together health check failed"));
}

QCoro::Task<void> NotInSessionViewState::checkHealth()
{
    // Taken before the wait, while the lobby certainly exists; afterwards it is the only thing
    // that may be asked before members are used.
    const LifeGuard::Token life = m_life.token();
    const bool healthy = co_await m_env.checkHealth(m_relayEndpoint->healthUri());
    if (!life.alive())
        co_return;
    m_relayHealthy = healthy;
    Q_EMIT relayHealthChanged();
}

void NotInSessionViewState::loadRecentRooms()
{
    QList<RecentRoom> rooms;
    // Without a profile or relay, or when reading fails, the list ends up empty and the model
    // drops what it showed before.
    if (hasProfile() && m_relayEndpoint) {
        try {
            rooms = RecentRoomsService::getRecentRooms(m_settings.get(), *m_relayEndpoint, *m_activeProfileId);
        } catch (...) {
            appLogger(lcWatchTogether())
                    .warning(QStringLiteral("WatchTogether: Recent rooms could not be read"),
                             errorText(std::current_exception()));
        }
    }
    const bool hadRooms = hasRecentRooms();
    m_recentRooms.setRooms(std::move(rooms));
    // Silent only when the list was empty and still is. Going from 2 rooms to 0, 0 to 1 or 2 to 2
    // emits, the last because the contents may differ.
    if (hadRooms != hasRecentRooms() || hasRecentRooms())
        Q_EMIT recentRoomsChanged();
}

void NotInSessionViewState::setBusy(Flow flow, bool busy, const std::optional<QString> &code)
{
    switch (flow) {
    case Flow::create:
        m_isCreating = busy;
        break;
    case Flow::join:
        m_isJoining = busy;
        break;
    case Flow::enter:
        // The code matters only when entering begins; on ending it is cleared whatever was passed.
        // The model gets the same value so that the tile's mark and the busy state agree.
        m_enteringRoomCode = busy ? code : std::nullopt;
        m_recentRooms.setEnteringCode(m_enteringRoomCode);
        break;
    }
    Q_EMIT busyChanged();
}

std::optional<RecentRoom> NotInSessionViewState::roomAt(int index) const
{
    // The index comes from the view, so one outside the list gives no room and the calling action
    // does nothing. The room is returned as a copy, which stays valid when the model is reset
    // during a dialog.
    if (index < 0 || index >= m_recentRooms.rooms().size())
        return std::nullopt;
    return m_recentRooms.rooms().at(index);
}

void NotInSessionViewState::createSession()
{
    runDetached(runCreateSession(), QStringLiteral("Failed to create session"));
}

void NotInSessionViewState::joinSession()
{
    runDetached(runJoinSession(), QStringLiteral("Failed to join session"));
}

void NotInSessionViewState::enterRoom(int index)
{
    if (const std::optional<RecentRoom> room = roomAt(index))
        runDetached(runEnterRoom(*room), QStringLiteral("Failed to enter room"));
}

void NotInSessionViewState::showRoomActions(int index)
{
    if (const std::optional<RecentRoom> room = roomAt(index))
        runDetached(runRoomActions(*room), QStringLiteral("WatchTogether: Room actions failed"));
}

void NotInSessionViewState::renameRoom(int index)
{
    if (const std::optional<RecentRoom> room = roomAt(index))
        runDetached(runRenameRoom(*room), QStringLiteral("WatchTogether: Renaming a room failed"));
}

void NotInSessionViewState::removeRoom(int index)
{
    if (const std::optional<RecentRoom> room = roomAt(index))
        runDetached(runRemoveRoom(*room), QStringLiteral("WatchTogether: Removing a room failed"));
}

namespace {

// A provider call that ends without a code, ending with the code it was given.
QCoro::Task<QString> withRoomCode(QCoro::Task<void> task, QString code)
{
    // An exception from the call passes through, so a code comes back only after success. The code
    // is held by value in this coroutine for the length of the wait.
    co_await std::move(task);
    co_return code;
}

} // namespace

QCoro::Task<void> NotInSessionViewState::runCreateSession()
{
    const LifeGuard::Token life = m_life.token();
    if (!canStartSessions())
        co_return;
    const std::optional<ControlMode> controlMode = co_await m_env.showControlModeDialog();
    // The lobby is not busy while the dialog is open, so another flow may have started meanwhile;
    // hence the second check. The life test stands first because the last one reads members.
    if (!life.alive() || !controlMode || !canStartSessions())
        co_return;
    // Only this flow knows the mode the user chose and records it; joining and entering leave
    // recordedMode empty.
    SessionAction action{.flow = Flow::create,
                         .failurePrefix = m_env.texts().watchTogether()->failedToCreate(),
                         .logText = QStringLiteral("Failed to create session"),
                         .recordedMode = controlMode};
    // The mode is captured by value, and environment and endpoint come in as arguments, so the
    // work does not depend on the lobby object.
    action.work = [mode = *controlMode](WatchTogetherLobbyEnvironment &env,
                                        const WatchTogetherRelayEndpoint &endpoint) {
        return env.createSession(mode, env.activeProfileDisplayName(), endpoint);
    };
    co_await runSessionAction(std::move(action));
}

QCoro::Task<void> NotInSessionViewState::runJoinSession()
{
    const LifeGuard::Token life = m_life.token();
    if (!canStartSessions())
        co_return;
    const std::optional<QString> code = co_await m_env.showJoinSessionDialog();
    // Same rule as for creating: life first, then the answer, then whether a flow has started
    // during the dialog.
    if (!life.alive() || !code || !canStartSessions())
        co_return;
    SessionAction action{.flow = Flow::join,
                         .failurePrefix = m_env.texts().watchTogether()->failedToJoin(),
                         .logText = QStringLiteral("Failed to join session")};
    // joinSession() gives no code back, so the typed one is carried along as the result and
    // becomes the code that is recorded.
    action.work = [code = *code](WatchTogetherLobbyEnvironment &env, const WatchTogetherRelayEndpoint &endpoint) {
        return withRoomCode(env.joinSession(code, env.activeProfileDisplayName(), endpoint), code);
    };
    co_await runSessionAction(std::move(action));
}

QCoro::Task<void> NotInSessionViewState::runEnterRoom(RecentRoom room)
{
    const LifeGuard::Token life = m_life.token();
    // One check is enough here, as no dialog comes between it and the start of the action.
    if (!canStartSessions())
        co_return;
    SessionAction action{.flow = Flow::enter,
                         .enteringCode = room.code,
                         .failurePrefix = m_env.texts().watchTogether()->failedToJoin(),
                         .logText = QStringLiteral("Failed to enter room")};
    action.work = [room](WatchTogetherLobbyEnvironment &env, const WatchTogetherRelayEndpoint &endpoint) {
        return withRoomCode(env.enterRoom(room.code, room.controlMode.value_or(ControlMode::anyone),
                                          env.activeProfileDisplayName(), endpoint),
                            room.code);
    };
    co_await life.guard(runSessionAction(std::move(action)));
}

QCoro::Task<void> NotInSessionViewState::runSessionAction(SessionAction action)
{
    const LifeGuard::Token life = m_life.token();
    // Callers must have checked canStartSessions() just before: the relay is dereferenced below
    // without a test. Nothing suspends between that check and this flag, so two flows cannot both
    // get past it.
    setBusy(action.flow, true, action.enteringCode);
    WatchTogetherLobbyEnvironment &env = m_env;
    // Endpoint, profile and settings are copied into this coroutine, so the room can still be
    // recorded after the lobby and its members are gone.
    const WatchTogetherRelayEndpoint endpoint = *m_relayEndpoint;
    const std::optional<QString> profileId = m_activeProfileId;
    const std::shared_ptr<SettingsService> settings = m_settings;
    std::exception_ptr failure;
    try {
        co_await workThenRecordRoom(action.work(env, endpoint), settings, profileId, action.recordedMode, endpoint);
        // Read again only after the record is written, so the new or updated room is in the list
        // before the busy state ends.
        if (life.alive())
            loadRecentRooms();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The failure is logged even when the lobby has gone; the snack bar needs a lobby that is
        // still there.
        appLogger(lcWatchTogether()).error(action.logText, errorText(failure));
        if (life.alive())
            env.showErrorSnackBar(action.failurePrefix + QStringLiteral(": ") + displaySafeErrorText(failure));
    }
    // Reached after success and failure alike, so a failed flow does not leave the lobby busy.
    if (life.alive())
        setBusy(action.flow, false);
}

QCoro::Task<void> NotInSessionViewState::runRoomActions(RecentRoom room)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> action = co_await m_env.showRoomActions(room);
    if (!life.alive() || !action)
        co_return;
    // An answer other than these two does nothing. Either branch takes its own life token, and the
    // room is moved since it is not needed here again.
    if (*action == QStringLiteral("rename"))
        co_await runRenameRoom(std::move(room));
    else if (*action == QStringLiteral("remove"))
        co_await runRemoveRoom(std::move(room));
}

QCoro::Task<void> NotInSessionViewState::runRenameRoom(RecentRoom room)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> name = co_await m_env.showRenameRoomDialog(room);
    // Settings, relay and profile are used below without further tests, so a missing profile or
    // relay ends the flow here, as does a cancelled dialog.
    if (!life.alive() || !name || !hasProfile() || !m_relayEndpoint)
        co_return;
    // An empty text clears the name; any other is kept exactly as typed.
    const std::optional<QString> stored = name->isEmpty() ? std::nullopt : name;
    // Typing "" stores no name, and the tile's title falls back to the code; typing a single space
    // stores that space as the name.
    co_await RecentRoomsService::renameRoom(m_settings.get(), room.code, stored, *m_relayEndpoint, *m_activeProfileId);
    if (life.alive())
        loadRecentRooms();
}

QCoro::Task<void> NotInSessionViewState::runRemoveRoom(RecentRoom room)
{
    const LifeGuard::Token life = m_life.token();
    // Checked before the dereferences below. There is no question to the user at this point: the
    // room is removed as soon as this runs.
    if (!hasProfile() || !m_relayEndpoint)
        co_return;
    co_await RecentRoomsService::removeRoom(m_settings.get(), room.code, *m_relayEndpoint, *m_activeProfileId);
    // The removal is finished in the store either way; only refreshing the list needs the lobby.
    if (life.alive())
        loadRecentRooms();
}

} // namespace zorvan
