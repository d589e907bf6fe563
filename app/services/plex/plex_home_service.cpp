/*
 * Keeps the Home users of Plex accounts in three places that have to agree: m_users for readers,
 * m_cachedText for the text last known to be stored, and the preference store itself. Start fills
 * the first two from the store, then refreshes go through startRefresh, completeRefresh and
 * fetchAndCache, which writes the store before it changes m_users and broadcasts. Coroutines take
 * a token of m_life, for the object's existence, and many also one of m_lifecycle, for the period
 * between clearAll or dispose calls. After a wait they test m_life first, because the other checks
 * read members.
 */
#include "app/services/plex/plex_home_service.h"

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/services/plex/plex_home_cache_codec.h"
#include "app/services/services_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Picks the Plex accounts out of connections of several kinds, in their order; plexAccount() gives
// a null pointer for the others. The accounts are copied, so the result does not depend on the
// vector passed in.
QList<PlexAccountConnection> plexAccountsOf(const std::vector<Connection> &connections)
{
    QList<PlexAccountConnection> accounts;
    for (const Connection &connection : connections)
        if (const PlexAccountConnection *account = connection.plexAccount())
            accounts << *account;
    return accounts;
}

} // namespace

PlexHomeService::PlexHomeService(ConnectionRegistry &connections, ProfileConnectionRegistry &links,
                                 PreferenceServices &preferences, PlexHomeServiceOptions options)
    : m_connections(&connections), m_links(&links), m_preferences(&preferences), m_options(std::move(options))
{}

PlexHomeService::~PlexHomeService()
{
    // Coroutines may still be suspended here. Their tokens of m_life stop being alive, which is
    // what they test before they touch a member again.
    m_life.end();
}

// Reads members, so a coroutine must know that the service still exists before it calls this. It
// is false for the whole of a clearAll, even for the token clearAll itself has just begun.
bool PlexHomeService::stillValid(const LifeGuard::Token &lifecycle) const
{
    return !m_disposed && !m_clearing && lifecycle.alive();
}

QCoro::Task<std::shared_ptr<StorageService>> PlexHomeService::storage()
{
    co_return co_await m_preferences->storage();
}

