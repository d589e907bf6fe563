/*
 * Narrows the manager's server state to the servers the visible filter lets through, and turns its
 * status events into changed(), listener calls and live TV checks. The filter itself lives in the
 * manager; this class adds the expected set, the last online set and the live TV list. Each status
 * event may first widen the filter, then compares the online set with the last one, notifies, and
 * starts a live TV check if a server was added. The checks are coroutines, so they consult guard
 * tokens after waiting, before touching members.
 */
#include "app/services/servers/multi_server_provider.h"

#include "app/services/services_log.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

MultiServerProvider::MultiServerProvider(MultiServerManager &manager, QObject *parent)
    : QObject(parent), m_manager(manager)
{
    // Status events are not replayed to late listeners. The last online set starts empty, so the
    // first event counts each visible online server as new and starts a live TV check.
    m_statusSubscription.emplace(m_manager.statusStream().listen([this](const ServerStatusMap &) { onStatus(); }));
}

MultiServerProvider::~MultiServerProvider()
{
    // Queued callbacks and suspended checks hold tokens of this guard and test them before using
    // this object.
    m_life.end();
}

// The visible filter is not applied here, so a hidden server still yields its client.
std::shared_ptr<MediaServerClient> MultiServerProvider::getClientForServer(const QString &serverId) const
{
    return m_manager.getClient(serverId);
}

std::shared_ptr<ManagedPlexClient> MultiServerProvider::getPlexClientForServer(const QString &serverId) const
{
    return m_manager.getPlexClient(serverId);
}

// A hidden server reads as offline here even while the manager holds it online.
bool MultiServerProvider::isServerOnline(const QString &serverId) const
{
    return m_manager.isServerVisible(serverId) && m_manager.isServerOnline(serverId);
}

QStringList MultiServerProvider::onlineServerIds() const
{
    QStringList out;
    for (const QString &id : m_manager.onlineServerIds()) {
        if (m_manager.isServerVisible(id))
            out << id;
    }
    return out;
}

QStringList MultiServerProvider::serverIds() const
{
    QStringList out;
    for (const QString &id : m_manager.serverIds()) {
        if (m_manager.isServerVisible(id))
            out << id;
    }
    return out;
}

bool MultiServerProvider::hasOnlinePlexServers() const
{
    for (const QString &id : onlineServerIds()) {
        if (m_manager.getPlexClient(id))
            return true;
    }
    return false;
}

QStringList MultiServerProvider::expectedServerIds() const
{
    // An expected set that is present but empty yields an empty list; the fallback to the visible
    // servers applies only while no set was given.
    return m_expectedVisibleServerIds
            ? QStringList(m_expectedVisibleServerIds->begin(), m_expectedVisibleServerIds->end())
            : serverIds();
}

QStringList MultiServerProvider::authErrorServerIds() const
{
    QStringList out;
    for (const QString &id : m_manager.authErrorServerIds()) {
        // Once given, the expected set alone decides. With expected {A, B} and filter {A}, a
        // rejected B is still listed, though it is not visible.
        if (m_expectedVisibleServerIds ? m_expectedVisibleServerIds->contains(id) : m_manager.isServerVisible(id))
            out << id;
    }
    // A QSet has no stable iteration order; sorting keeps the list the same from call to call.
    out.sort();
    return out;
}

QList<AuthErrorServer> MultiServerProvider::authErrorServers() const
{
    QList<AuthErrorServer> out;
    for (const QString &id : authErrorServerIds())
        out << AuthErrorServer{m_manager.serverDisplayName(id), id};
    return out;
}

void MultiServerProvider::notifyChanged()
{
    if (!m_disposed)
        Q_EMIT changed();
}

QSet<QString> MultiServerProvider::visibleOnline() const
{
    const QStringList ids = onlineServerIds();
    return QSet<QString>(ids.begin(), ids.end());
}

void MultiServerProvider::onStatus()
{
    if (m_disposed)
        return;
    // An expected server that was not bound when the filter was set becomes
    // visible as soon as it comes online.
    const auto &filter = m_manager.visibleServerIds();
    // With filter {A}, expected {A, B} and B now online, the filter becomes {A, B}. This comes
    // before the online set is computed, so B is reported in this same event.
    if (filter && m_expectedVisibleServerIds && !m_expectedVisibleServerIds->isEmpty()) {
        QSet<QString> promoted;
        for (const QString &id : m_manager.onlineServerIds()) {
            if (m_expectedVisibleServerIds->contains(id) && !filter->contains(id))
                promoted.insert(id);
        }
        if (!promoted.isEmpty())
            m_manager.setVisibleServerIds(*filter + promoted);
    }
    const QSet<QString> online = visibleOnline();
    bool newcomer = false;
    // Only additions count: from {A, B} to {B} starts no live TV check, while a later return to
    // {A, B} does.
    for (const QString &id : online)
        newcomer = newcomer || !m_lastOnlineServerIds.contains(id);
    m_lastOnlineServerIds = online;
    notifyChanged();
    const auto listeners = m_listeners; // additions and removals apply from the next event
    for (const auto &[handle, listener] : listeners)
        listener(online);
    if (newcomer)
        runDetached(checkLiveTvAvailability(), QStringLiteral("MultiServerProvider: live TV check failed"));
}

