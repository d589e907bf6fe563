/*
 * Keeps live patches from events and hydrated patches from stored actions in two hashes, and picks
 * the one that applies when an item is read. Writers update the hashes together with their rank,
 * patch-id and suffix indexes, then notify. A read tries the scoped key before the plain one, lets
 * entryAt choose between live and hydrated, and then weighs the item's entry against its parents'.
 * A provider takes generation() and sequence() before a fetch and hands both to recordObservations
 * afterwards; that stamp later hides acknowledged entries the fetch already reflects.
 */
#include "app/services/watch/watch_state_store.h"

#include "app/media/events/global_key_utils.h"
#include "app/media/items/server_id.h"
#include "app/utils/clock.h"

namespace zorvan {

// A hydrated entry carries its row id as sequence, a live one the store's counter, so the two
// numbers are not comparable. The live test therefore comes first: at equal timestamps a live
// entry with sequence 3 beats a hydrated one with row id 50. Identical ranks give false both ways.
bool WatchStateStore::PatchEntry::isNewerThan(const PatchEntry &other) const
{
    if (timestampMs != other.timestampMs)
        return timestampMs > other.timestampMs;
    if (live != other.live)
        return live;
    return sequence > other.sequence;
}

// For example, "a:b:7" adds "b:7" and "7". A key without a colon adds nothing.
void WatchStateStore::indexKey(const QString &key)
{
    // Every text after a colon: the item id of "<server or scope>:<itemId>"
    // is one of them, whatever colons either part holds.
    for (qsizetype colon = key.indexOf(QLatin1Char(':')); colon >= 0; colon = key.indexOf(QLatin1Char(':'), colon + 1))
        m_idSuffixes.insert(key.mid(colon + 1));
}

// Rebuilt whole because the set doesn't count its users: when a hydrated key goes, another key may
// still need the same suffix. onEvent only adds keys, so it calls indexKey alone.
void WatchStateStore::reindexKeys()
{
    m_idSuffixes.clear();
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        indexKey(it.key());
    for (auto it = m_hydrated.cbegin(); it != m_hydrated.cend(); ++it)
        indexKey(it.key());
}

WatchStateStore::WatchStateStore(WatchStateNotifier &events, WatchPatchPromotionNotifier &promotions, QObject *parent)
    : DisposableChangeNotifier(parent), m_events(events), m_promotions(promotions)
{
    m_eventSubscription = m_events.listen([this](const WatchStateEvent &e) { onEvent(e); });
    m_promotionSubscription = m_promotions.listen([this](const WatchPatchPromotion &p) { onPromotion(p); });
}

WatchStateStore::~WatchStateStore() = default;

void WatchStateStore::dispose()
{
    // Cancelled first, so that no event or promotion arrives once the base class is disposed.
    m_eventSubscription.cancel();
    m_promotionSubscription.cancel();
    DisposableChangeNotifier::dispose();
}

// ---- state changes --------------------------------------------------------

void WatchStateStore::setActiveProfileId(const std::optional<QString> &profileId)
{
    if (profileId == m_profileId)
        return;
    m_profileId = profileId;
    if (m_live.isEmpty() && m_hydrated.isEmpty() && m_observations.isEmpty())
        return;
    // The sequence and rank counters run on, so numbers given out before the switch are not
    // reused.
    m_live.clear();
    m_liveRank.clear();
    m_liveByPatch.clear();
    m_hydrated.clear();
    m_observations.clear();
    m_idSuffixes.clear();
    safeNotifyListeners();
}

void WatchStateStore::setActiveClientScopesByServer(const std::map<QString, std::optional<QString>> &scopes)
{
    QHash<QString, QString> kept;
    // A scope equal to its server id would only make lookups try the same key twice. From {s1:
    // "c1", s2: "s2", s3: unset} just s1 -> "c1" is kept.
    for (const auto &[serverId, scope] : scopes) {
        if (scope && !scope->isEmpty() && *scope != serverId)
            kept.insert(serverId, *scope);
    }
    if (kept == m_scopes)
        return;
    m_scopes = kept;
    // Patches keep the keys they were stored under; a new scope only changes which keys lookups
    // try. Without patches the scopes still matter to the next onEvent, but no reader sees a
    // difference yet.
    if (hasPatches())
        safeNotifyListeners();
}

void WatchStateStore::setHydratedPatches(const QList<HydratedWatchStatePatch> &patches)
{
    QHash<QString, PatchEntry> built;
    for (const HydratedWatchStatePatch &p : patches) {
        const PatchEntry entry{p.snapshot, p.updatedAt, p.rowId, false, false, std::nullopt};
        const auto it = built.constFind(p.key);
        // Rows may repeat a key. At the same updatedAt the higher row id wins, so row 4 replaces
        // row 3; on a full tie the first row stays.
        if (it != built.cend() && !entry.isNewerThan(*it))
            continue;
        built.insert(p.key, entry);
    }
    if (built == m_hydrated)
        return;
    m_hydrated = std::move(built);
    reindexKeys();
    safeNotifyListeners();
}

void WatchStateStore::onEvent(const WatchStateEvent &event)
{
    const WatchStateSnapshot snapshot = WatchStateResolver::fromEvent(event);
    // Leaves an earlier patch of the item in place, as this event says nothing that could replace
    // it.
    if (!snapshot.setsAnything())
        return;
    const QString scope = m_scopes.value(event.serverId);
    const QString cache = event.cacheServerId.value_or(QString());
    if (!scope.isEmpty() && !cache.isEmpty() && cache != event.serverId && cache != scope)
        return; // made under another client scope of the same server
    const QString &target = scope.isEmpty() ? cache : scope;
    // The key must match what forEachCandidate builds. For item "7" of server "s1" with active
    // scope "c1" it is "c1:7"; with no active scope but cache id "c2" it is "c2:7", which lookups
    // for s1 reach once c2 becomes its scope.
    const QString key =
            !target.isEmpty() && target != event.serverId ? buildGlobalKey(target, event.itemId) : event.globalKey;
    // The old patch id has to leave the index before the insert below overwrites it. The key keeps
    // its first rank, so a repeated change doesn't move it behind other keys.
    if (const auto existing = m_live.constFind(key); existing != m_live.cend()) {
        unindexPatch(key, existing->patchId);
    } else {
        m_liveRank.insert(key, m_nextRank++);
        indexKey(key);
    }
    // The incremented sequence is above every stamp taken from sequence() so far, so a fetch
    // already under way cannot hide this change, even one the server has acknowledged.
    m_live.insert(
            key, PatchEntry{snapshot, appClock().nowMs(), ++m_sequence, true, event.serverAcknowledged, event.patchId});
    indexPatch(key, event.patchId);
    safeNotifyListeners();
}

// Reads the key's rank, so the rank must be stored first; a missing one would read as 0, the rank
// of the first key.
void WatchStateStore::indexPatch(const QString &key, const std::optional<WatchPatchId> &patchId)
{
    if (patchId)
        m_liveByPatch[*patchId].emplace(m_liveRank.value(key), key);
}

void WatchStateStore::unindexPatch(const QString &key, const std::optional<WatchPatchId> &patchId)
{
    if (!patchId)
        return;
    const auto it = m_liveByPatch.find(*patchId);
    if (it == m_liveByPatch.end())
        return;
    it->erase(m_liveRank.value(key));
    // No empty map stays behind, which lets onPromotion take begin() unchecked.
    if (it->empty())
        m_liveByPatch.erase(it);
}

void WatchStateStore::onPromotion(const WatchPatchPromotion &promotion)
{
    const auto keys = m_liveByPatch.constFind(promotion.patchId);
    if (keys == m_liveByPatch.cend())
        return;
    // The map is ordered by rank, so begin() is the earliest key. The entry keeps its timestamp
    // but gets a new sequence: if a fetch took stamp 5 and the promotion then assigns 6, that
    // fetch cannot hide the entry, while one started afterwards with stamp 6 can.
    const auto it = m_live.find(keys->begin()->second);
    if (it == m_live.end())
        return;
    *it = it->acknowledgedAt(++m_sequence);
    safeNotifyListeners();
}

// ---- reading --------------------------------------------------------------

const QString &WatchStateStore::scratchKey(QStringView serverOrScope, QStringView itemId) const
{
    // The returned reference points into the shared buffer and holds only until the next call, so
    // visitors must use the key at once and not keep it.
    m_scratch.resize(0); // keeps the buffer between lookups
    m_scratch.append(serverOrScope).append(QLatin1Char(':')).append(itemId);
    return m_scratch;
}

template <typename F>
bool WatchStateStore::forEachCandidate(QStringView serverId, QStringView itemId, F &&visit) const
{
    if (!m_scopes.isEmpty()) {
        const auto scope = m_scopes.constFind(serverId.toString());
        if (scope != m_scopes.cend() && visit(scratchKey(*scope, itemId)))
            return true;
    }
    return visit(scratchKey(serverId, itemId));
}

template <typename F>
bool WatchStateStore::forEachCandidateOfKey(const QString &key, F &&visit) const
{
    // Splits at the first colon: with s1 scoped to "c1", "s1:a:7" is tried as "c1:a:7" and then as
    // given. A key with no server part is visited once, unchanged.
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon <= 0 || m_scopes.isEmpty())
        return visit(key);
    const auto scope = m_scopes.constFind(key.left(colon));
    if (scope != m_scopes.cend() && visit(scratchKey(*scope, QStringView(key).mid(colon + 1))))
        return true;
    return visit(key);
}