QCoro::Task<void> PlexHomeService::start()
{
    if (m_disposed || m_started)
        co_return;
    if (!m_startFuture)
        m_startFuture = share(runStart(m_lifecycle.current()));
    // A copy of its own, because dispose or another waiting caller may reset m_startFuture during
    // the wait.
    const SharedFuture<void> future = *m_startFuture;
    const LifeGuard::Token life = m_life.token();
    std::exception_ptr failure;
    try {
        co_await future;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A failed start is forgotten, so the next call starts again.
    if (life.alive() && m_startFuture && m_startFuture->sameAs(future))
        m_startFuture.reset();
    std::rethrow_exception(failure);
}

QCoro::Task<void> PlexHomeService::runStart(LifeGuard::Token lifecycle)
{
    const LifeGuard::Token life = m_life.token();
    if (!stillValid(lifecycle))
        co_return;
    co_await life.guard(reloadStorageCacheIfNeeded());
    const std::vector<PlexAccountConnection> accounts = co_await m_connections->listPlexAccounts();
    if (!life.alive() || !stillValid(lifecycle))
        co_return;
    const std::shared_ptr<StorageService> store = co_await storage();
    if (!life.alive() || !stillValid(lifecycle))
        co_return;
    // The known ids are filled before the watch begins, so the first change has something to
    // compare with. An account without a readable stored text is known too, but gets no entry in
    // m_users and so still counts as fresh in processConnectionsChange.
    m_knownAccountIds.clear();
    for (const PlexAccountConnection &account : accounts) {
        m_knownAccountIds.insert(account.id);
        const std::optional<QString> text = store->getPlexHomeUsersCacheJson(account.id);
        if (std::optional<QList<PlexHomeUser>> users = decodeCache(account.id, text)) {
            m_users.insert(account.id, std::move(*users));
            m_cachedText.insert(account.id, *text);
        }
    }
    // Stored users go out before refreshAll asks the network, so listeners have something to show
    // while the fetches run or when they fail.
    emitUsers();

    m_connectionsWatch = m_connections->watchConnections(
            [this](const std::vector<Connection> &all) { onConnectionsChanged(plexAccountsOf(all)); });
    m_refreshTimer.start(
            m_options.refreshIntervalMs, [this] { refreshAll(); }, true);
    m_started = true;
    refreshAll();
}

// Does nothing unless a failed write in saveCache has set the flag. The flag falls only after a
// reload that succeeded; when reload() throws, it stays set and the next caller tries again.
QCoro::Task<void> PlexHomeService::reloadStorageCacheIfNeeded()
{
    if (!m_storageReloadNeeded)
        co_return;
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<StorageService> store = co_await storage();
    co_await store->store().reload();
    if (life.alive())
        m_storageReloadNeeded = false;
}

// Returns none both for a missing text and for one that cannot be decoded, so callers treat a
// damaged cache as no cache. A failure is logged but not remembered in m_decoded, so the same bad
// text is parsed and logged again on the next call.
std::optional<QList<PlexHomeUser>> PlexHomeService::decodeCache(const QString &connectionId,
                                                                const std::optional<QString> &text) const
{
    if (!text)
        return std::nullopt;
    // The id alone is not enough: the entry counts only while the stored text is the one it was
    // decoded from.
    if (const auto decoded = m_decoded.constFind(connectionId); decoded != m_decoded.cend() && decoded->first == *text)
        return decoded->second;
    try {
        QList<PlexHomeUser> users = decodePlexHomeUsersCache(*text);
        m_decoded.insert(connectionId, {*text, users});
        return users;
    } catch (...) {
        appLogger(lcPlexHome())
                .warning(QStringLiteral("PlexHomeService: failed to read cache for ") + connectionId,
                         errorText(std::current_exception()));
    }
    return std::nullopt;
}

NotifierSubscription PlexHomeService::stream(Listener listener)
{
    // Shared by the posted first delivery and the subscription. Cancelling before the next turn
    // sets it to false, so the listener is not called even once. Neither closure captures the
    // service, only copies of what it needs.
    auto active = std::make_shared<bool>(true);
    auto forwarded = std::make_shared<NotifierSubscription>(m_broadcast.listen(listener));
    // The current users come first: they are posted before any later broadcast.
    runInNextTurn([active, listener, snapshot = m_users] {
        if (*active)
            listener(snapshot);
    });
    return NotifierSubscription([active, forwarded] {
        *active = false;
        forwarded->cancel();
    });
}

void PlexHomeService::emitUsers()
{
    if (!m_broadcastClosed)
        m_broadcast.notify(m_users);
}

void PlexHomeService::refreshAll()
{
    if (m_disposed || m_clearing)
        return;
    runDetached(doRefreshAll(m_lifecycle.current()), QStringLiteral("PlexHomeService: refresh of the accounts failed"));
}

QCoro::Task<void> PlexHomeService::doRefreshAll(LifeGuard::Token lifecycle)
{
    const LifeGuard::Token life = m_life.token();
    const std::vector<PlexAccountConnection> accounts = co_await m_connections->listPlexAccounts();
    if (!life.alive() || !stillValid(lifecycle))
        co_return;
    // An account already being refreshed is left alone, since startRefresh would void its running
    // fetch and begin again.
    for (const PlexAccountConnection &account : accounts)
        if (!m_inFlight.contains(account.id))
            startRefresh(account);
}

QCoro::Task<bool> PlexHomeService::refreshConnection(PlexAccountConnection connection)
{
    co_return co_await startRefresh(connection);
}

void PlexHomeService::scheduleBackgroundRefresh(const PlexAccountConnection &connection)
{
    if (!m_inFlight.contains(connection.id))
        startRefresh(connection);
}

// Always begins a new refresh and overtakes a running one of the same connection. If the sequence
// stood at 4, this refresh gets 5, and the older fetch, still holding 4, fails its next check and
// ends with false. Callers that do not want this look into m_inFlight first.
SharedFuture<bool> PlexHomeService::startRefresh(const PlexAccountConnection &connection)
{
    if (m_disposed || m_clearing)
        return SharedFuture<bool>::completed(false);
    const quint64 sequence = ++m_refreshSequence[connection.id];
    Promise<bool> promise;
    // The entry has to be there before the coroutine is created, because fetchAndCache looks for
    // its own future in m_inFlight as its first check.
    m_inFlight.insert(connection.id, promise.future());
    runDetached(completeRefresh(connection.id, connection, sequence, m_lifecycle.current(), promise),
                QStringLiteral("PlexHomeService: refresh failed for ") + connection.accountLabel);
    return promise.future();
}

// Runs one refresh and settles the promise its callers wait on. The id is passed separately
// because the connection is moved into fetchAndCache.
QCoro::Task<void> PlexHomeService::completeRefresh(QString connectionId, PlexAccountConnection connection,
                                                   quint64 sequence, LifeGuard::Token lifecycle, Promise<bool> promise)
{
    const LifeGuard::Token life = m_life.token();
    const SharedFuture<bool> future = promise.future();
    bool result = false;
    std::exception_ptr failure;
    try {
        result = co_await fetchAndCache(std::move(connection), sequence, lifecycle, future);
    } catch (...) {
        failure = std::current_exception();
    }
    // Taken out before the promise settles, so code that continues on the result does not find a
    // finished refresh in m_inFlight. The entry may already belong to a newer refresh, which
    // sameAs leaves in place.
    if (life.alive()) {
        const auto entry = m_inFlight.constFind(connectionId);
        if (entry != m_inFlight.cend() && entry->sameAs(future))
            m_inFlight.erase(entry);
    }
    if (failure)
        promise.setException(failure);
    else
        promise.setValue(result);
}

// Fetches the users of one account, compares them with what is held and stored, and writes them
// only when they differ. The write is provisional: if the refresh is no longer current afterwards,
// or the account's token has changed, the earlier content is put back. Exceptions end here as a
// logged warning and false.
QCoro::Task<bool> PlexHomeService::fetchAndCache(PlexAccountConnection connection, quint64 sequence,
                                                 LifeGuard::Token lifecycle, SharedFuture<bool> inFlight)
{
    const LifeGuard::Token life = m_life.token();
    const QString id = connection.id;
    const QString label = connection.accountLabel;
    // Tells whether this refresh still counts. A newer refresh or a removal changes the sequence
    // and the m_inFlight entry; clearAll and dispose empty m_inFlight and supersede the lifecycle.
    // It is asked again after waits, as any of these can happen during one.
    auto current = [this, life, id, sequence, lifecycle, inFlight] {
        if (!life.alive() || m_disposed || !lifecycle.alive() || m_refreshSequence.value(id) != sequence)
            return false;
        const auto entry = m_inFlight.constFind(id);
        return entry != m_inFlight.cend() && entry->sameAs(inFlight);
    };
    // The cache write of this refresh, which a removal or another write of the
    // same connection waits for.
    Promise<void> commit;
    // True only while the commit's future stands in m_pendingCommits and is unsettled. This lets
    // every exit call finishCommit, also those before the write began and those after it was
    // finished.
    bool commitOpen = false;
    auto finishCommit = [this, life, id, &commit, &commitOpen] {
        if (!commitOpen)
            return;
        commitOpen = false;
        // Settled before the life check, so those waiting for the write are released even when the
        // service is gone; only the removal from the map needs the service.
        commit.setValue();
        if (!life.alive())
            return;
        const auto entry = m_pendingCommits.constFind(id);
        if (entry != m_pendingCommits.cend() && entry->sameAs(commit.future()))
            m_pendingCommits.erase(entry);
    };

    std::exception_ptr failure;
    try {
        if (!current())
            co_return false;
        if (connection.accountToken.isEmpty()) {
            appLogger(lcPlexHome())
                    .warning(
                            QStringLiteral("PlexHomeService: skipping fetch for %1 (%2) — empty token").arg(label, id));
            co_return false;
        }
        const QList<PlexHomeUser> users = co_await m_options.fetchUsers(connection.accountToken);
        if (!current())
            co_return false;
        // The account may have been removed while the fetch ran. Without this look at the registry
        // its users would be stored again under an id that nobody owns.
        const std::optional<Connection> stored = co_await life.guard(m_connections->get(id));
        if (!stored) {
            appLogger(lcPlexHome())
                    .debug(QStringLiteral("PlexHomeService: dropping fetch result for removed account ") + label);
            co_return false;
        }
        if (!current())
            co_return false;
        // An older refresh may still be writing or putting back its users. The comparison with the
        // store below makes sense only once that has ended, and once a reload left over from a
        // failed write is done.
        co_await life.guard(awaitPendingCommit(id));
        co_await reloadStorageCacheIfNeeded();
        if (!current())
            co_return false;
        const std::shared_ptr<StorageService> store = co_await storage();
        if (!current())
            co_return false;

        // These iterators stay usable because nothing between here and their last use waits or
        // changes m_users or m_cachedText.
        const auto held = m_users.constFind(id);
        const auto cached = m_cachedText.constFind(id);
        const bool heldAndCached = held != m_users.cend() && cached != m_cachedText.cend();
        // Users equal to those held, whose text is the one stored, need no
        // encoding at all; others are encoded once and compared by text.
        bool unchanged = heldAndCached && *held == users && store->getPlexHomeUsersCacheJson(id) == *cached;
        QString text;
        if (!unchanged) {
            text = encodePlexHomeUsersCacheJson(users);
            // Users can differ as objects and still encode to the same text. Memory, m_cachedText
            // and the store must all match that text; if one of them differs, the write goes ahead
            // and brings them together.
            unchanged = heldAndCached && *cached == text && encodePlexHomeUsersCacheJson(*held) == text
                    && store->getPlexHomeUsersCacheJson(id) == text;
        }
        if (unchanged) {
            appLogger(lcPlexHome()).debug(QStringLiteral("PlexHomeService: home users unchanged for ") + label);
            co_return true;
        }
        // Read before the write, as the store holds the new users afterwards. None, for a missing
        // or unreadable text, means that undoing the write clears the key.
        const std::optional<QList<PlexHomeUser>> previous = decodeCache(id, store->getPlexHomeUsersCacheJson(id));
        m_pendingCommits.insert(id, commit.future());
        commitOpen = true;
        if (!current()) {
            finishCommit();
            co_return false;
        }
        co_await saveCache(id, users);
        if (!life.alive()) {
            finishCommit();
            co_return false;
        }
        m_cachedText.insert(id, text);
        // Asked again after the write, because the account may have been removed or given another
        // token meanwhile. Users fetched with the old token must not be shown for the new one.
        const std::optional<PlexAccountConnection> latest = co_await m_connections->getPlexAccount(id);
        if (!life.alive()) {
            finishCommit();
            co_return false;
        }
        const bool sameAccount = latest && latest->accountToken == connection.accountToken;
        if (current() && sameAccount) {
            m_users.insert(id, users);
            emitUsers();
            appLogger(lcPlexHome())
                    .debug(QStringLiteral("PlexHomeService: cached %1 home users for %2").arg(users.size()).arg(label));
            finishCommit();
            co_return true;
        }

        // Overtaken, removed or signed in again with another token while the
        // users were written: what was stored before goes back.
        m_cachedText.remove(id);
        if (!previous) {
            co_await store->clearPlexHomeUsersCache(id);
        } else {
            co_await store->savePlexHomeUsersCache(id, encodePlexHomeUsersCache(*previous));
            if (life.alive())
                m_cachedText.insert(id, encodePlexHomeUsersCacheJson(*previous));
        }
        if (!life.alive()) {
            finishCommit();
            co_return false;
        }
        if (latest && !m_disposed && !m_clearing && lifecycle.alive()) {
            const PlexAccountConnection again = *latest;
            // Fetches again with the account as it is now. Waiting a turn lets completeRefresh
            // take this refresh out of m_inFlight first; otherwise scheduleBackgroundRefresh would
            // see it there and skip. If a newer refresh is running by then, skipping is right.
            runInNextTurn([this, life, again, lifecycle] {
                if (life.alive() && !m_disposed && !m_clearing && lifecycle.alive())
                    scheduleBackgroundRefresh(again);
            });
        }
        finishCommit();
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    finishCommit();
    if (life.alive())
        appLogger(lcPlexHome())
                .warning(QStringLiteral("PlexHomeService: refresh failed for ") + label, errorText(failure));
    co_return false;
}

QCoro::Task<void> PlexHomeService::saveCache(QString connectionId, QList<PlexHomeUser> users)
{
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<StorageService> store = co_await storage();
    // C++ allows no co_await inside a catch handler, so the error is kept and the reload waits
    // after the block.
    std::exception_ptr failure;
    try {
        co_await store->savePlexHomeUsersCache(connectionId, encodePlexHomeUsersCache(users));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (life.alive()) {
        // After a failed write, what the preference store holds in memory may differ from what is
        // stored. The reload is tried at once; if it fails too, that is only logged, the flag
        // stays set for the next caller, and the write's own error is thrown.
        m_storageReloadNeeded = true;
        try {
            co_await reloadStorageCacheIfNeeded();
        } catch (...) {
            appLogger(lcPlexHome())
                    .debug(QStringLiteral("PlexHomeService: reloading the preference store failed"),
                           errorText(std::current_exception()));
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> PlexHomeService::awaitPendingCommit(const QString &connectionId)
{
    const auto pending = m_pendingCommits.constFind(connectionId);
    if (pending == m_pendingCommits.cend())
        co_return;
    // Copied before the wait, since finishCommit erases the map entry when the write ends. The
    // same holds for the list of values in awaitAllPendingCommits.
    const SharedFuture<void> commit = *pending;
    co_await commit;
}

QCoro::Task<void> PlexHomeService::awaitAllPendingCommits()
{
    const QList<SharedFuture<void>> commits = m_pendingCommits.values();
    for (const SharedFuture<void> &commit : commits)
        co_await commit;
}

void PlexHomeService::onConnectionsChanged(const QList<PlexAccountConnection> &accounts)
{
    if (m_disposed || m_clearing)
        return;
    runDetached(processConnectionsChange(accounts),
                QStringLiteral("PlexHomeService: handling a change of the accounts failed"));
}

// Compares the accounts with m_knownAccountIds: vanished ones are cleaned up one after the other,
// then those without users in memory are refreshed. Having no users is the test, not being new, so
// an account whose earlier fetch failed gets another try with each change.
QCoro::Task<void> PlexHomeService::processConnectionsChange(QList<PlexAccountConnection> accounts)
{
    const LifeGuard::Token life = m_life.token();
    const LifeGuard::Token lifecycle = m_lifecycle.current();
    auto valid = [this, life, lifecycle] { return life.alive() && stillValid(lifecycle); };

    QSet<QString> currentIds;
    QList<PlexAccountConnection> fresh;
    for (const PlexAccountConnection &account : accounts) {
        currentIds.insert(account.id);
        if (!m_users.contains(account.id))
            fresh << account;
    }
    QStringList removed;
    for (const QString &id : std::as_const(m_knownAccountIds))
        if (!currentIds.contains(id))
            removed << id;
    // A QSet has no fixed order; sorting makes the order of the removals predictable.
    removed.sort();
    // Replaced before the first wait, so that another change arriving during the clean-up compares
    // with these accounts and does not remove the same ones again.
    m_knownAccountIds = currentIds;

    bool changed = false;
    for (const QString &id : std::as_const(removed)) {
        // A fetch of the removed account can no longer commit.
        ++m_refreshSequence[id];
        m_inFlight.remove(id);
        // A write already under way is allowed to end, including putting back the earlier users.
        // Clearing the key sooner would let that write fill it again.
        co_await awaitPendingCommit(id);
        if (!valid())
            co_return;
        const std::optional<PlexAccountConnection> again = co_await m_connections->getPlexAccount(id);
        if (!valid())
            co_return;
        // The account came back during the wait. Its users and profile links are kept, and since
        // its fetch was voided above, a new one is started.
        if (again) {
            if (!m_inFlight.contains(id))
                startRefresh(*again);
            continue;
        }
        m_users.remove(id);
        m_cachedText.remove(id);
        m_decoded.remove(id);
        const std::shared_ptr<StorageService> store = co_await storage();
        if (!valid())
            co_return;
        co_await store->clearPlexHomeUsersCache(id);
        if (!valid())
            co_return;
        co_await m_links->removeAllForConnection(id);
        if (!valid())
            co_return;
        changed = true;
    }
    if (changed)
        emitUsers();
    if (!valid())
        co_return;
    for (const PlexAccountConnection &account : std::as_const(fresh))
        if (!m_inFlight.contains(account.id))
            startRefresh(account);
}

QCoro::Task<void> PlexHomeService::reloadFromStorage()
{
    const LifeGuard::Token life = m_life.token();
    co_await start();
    if (!life.alive() || m_disposed || m_clearing)
        co_return;
    const LifeGuard::Token lifecycle = m_lifecycle.current();
    auto valid = [this, life, lifecycle] { return life.alive() && stillValid(lifecycle); };
    co_await reloadStorageCacheIfNeeded();
    if (!valid())
        co_return;
    const std::vector<PlexAccountConnection> accounts = co_await m_connections->listPlexAccounts();
    if (!valid())
        co_return;
    QSet<QString> ids;
    for (const PlexAccountConnection &account : accounts)
        ids.insert(account.id);
    bool changed = false;
    // keys() returns a list of its own, so entries can be removed from the map inside the loop.
    for (const QString &id : m_users.keys()) {
        if (!ids.contains(id)) {
            m_users.remove(id);
            changed = true;
        }
    }
    for (const QString &id : m_cachedText.keys())
        if (!ids.contains(id))
            m_cachedText.remove(id);
    const std::shared_ptr<StorageService> store = co_await storage();
    for (const PlexAccountConnection &account : accounts) {
        if (!valid())
            co_return;
        const std::optional<QString> text = store->getPlexHomeUsersCacheJson(account.id);
        std::optional<QList<PlexHomeUser>> users = decodeCache(account.id, text);
        if (!users) {
            // The users in memory stay, but without a cached text the next refresh cannot count as
            // unchanged, so it writes the store anew.
            m_cachedText.remove(account.id);
            continue;
        }
        m_cachedText.insert(account.id, *text);
        const auto held = m_users.constFind(account.id);
        // Equal encodings count as equal users even when the objects differ, so that such a
        // difference causes no broadcast.
        if (held != m_users.cend()
            && (*held == *users || encodePlexHomeUsersCacheJson(*held) == encodePlexHomeUsersCacheJson(*users)))
            continue;
        m_users.insert(account.id, std::move(*users));
        changed = true;
    }
    if (changed && valid())
        emitUsers();
}

QCoro::Task<void> PlexHomeService::clearAll()
{
    if (m_disposed || m_clearing)
        co_return;
    const LifeGuard::Token life = m_life.token();
    m_clearing = true;
    // Voids the work begun under earlier tokens; the new token tells this call whether dispose has
    // overtaken it.
    const LifeGuard::Token lifecycle = m_lifecycle.begin();
    m_inFlight.clear();
    // stillValid cannot serve here, because it is false as long as m_clearing is set.
    auto overtaken = [this, life, lifecycle] { return !life.alive() || m_disposed || !lifecycle.alive(); };
    std::exception_ptr failure;
    try {
        // Writes under way, and the putting back that follows when they are voided, have to end
        // before the keys are cleared, or they would store users again afterwards.
        co_await awaitAllPendingCommits();
        if (overtaken())
            co_return;
        m_users.clear();
        m_cachedText.clear();
        m_decoded.clear();
        const std::shared_ptr<StorageService> store = co_await storage();
        if (overtaken())
            co_return;
        co_await store->clearAllPlexHomeUsersCache();
        if (overtaken())
            co_return;
        emitUsers();
    } catch (...) {
        failure = std::current_exception();
    }
    // Also reached after a failure, so that an error does not leave refreshes blocked. When
    // dispose has overtaken this call, it has reset the flag itself.
    if (!overtaken())
        m_clearing = false;
    if (failure)
        std::rethrow_exception(failure);
}

// A connection with an empty list is treated like an unknown one. The users are copied, so a later
// refresh does not change a Home already handed out.
std::optional<PlexHome> PlexHomeService::materializePlexHome(const QString &connectionId) const
{
    const auto users = m_users.constFind(connectionId);
    if (users == m_users.cend() || users->isEmpty())
        return std::nullopt;
    return PlexHome{.id = 0, .users = *users};
}

QCoro::Task<std::optional<PlexHome>> PlexHomeService::materializePlexHomeForConnection(QString connectionId)
{
    const LifeGuard::Token life = m_life.token();
    co_await life.guard(start());
    co_return materializePlexHome(connectionId);
}

QCoro::Task<void> PlexHomeService::dispose()
{
    if (m_disposed)
        co_return;
    const LifeGuard::Token life = m_life.token();
    // Set before the first wait, so that refreshes and changes arriving while the writes end are
    // turned away. A second call returns at once and does not wait for those writes.
    m_disposed = true;
    m_clearing = false;
    m_lifecycle.supersede();
    m_inFlight.clear();
    m_refreshTimer.stop();
    m_connectionsWatch.cancel();
    co_await life.guard(awaitAllPendingCommits());
    m_startFuture.reset();
    // From here on emitUsers does nothing. The users in memory are not cleared, so current() and
    // materializePlexHome still answer from them.
    m_broadcastClosed = true;
    m_started = false;
}

} // namespace zorvan
