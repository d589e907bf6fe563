/*
 * Follows the active profile and turns it into a set of server clients in the multi-server
 * manager. A change signal, the delayed start or an explicit request leads to `rebind`, which
 * loops over `runRebindOnce`; that calls `bindPass` for the work and `settlePass` for the outcome.
 * Inside a pass the Plex Home step and the linked connections run side by side, and their merged
 * result decides which clients stay. Each await may let the profile switch or the binder end, so
 * code after it checks the life token, and the generation where it would act on a stale pass. The
 * last bound and last failed ids carry over between passes and decide whether a change signal
 * needs a new one.
 */
#include "app/services/profiles/active_profile_binder.h"

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/services_log.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>

namespace zorvan {

namespace {

AppLogger activeProfileBinderLog()
{
    return appLogger(lcProfiles());
}

QSet<QString> plexServerIds(const PlexAccountConnection &account)
{
    QSet<QString> ids;
    for (const PlexServer &server : account.servers)
        ids.insert(server.clientIdentifier);
    return ids;
}

// The returned pointer refers into `connections`, so it holds only while that hash lives and is
// not modified. Null stands both for an unknown id and for a connection that is not a Plex
// account.
const PlexAccountConnection *plexAccountIn(const QHash<QString, Connection> &connections, const QString &id)
{
    const auto found = connections.constFind(id);
    return found == connections.cend() ? nullptr : found->plexAccount();
}

std::optional<QString> parentConnectionOf(const Profile &profile)
{
    if (const PlexHomeProfile *home = profile.plexHome())
        return home->parentConnectionId;
    return std::nullopt;
}

// Awaits every step side by side and merges their results.
QCoro::Task<ProfileBindResult> uniteAll(std::vector<QCoro::Task<ProfileBindResult>> steps)
{
    ProfileBindResult merged;
    std::exception_ptr failure;
    // QCoro tasks start when they are created, so the steps are already running here and the loop
    // merely collects them in order. A throwing step does not end the loop: the rest are still
    // awaited, so none is left running behind the caller. Then the first exception is rethrown and
    // the merged results are dropped.
    for (auto &step : steps) {
        try {
            merged.merge(co_await std::move(step));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return merged;
}

} // namespace

QSet<QString> expectedServerIdsForProfile(const Profile &profile, const QHash<QString, Connection> &connections,
                                          const std::vector<ProfileConnection> &links)
{
    QSet<QString> expected;
    const std::optional<QString> parent = parentConnectionOf(profile);
    if (parent) {
        if (const PlexAccountConnection *account = plexAccountIn(connections, *parent))
            expected.unite(plexServerIds(*account));
    }
    // The parent's servers were added above, so its link is skipped. Links whose connection is no
    // longer stored add nothing. Example: parent P with servers A and B, plus links to P and to a
    // Jellyfin server J, gives {A, B, J}.
    for (const ProfileConnection &link : links) {
        if (parent && link.connectionId == *parent)
            continue;
        const auto found = connections.constFind(link.connectionId);
        if (found == connections.cend())
            continue;
        if (const PlexAccountConnection *account = found->plexAccount())
            expected.unite(plexServerIds(*account));
        else if (const JellyfinConnection *jellyfin = found->jellyfin())
            expected.insert(jellyfin->serverMachineId);
    }
    return expected;
}

ActiveProfileBinder::ActiveProfileBinder(ActiveProfileProvider &activeProfile, ConnectionRegistry &connections,
                                         MultiServerProvider &serverProvider,
                                         ProfileConnectionRegistry &profileConnections, MultiServerManager &manager,
                                         InitialBindDeferral deferral, PlexBindingFactory makePlexBinding)
    : m_activeProfile(activeProfile),
      m_connections(connections),
      m_serverProvider(serverProvider),
      m_profileConnections(profileConnections),
      m_manager(manager),
      m_deferral(std::move(deferral))
{
    // Made in the body, once all members are initialised, because the factory receives this binder
    // as its host.
    if (makePlexBinding)
        m_plexBinding = makePlexBinding(*this);
}

ActiveProfileBinder::~ActiveProfileBinder()
{
    // Ending the life first lets suspended coroutines see a dead token when they resume and leave
    // without touching members. The signal connection has the provider as its context object, not
    // this binder, so it must be cut by hand.
    m_life.end();
    QObject::disconnect(m_changeConnection);
}

void ActiveProfileBinder::start()
{
    if (m_started)
        return;
    m_started = true;
    // Set before the first pass is queued, so the started mark also covers the gap until the next
    // turn. If `dispose` runs in that gap, the queued call makes no pass but still marks the
    // binding finished.
    m_activeProfile.markBindingStarted();
    m_changeConnection = QObject::connect(&m_activeProfile, &ActiveProfileProvider::changed, &m_activeProfile,
                                          [this] { onActiveProfileChanged(); });
    const LifeGuard::Token life = m_life.token();
    runInNextTurn([this, life] {
        if (!life.alive())
            return;
        if (m_started)
            runDetached(rebind(), QStringLiteral("ActiveProfileBinder: rebind failed"));
        else
            m_activeProfile.markBindingFinished(true);
    });
}

void ActiveProfileBinder::dispose()
{
    // Done before the started check, so a pass begun through `rebindActive` without `start` goes
    // stale as well.
    m_binds.supersede();
    if (!m_started)
        return;
    QObject::disconnect(m_changeConnection);
    m_preVerified.clear();
    m_userInitiated.clear();
    m_lastFailedProfileId.reset();
    if (m_plexBinding)
        m_plexBinding->dispose();
    m_started = false;
}

QCoro::Task<void> ActiveProfileBinder::rebindActive()
{
    m_lastFailedProfileId.reset();
    // The caller returns at once here and does not wait for the extra pass; whoever needs its
    // outcome must await the binding settle.
    if (m_rebinding) {
        m_rebindRequested = true;
        co_return;
    }
    co_await rebind();
}

QCoro::Task<void> ActiveProfileBinder::rebindIfActive(QString profileId)
{
    if (m_activeProfile.activeId() == profileId)
        co_await rebindActive();
}

void ActiveProfileBinder::markUserInitiatedActivation(const QString &profileId)
{
    m_userInitiated.insert(profileId);
    // Without this, `onActiveProfileChanged` would ignore the switch to a profile that failed
    // before, although the user just picked it.
    if (m_lastFailedProfileId == profileId)
        m_lastFailedProfileId.reset();
}

void ActiveProfileBinder::markPlexHomePreVerified(const QString &profileId)
{
    m_preVerified.insert(profileId);
    if (m_lastFailedProfileId == profileId)
        m_lastFailedProfileId.reset();
}

bool ActiveProfileBinder::consumeUserInitiatedActivation(const QString &profileId)
{
    // `remove` reports whether the id was present, so a mark counts for one pass and a second call
    // returns false.
    return m_userInitiated.remove(profileId);
}

bool ActiveProfileBinder::consumePlexHomePreVerified(const QString &profileId)
{
    return m_preVerified.remove(profileId);
}

bool ActiveProfileBinder::isCurrentBind(const QString &profileId, quint64 generation) const
{
    // Both tests are needed. The generation changes with a new pass or `dispose`, but a switch
    // during a pass starts no new one until the current pass ends; until then only the id shows
    // that it is stale.
    return generation == m_binds.generation() && m_activeProfile.activeId() == profileId;
}

QCoro::Task<void> ActiveProfileBinder::awaitBindingSettle()
{
    co_await m_activeProfile.awaitBindingSettle();
}

QCoro::Task<std::optional<QString>> ActiveProfileBinder::promptPin(Profile profile, std::optional<QString> errorMessage)
{
    // Without a prompt the answer is the same as when the user gave up.
    if (!m_pinPrompt)
        co_return std::nullopt;
    co_return co_await m_pinPrompt(std::move(profile), std::move(errorMessage));
}

void ActiveProfileBinder::onActiveProfileChanged()
{
    const std::optional<QString> active = m_activeProfile.activeId();
    if (m_rebinding) {
        // Example: while A is being bound the user switches to B, which sets the changed flag,
        // then back to A. A step may have checked while B was active and given up, so returning to
        // A asks for another full pass.
        if (active != m_bindingProfileId)
            m_profileChangedDuringBind = true;
        else if (m_profileChangedDuringBind)
            m_rebindRequested = true;
        return;
    }
    if (active == m_lastBoundProfileId)
        return;
    // A failed profile is not retried on a mere change signal. The test for an active profile
    // matters: after a success no failed id is stored, so when the active profile becomes none the
    // two empty optionals would compare equal and the old servers would stay bound.
    if (active && active == m_lastFailedProfileId)
        return;
    runDetached(rebind(), QStringLiteral("ActiveProfileBinder: rebind failed"));
}

QCoro::Task<void> ActiveProfileBinder::rebind()
{
    if (m_rebinding)
        co_return;
    const LifeGuard::Token life = m_life.token();
    m_rebinding = true;
    m_bindingProfileId = m_activeProfile.activeId();
    m_activeProfile.markBindingStarted();
    bool result = false;
    // Its destructor closes the binding on every way out of the coroutine, exceptions included. It
    // is declared after `result`, so the reference is still valid when it runs, and it touches the
    // binder only while the token is alive.
    struct Leave
    {
        ActiveProfileBinder *binder;
        LifeGuard::Token life;
        bool &result;
        ~Leave()
        {
            if (!life.alive())
                return;
            binder->m_activeProfile.markBindingFinished(result);
            binder->m_bindingProfileId.reset();
            binder->m_rebinding = false;
        }
    } leave{this, life, result};
    while (true) {
        m_profileChangedDuringBind = false;
        m_rebindRequested = false;
        result = co_await life.guard(runRebindOnce());
        // Example: B is bound, a pass for A starts and the user returns to B. A's pass is stale
        // and fails, but B is still recorded as last bound, so the loop ends. Had the user moved
        // on to C, another pass would run.
        if (!m_rebindRequested && (!m_profileChangedDuringBind || m_activeProfile.activeId() == m_lastBoundProfileId))
            break;
    }
}

QCoro::Task<bool> ActiveProfileBinder::runRebindOnce()
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<Profile> profile = m_activeProfile.activeProfile();
    // Read again for each pass, since the loop may now be working on a different profile than when
    // `rebind` began.
    m_bindingProfileId = m_activeProfile.activeId();
    // Superseding comes before reading the number, so this pass gets a generation of its own and
    // older ones no longer match.
    m_binds.supersede();
    const quint64 generation = m_binds.generation();
    const qint64 startedMs = appClock().steadyMs();
    m_lastBindFailedUnreachable = false;
    bool success = false;
    std::optional<QString> settledId = profile ? std::optional(profile->id()) : std::nullopt;
    try {
        const std::optional<bool> outcome = co_await life.guard(bindPass(profile, generation));
        // No outcome: the pass bound nothing for a profile (no profile, or deferred).
        if (!outcome) {
            // Settles as a success for no profile. After a deferral the profile is still active
            // but not recorded as last bound, so the next change signal for it starts a pass.
            settledId.reset();
            success = true;
        } else {
            success = *outcome;
        }
    } catch (...) {
        // Checked before anything else, because settling would write to members of a binder that
        // has ended.
        if (!life.alive())
            co_return false;
        activeProfileBinderLog().error(QStringLiteral("ActiveProfileBinder: rebind failed"),
                                       errorText(std::current_exception()));
        success = false;
    }
    settlePass(settledId, success, startedMs);
    co_return success;
}

void ActiveProfileBinder::settlePass(const std::optional<QString> &profileId, bool success, qint64 startedMs)
{
    if (success) {
        m_lastBoundProfileId = profileId;
        m_lastFailedProfileId.reset();
    } else {
        // Only this profile's own record is dropped; when another profile was bound last, its id
        // stays, and the loop in `rebind` relies on that.
        if (m_lastBoundProfileId == profileId)
            m_lastBoundProfileId.reset();
        m_lastFailedProfileId = profileId;
    }
    const qint64 elapsed = appClock().steadyMs() - startedMs;
    activeProfileBinderLog().info(
            QStringLiteral("ActiveProfileBinder: rebind settled {profileId: %1, success: %2, elapsedMs: %3}")
                    .arg(profileId.value_or(QStringLiteral("null")),
                         success ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(elapsed));
}

// One pass for `profile`: none when nothing was bound for a profile (no active
// profile, or the initial bind was put off), else whether the pass succeeded.
QCoro::Task<std::optional<bool>> ActiveProfileBinder::bindPass(std::optional<Profile> profile, quint64 generation)
{
    const LifeGuard::Token life = m_life.token();
    if (!profile) {
        clearBoundServers();
        co_return std::nullopt;
    }
    const QString profileId = profile->id();
    // The mark is used up here, before any await, even if the pass later fails or goes stale.
    const bool userInitiated = consumeUserInitiatedActivation(profileId);
    bool defer = false;
    if (!userInitiated && !m_initialBindCompleted)
        defer = co_await shouldDeferInitialBind(*profile);
    if (defer) {
        if (!life.alive())
            co_return false;
        activeProfileBinderLog().info(
                QStringLiteral("ActiveProfileBinder: deferring initial bind for %1 until profile selection")
                        .arg(profile->displayName()));
        clearBoundServers();
        co_return std::nullopt;
    }
    if (!life.alive())
        co_return false;
    activeProfileBinderLog().info(
            QStringLiteral("ActiveProfileBinder: rebinding for %1 (%2)").arg(profile->displayName(), profileId));
    const std::vector<ProfileConnection> links = co_await life.guard(m_profileConnections.listForProfile(profileId));
    const std::vector<Connection> stored = co_await m_connections.list();
    // One check covers both reads above; nothing has been published for this profile yet.
    if (!life.alive() || !isCurrentBind(profileId, generation))
        co_return false;
    QHash<QString, Connection> connections;
    for (const Connection &connection : stored)
        connections.insert(connection.id(), connection);
    // Until a first pass has succeeded, passes count as interactive even if the user did not pick
    // the profile.
    const bool interactive = userInitiated || !m_initialBindCompleted;
    QSet<QString> expected = expectedServerIdsForProfile(*profile, connections, links);
    // Published before the binds run, so the provider knows the expected servers while they are
    // still connecting.
    m_serverProvider.setExpectedVisibleServerIds(expected);

    PassStep step{.profile = *profile,
                  .interactive = interactive,
                  .connections = connections,
                  .generation = generation,
                  .links = links};
    std::vector<QCoro::Task<ProfileBindResult>> steps;
    if (profile->plexHome())
        steps.push_back(bindPlexHome(step));
    steps.push_back(bindJoinRows(step));
    const ProfileBindResult bound = co_await uniteAll(std::move(steps));
    // The last check before clients are removed. No await follows, so the removal, the published
    // ids and the outcome belong to one uninterrupted turn.
    if (!life.alive() || !isCurrentBind(profileId, generation))
        co_return false;

    const QSet<QString> &visible = bound.visibleIds;
    expected.unite(bound.expectedIds);
    const QSet<QString> rejected = m_manager.authErrorServerIds();
    const QStringList held = m_manager.serverIds();
    // Clients left from the previous profile and servers that did not become visible go here: with
    // A, B and C held and A and C visible, B is removed.
    for (const QString &id : held) {
        if (!visible.contains(id))
            m_manager.removeServer(id);
    }
    m_serverProvider.setExpectedVisibleServerIds(expected);
    m_serverProvider.setVisibleServerIds(visible);

    // One visible server is enough. Only a local profile without links succeeds with none; a Plex
    // Home profile with nothing visible fails.
    const bool success = (profile->isLocal() && links.empty()) || !visible.isEmpty();
    if (success) {
        m_initialBindCompleted = true;
    } else if (!expected.isEmpty()) {
        // With A and B expected and B rejected, the flag stays false; with no expected server
        // rejected, it becomes true. If nothing was expected, it keeps the false set at the start
        // of the pass.
        m_lastBindFailedUnreachable = !std::any_of(expected.cbegin(), expected.cend(),
                                                   [&](const QString &id) { return rejected.contains(id); });
    }
    co_return success;
}

QCoro::Task<ProfileBindResult> ActiveProfileBinder::bindJoinRows(PassStep step)
{
    const Profile &profile = step.profile;
    if (step.links.empty()) {
        if (profile.isLocal())
            activeProfileBinderLog().warning(
                    QStringLiteral("ActiveProfileBinder: %1 has no connections").arg(profile.displayName()));
        co_return ProfileBindResult{};
    }
    const std::optional<QString> parent = parentConnectionOf(profile);
    ProfileBindResult own;
    std::vector<QCoro::Task<ProfileBindResult>> binds;
    for (const ProfileConnection &link : step.links) {
        // The parent account is bound by `bindPlexHome`, which runs beside this step, so binding
        // it here would do the work twice.
        if (parent && link.connectionId == *parent)
            continue;
        const auto found = step.connections.constFind(link.connectionId);
        if (found == step.connections.cend()) {
            activeProfileBinderLog().warning(QStringLiteral("ActiveProfileBinder: missing connection %1 for %2")
                                                     .arg(link.connectionId, profile.displayName()));
            continue;
        }
        if (const PlexAccountConnection *account = found->plexAccount()) {
            // Recorded before the outcome is known, so servers of a failed or absent Plex binding
            // still count as expected.
            own.expectedIds.unite(plexServerIds(*account));
            binds.push_back(bindLocalPlexConnection(step, *account, link));
        } else if (const JellyfinConnection *jellyfin = found->jellyfin()) {
            own.expectedIds.insert(jellyfin->serverMachineId);
            binds.push_back(bindMediaBrowser(*jellyfin, step.generation, profile.id()));
        }
    }
    ProfileBindResult merged = co_await uniteAll(std::move(binds));
    merged.merge(own);
    co_return merged;
}

QCoro::Task<ProfileBindResult> ActiveProfileBinder::bindMediaBrowser(JellyfinConnection connection, quint64 generation,
                                                                     QString profileId)
{
    const LifeGuard::Token life = m_life.token();
    const QString serverId = connection.serverMachineId;
    const bool ok = co_await m_manager.addJellyfinConnection(connection);
    // Expected but not visible, so `bindPass` removes the server's client if the manager holds
    // one. A stale pass gets the same answer.
    const ProfileBindResult hidden{.visibleIds = {}, .expectedIds = {serverId}};
    if (!life.alive() || !isCurrentBind(profileId, generation))
        co_return hidden;
    // A server that rejected the credentials stays visible: the user sees it and can sign in again.
    if (!ok && !m_manager.authErrorServerIds().contains(serverId))
        co_return hidden;
    co_return ProfileBindResult::visible({serverId});
}

QCoro::Task<ProfileBindResult> ActiveProfileBinder::bindPlexHome(PassStep step)
{
    const PlexHomeProfile *home = step.profile.plexHome();
    if (!m_plexBinding || !home)
        co_return ProfileBindResult{};
    // `home` points into `step.profile`, so the profile is left in place while the connections and
    // links are moved out.
    co_return co_await m_plexBinding->bindPlexHome(*home, step.interactive, std::move(step.connections),
                                                   step.generation, std::move(step.links));
}

QCoro::Task<ProfileBindResult>
ActiveProfileBinder::bindLocalPlexConnection(PassStep step, PlexAccountConnection connection, ProfileConnection link)
{
    if (!m_plexBinding)
        co_return ProfileBindResult{};
    co_return co_await m_plexBinding->bindLocalPlexConnection(step.interactive, std::move(connection), step.generation,
                                                              std::move(link), std::move(step.profile));
}

QCoro::Task<bool> ActiveProfileBinder::shouldDeferInitialBind(Profile profile)
{
    try {
        // A missing check takes the same path as a failing one: it is logged and the bind goes on.
        // The await sits inside the try, so errors raised while the check runs are caught too.
        if (!m_deferral)
            throw StateError(QStringLiteral("no deferral check is set"));
        co_return co_await m_deferral(std::move(profile));
    } catch (...) {
        activeProfileBinderLog().warning(
                QStringLiteral("ActiveProfileBinder: defer check failed; continuing with bind"),
                errorText(std::current_exception()));
        co_return false;
    }
}

void ActiveProfileBinder::clearBoundServers()
{
    // Works on a list taken beforehand, since each removal changes what the manager holds. Both id
    // sets are then emptied, so no server of the former profile stays expected or visible.
    const QStringList held = m_manager.serverIds();
    for (const QString &id : held)
        m_manager.removeServer(id);
    m_serverProvider.setExpectedVisibleServerIds({});
    m_serverProvider.setVisibleServerIds({});
}

} // namespace zorvan