const WatchStateStore::PatchEntry *WatchStateStore::entryAt(const QString &key, std::optional<qint64> stamp) const
{
    const PatchEntry *live = nullptr;
    if (!m_live.isEmpty()) {
        if (const auto it = m_live.constFind(key); it != m_live.cend()) {
            // Only an acknowledged entry can be hidden: with sequence 6, stamp 6 hides it and
            // stamp 5 does not. A pending change stays visible whatever was fetched.
            if (!(it->acknowledged && stamp && *stamp >= it->sequence))
                live = &*it;
        }
    }
    if (m_hydrated.isEmpty())
        return live;
    const auto hydrated = m_hydrated.constFind(key);
    if (hydrated == m_hydrated.cend())
        return live;
    // The stamp does not affect hydrated entries, so one of them answers when the live entry is
    // hidden. The pointer is valid only until the hashes change.
    return live && live->isNewerThan(*hydrated) ? live : &*hydrated;
}

const WatchStateStore::PatchEntry *WatchStateStore::entryForCandidates(QStringView serverId, QStringView itemId,
                                                                       std::optional<qint64> stamp) const
{
    const PatchEntry *found = nullptr;
    // The first key with a visible entry ends the search, so a scoped entry wins over a plain one
    // even if the plain one is newer.
    forEachCandidate(serverId, itemId, [&](const QString &key) { return (found = entryAt(key, stamp)) != nullptr; });
    return found;
}

