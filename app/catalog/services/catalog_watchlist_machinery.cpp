/*
 * Maps each membership key to the group of its watchlist entry and answers membership by key
 * lookup. A load gathers pages into a fresh map and publishes it only when finished. A change
 * resolves its ids, edits the published map, announces that, calls the service and, on failure,
 * reverses its own edit. Groups are compared by pointer, not content, so a change can tell its own
 * entry from a later one.
 */
#include "app/catalog/services/catalog_watchlist_machinery.h"

#include "app/catalog/services/catalog_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <exception>
#include <utility>

namespace zorvan {

namespace {

// The keys in their order, each once.
QStringList distinctWatchlistKeys(const QStringList &keys)
{
    QStringList out;
    out.reserve(keys.size());
    for (const QString &key : keys) {
        if (!out.contains(key))
            out << key;
    }
    return out;
}

} // namespace

QCoro::Task<CatalogItemIds> CatalogWatchlistHooks::resolveWatchlistMutationIds(MediaKind, CatalogItemIds ids)
{
    co_return ids;
}

QStringList defaultMembershipKeys(MediaKind kind, const CatalogItemIds &ids)
{
    // The kind in front keeps entries of different kinds with the same id apart.
    const QString prefix = enumName(kind) + QLatin1Char('/');
    QStringList out;
    for (const QString &key : ids.allKeys())
        out << prefix + key;
    return out;
}

CatalogWatchlistMachinery::CatalogWatchlistMachinery(CatalogWatchlistHooks &hooks)
    : m_hooks(hooks), m_notifier(std::make_unique<WatchlistChangeNotifier>())
{}

CatalogWatchlistMachinery::~CatalogWatchlistMachinery()
{
    // Nothing of ours is touched by a wait that ends after this.
    m_life.end();
}

QCoro::Task<void> CatalogWatchlistMachinery::ensureWatchlistLoaded()
{
    if (m_snapshot)
        co_return;
    // A failed page fetch is swallowed by loadWatchlistSnapshot(), so this wait then ends normally
    // with no snapshot, and isOnWatchlist() goes on answering none.
    auto load = [this] { return loadWatchlistSnapshot(); };
    const SharedFuture<void> loading = m_loadCoalescer.run(load);
    co_await loading;
}

QCoro::Task<void> CatalogWatchlistMachinery::loadWatchlistSnapshot()
{
    const LifeGuard::Token life = m_life.token();
    // Read before the first wait, so the catch block below needs no member of an object that may
    // be gone.
    const QString label = m_hooks.watchlistLogLabel();
    // Filled aside and stored whole: readers never see a partial snapshot.
    auto snapshot = std::make_shared<Snapshot>();
    try {
        for (int page = 1;; ++page) {
            const int limit = m_hooks.watchlistPageLimit();
            const WatchlistKeyPage keys = co_await life.guard(m_hooks.fetchWatchlistKeyPage(page, limit));
            for (const QStringList &entry : keys.groups) {
                // The entry's keys share one pointer, which is their identity later. A key listed
                // by two entries ends up with the later one, as insert() replaces.
                const KeyGroup group = std::make_shared<const QStringList>(distinctWatchlistKeys(entry));
                for (const QString &key : *group)
                    snapshot->insert(key, group);
            }
            // Tested before the page cap, so a list ending exactly on the last allowed page is not
            // logged as truncated.
            if (!keys.hasMore)
                break;
            if (page >= m_hooks.watchlistMaxPages()) {
                appLogger(lcCatalog())
                        .warning(QStringLiteral("%1 snapshot truncated at %2 keys (%3 pages)")
                                         .arg(label)
                                         .arg(snapshot->size())
                                         .arg(page));
                break;
            }
        }
    } catch (...) {
        appLogger(lcCatalog())
                .warning(label + QStringLiteral(" snapshot load failed"), errorText(std::current_exception()));
        co_return;
    }
    m_snapshot = std::move(snapshot);
    m_notifier->notify();
}

std::optional<bool> CatalogWatchlistMachinery::isOnWatchlist(MediaKind kind, const CatalogItemIds &ids) const
{
    if (!m_snapshot)
        return std::nullopt;
    // Without keys the answer is false, not none.
    const QStringList keys = m_hooks.membershipKeysFor(kind, ids);
    for (const QString &key : keys) {
        if (m_snapshot->contains(key))
            return true;
    }
    return false;
}

QCoro::Task<void> CatalogWatchlistMachinery::addToWatchlist(MediaKind kind, CatalogItemIds ids)
{
    co_await mutateWatchlist(kind, std::move(ids), true);
}

QCoro::Task<void> CatalogWatchlistMachinery::removeFromWatchlist(MediaKind kind, CatalogItemIds ids)
{
    co_await mutateWatchlist(kind, std::move(ids), false);
}

void CatalogWatchlistMachinery::disposeWatchlistMachinery()
{
    m_notifier->dispose();
}

CatalogWatchlistMachinery::Replaced CatalogWatchlistMachinery::takeGroups(Snapshot &snapshot, const QStringList &keys)
{
    QList<KeyGroup> groups;
    for (const QString &key : keys) {
        // value() gives a null group for an unknown key and inserts nothing; two keys of one entry
        // yield its group once.
        const KeyGroup group = snapshot.value(key);
        if (group && !groups.contains(group))
            groups << group;
    }
    // Every key of each entry goes, also those under ids the caller did not
    // pass; a key another entry took over since stays with that entry.
    Replaced removed;
    for (const KeyGroup &group : groups) {
        for (const QString &key : *group) {
            if (const auto it = snapshot.find(key); it != snapshot.end() && it.value() == group) {
                removed.emplace_back(key, group);
                snapshot.erase(it);
            }
        }
    }
    return removed;
}

QCoro::Task<void> CatalogWatchlistMachinery::mutateWatchlist(MediaKind kind, CatalogItemIds ids, bool add)
{
    const LifeGuard::Token life = m_life.token();
    const CatalogItemIds resolved = co_await m_hooks.resolveWatchlistMutationIds(kind, std::move(ids));
    // m_hooks is used next, so a source destroyed during the lookup must stop here, before the
    // service is called.
    if (!life.alive())
        throw StateError(QStringLiteral("The catalog source closed before its watchlist changed"));
    const QStringList keys = distinctWatchlistKeys(m_hooks.membershipKeysFor(kind, resolved));

    // The optimistic change, and what it replaced for the undo: for an add
    // each key's previous group (none when it had none), for a remove each
    // key taken out with its group.
    std::shared_ptr<Snapshot> edited;
    KeyGroup added;
    Replaced replaced;
    if (m_snapshot && !keys.isEmpty()) {
        if (add) {
            added = std::make_shared<const QStringList>(keys);
            // The old group is read before it is overwritten. If a and b map to G and the add
            // brings a and c, then a and c map to the new group, b stays on G, and the undo list
            // is (a, G), (c, none); a failure puts a back on G and erases c.
            for (const QString &key : keys) {
                replaced.emplace_back(key, m_snapshot->value(key));
                m_snapshot->insert(key, added);
            }
        } else {
            replaced = takeGroups(*m_snapshot, keys);
        }
        if (add || !replaced.empty()) {
            edited = m_snapshot;
            m_notifier->notify();
        }
    }

    std::exception_ptr failure;
    try {
        // Called even when no snapshot was edited. On success no member is touched after this
        // wait, so that path needs no life check.
        co_await m_hooks.performWatchlistMutation(kind, resolved, add);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;

    // alive() has to come before m_snapshot, which is a member and may no longer exist.
    if (edited && life.alive() && m_snapshot == edited) {
        Snapshot &snapshot = *m_snapshot;
        for (const auto &[key, group] : replaced) {
            if (add) {
                // Only keys still on the group this add made.
                const auto it = snapshot.find(key);
                if (it == snapshot.end() || it.value() != added)
                    continue;
                if (group)
                    it.value() = group;
                else
                    snapshot.erase(it);
            } else if (!snapshot.contains(key)) {
                // A key that came back during the call belongs to a newer change and keeps its
                // group.
                snapshot.insert(key, group);
            }
        }
        m_notifier->notify();
    }
    std::rethrow_exception(failure);
}

} // namespace zorvan