void MultiServerProvider::setVisibleServerIds(const QSet<QString> &ids)
{
    // An unset filter never equals a set, so even an empty set is stored the first time, and then
    // hides every server.
    if (m_manager.visibleServerIds() == ids)
        return;
    m_manager.setVisibleServerIds(ids);
    // Hidden servers leave the held list before changed() is emitted, so its receivers do not see
    // them; the fuller check follows in the next turn.
    pruneLiveTvForVisibility();
    notifyChanged();
    const LifeGuard::Token life = m_life.token();
    runInNextTurn([this, life] {
        // The token must be tested first, since m_disposed is itself a member and may be gone by
        // the time this runs.
        if (life.alive() && !m_disposed)
            runDetached(checkLiveTvAvailability(), QStringLiteral("MultiServerProvider: live TV check failed"));
    });
}

void MultiServerProvider::setExpectedVisibleServerIds(const QSet<QString> &ids)
{
    if (m_expectedVisibleServerIds == ids)
        return;
    m_expectedVisibleServerIds = ids;
    notifyChanged();
}

int MultiServerProvider::addOnlineServersListener(OnlineServersListener listener)
{
    // Handles count up from 1 and are not reused after a removal.
    const int handle = ++m_nextListener;
    m_listeners.append({handle, std::move(listener)});
    return handle;
}

void MultiServerProvider::removeOnlineServersListener(int handle)
{
    m_listeners.removeIf([handle](const auto &entry) { return entry.first == handle; });
}

void MultiServerProvider::pruneLiveTvForVisibility()
{
    if (!m_manager.visibleServerIds())
        return;
    m_liveTvServers.removeIf(
            [this](const LiveTvServerInfo &info) { return !m_manager.isServerVisible(info.serverId); });
    m_hasLiveTv = !m_liveTvServers.isEmpty();
}

QCoro::Task<void> MultiServerProvider::checkLiveTvAvailability()
{
    if (m_disposed)
        co_return;
    const LifeGuard::Token life = m_life.token();
    // Starting a check outdates the token of the one before. An outdated check still runs through
    // its servers, but its result is dropped at the end.
    const LifeGuard::Token check = m_liveTvChecks.begin();
    QList<LiveTvServerInfo> found;
    for (const QString &id : onlineServerIds()) {
        const auto client = m_manager.getClient(id);
        if (!client)
            continue;
        try {
            QList<LiveTvDvr> dvrs;
            if (client->capabilities().supportsLiveTvDvr) {
                if (LiveTvDvrSupport *dvr = liveTvDvr(*client))
                    dvrs = co_await dvr->fetchDvrs();
            }
            if (!life.alive())
                co_return;
            if (!dvrs.isEmpty()) {
                // There is one entry per DVR, each carrying the server's whole DVR list: two DVRs
                // give two entries. A server without DVRs that still reports live TV gets a single
                // entry, with the backend id as its key and no lineup.
                for (const LiveTvDvr &dvr : std::as_const(dvrs))
                    found << LiveTvServerInfo{id, dvr.key, dvr.lineup, dvrs};
            } else if (co_await life.guard(client->liveTv().isAvailable())) {
                found << LiveTvServerInfo{id, mediaBackendId(client->backend()), std::nullopt, {}};
            }
        } catch (...) {
            // A failure costs only this server its entry; the loop goes on with the next one.
            appLogger(lcServers())
                    .debug(QStringLiteral("LiveTV check failed for server ") + id, errorText(std::current_exception()));
        }
        if (!life.alive())
            co_return;
    }
    // The filter may have changed during the waits, so visibility is tested again on the finished
    // list.
    found.removeIf([this](const LiveTvServerInfo &info) { return !m_manager.isServerVisible(info.serverId); });
    if (m_disposed || !check.alive())
        co_return;
    const auto keys = [](const QList<LiveTvServerInfo> &list) {
        QSet<QString> out;
        // The null character keeps the two parts apart: without it, "a" with "bc" and "ab" with
        // "c" would give the same key.
        for (const LiveTvServerInfo &info : list)
            out.insert(info.serverId + QChar(0) + info.dvrKey);
        return out;
    };
    const bool sameKeys = keys(found) == keys(m_liveTvServers);
    const bool hadLiveTv = m_hasLiveTv;
    m_liveTvServers = found;
    m_hasLiveTv = !found.isEmpty();
    if (hadLiveTv != m_hasLiveTv || !sameKeys)
        notifyChanged();
}

void MultiServerProvider::clearAllConnections()
{
    m_manager.disconnectAll();
    m_manager.setVisibleServerIds(std::nullopt);
    // With the expected set gone, expectedServerIds() follows the manager's registered servers
    // again.
    m_expectedVisibleServerIds.reset();
    appLogger(lcServers()).info(QStringLiteral("MultiServerProvider: All connections cleared"));
    notifyChanged();
}

void MultiServerProvider::dispose()
{
    // A check still waiting for a server finds its token outdated and leaves the live TV list as
    // it is.
    m_liveTvChecks.supersede();
    m_statusSubscription.reset();
    m_disposed = true;
}

} // namespace zorvan