const WatchStateStore::PatchEntry *WatchStateStore::entryForKey(const QString &key, std::optional<qint64> stamp) const
{
    const PatchEntry *found = nullptr;
    forEachCandidateOfKey(key, [&](const QString &k) { return (found = entryAt(k, stamp)) != nullptr; });
    return found;
}

bool WatchStateStore::mayHavePatch(const MediaItem &item) const
{
    // No key ends in the item's id or a parent's id: nothing can apply.
    return m_idSuffixes.contains(item.id()) || (item.parentId() && m_idSuffixes.contains(*item.parentId()))
            || (item.grandparentId() && m_idSuffixes.contains(*item.grandparentId()));
}

std::optional<WatchStateSnapshot> WatchStateStore::patchForItem(const MediaItem &item) const
{
    if (!hasPatches())
        return std::nullopt;
    const bool validServer = item.serverId() && ServerId::isValid(*item.serverId());
    // The suffix check is limited to items with a valid server, whose candidate keys contain a
    // colon. Without one, a parent id is looked up as a whole key and may have no colon, which the
    // suffix set would miss.
    if (validServer && !mayHavePatch(item))
        return std::nullopt;
    const QString globalKey = validServer ? QString() : item.globalKey(); // only needed without a server
    const QStringView serverId = validServer ? QStringView(*item.serverId()) : QStringView();

    // The item's own stamp is used for its parents' entries as well.
    std::optional<qint64> stamp;
    if (!m_observations.isEmpty()) {
        const auto firstCandidate = [&](const QString &first) {
            if (const auto it = m_observations.constFind(first); it != m_observations.cend())
                stamp = *it;
            return true; // only the first candidate counts
        };
        if (validServer)
            forEachCandidate(serverId, item.id(), firstCandidate);
        else
            forEachCandidateOfKey(globalKey, firstCandidate);
    }

    // The item's own entry, then its parents' (by server id when it has a valid one).
    const PatchEntry *choice =
            validServer ? entryForCandidates(serverId, item.id(), stamp) : entryForKey(globalKey, stamp);
    for (const std::optional<QString> *parent : {&item.parentId(), &item.grandparentId()}) {
        if (!*parent)
            continue;
        const PatchEntry *entry =
                validServer ? entryForCandidates(serverId, **parent, stamp) : entryForKey(**parent, stamp);
        // A parent's patch wins only when strictly newer; on a tie the nearer entry stays. If the
        // item was marked at 1000 and its parent at 2000, the parent's snapshot is used whole, not
        // merged.
        if (entry && (!choice || entry->isNewerThan(*choice)))
            choice = entry;
    }
    return choice ? std::optional<WatchStateSnapshot>(choice->snapshot) : std::nullopt;
}

MediaItem WatchStateStore::applyPatch(const MediaItem &item, const std::optional<WatchStateSnapshot> &snapshot)
{
    return snapshot ? snapshot->apply(item) : item;
}

QList<MediaItem> WatchStateStore::applyAll(const QList<MediaItem> &items) const
{
    if (!hasPatches())
        return items;
    QList<MediaItem> out;
    out.reserve(items.size());
    for (const MediaItem &item : items)
        out.append(apply(item));
    return out;
}

// ---- observations ---------------------------------------------------------

bool WatchStateStore::hasSuppressibleEntry(const MediaItem &item) const
{
    // An observation only matters where entryAt could hide an acknowledged entry, so items without
    // one are not recorded.
    const auto suppressible = [&](const QString &key) {
        const auto it = m_live.constFind(key);
        return it != m_live.cend() && it->acknowledged;
    };
    if (forEachCandidateOfKey(item.globalKey(), suppressible))
        return true;
    const bool validServer = item.serverId() && ServerId::isValid(*item.serverId());
    for (const QString &parent : item.parentChain()) {
        if (validServer ? forEachCandidate(*item.serverId(), parent, suppressible)
                        : forEachCandidateOfKey(parent, suppressible))
            return true;
    }
    return false;
}

void WatchStateStore::recordObservations(const QList<std::pair<QString, MediaItem>> &observed,
                                         const Generation &generation, qint64 stamp)
{
    // The pointers are compared, not the integers they hold.
    if (generation != m_generation || m_live.isEmpty())
        return;
    bool recorded = false;
    for (const auto &[clientScope, item] : observed) {
        if (!hasSuppressibleEntry(item))
            continue;
        // Matches the first candidate patchForItem reads: item "7" of "s1" fetched through active
        // scope "c1" is stored as "c1:7".
        const QString key = !clientScope.isEmpty() && clientScope != item.serverId().value_or(QString())
                ? buildGlobalKey(ServerId(clientScope).value(), item.id())
                : item.globalKey();
        // Stamps only rise, since fetches can finish out of order: after stamp 8, a late result
        // with stamp 5 changes nothing and causes no notification.
        auto it = m_observations.find(key);
        if (it == m_observations.end())
            m_observations.insert(key, stamp);
        else if (*it < stamp)
            *it = stamp;
        else
            continue;
        recorded = true;
    }
    if (recorded)
        safeNotifyListeners();
}

// ---- screens --------------------------------------------------------------

MediaItem WatchStateResolution::readFreshWatchState(const WatchStateStore *store, const MediaItem &item)
{
    return store ? store->apply(item) : item;
}

QList<MediaItem> WatchStateResolution::readFreshWatchStateAll(const WatchStateStore *store,
                                                              const QList<MediaItem> &items)
{
    return store ? store->applyAll(items) : items;
}

FreshWatchState::FreshWatchState(WatchStateStore *store, MediaItem item, QObject *parent)
    : QObject(parent), m_store(store), m_item(std::move(item))
{
    if (!store)
        return;
    m_selected = store->patchForItem(m_item);
    // Having this object as context ends the connection when it is destroyed.
    connect(store, &WatchStateStore::changed, this, [this] {
        auto selected = m_store ? m_store->patchForItem(m_item) : std::nullopt;
        if (selected == m_selected)
            return;
        // Stored before the signal, so a handler calling item() gets the new state. m_item itself
        // stays unpatched, and a patch that disappears brings back the original values.
        m_selected = std::move(selected);
        Q_EMIT itemChanged();
    });
}

MediaItem FreshWatchState::item() const
{
    return WatchStateStore::applyPatch(m_item, m_selected);
}

} // namespace zorvan
