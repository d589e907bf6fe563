/*
 * Overlays watch-state changes on media items that were loaded earlier. Live patches come from
 * events, hydrated ones are handed in as a whole set, and both are looked up by global key, the
 * active client scope's key before the plain server key. A read takes the newest patch among the
 * item and its parents. Observations carry a stamp that hides the acknowledged live patches it
 * already covers, so events, promotions and stamps share one number line, m_sequence. Changes end
 * in a notification, on which FreshWatchState looks its item up again.
 */
#include "app/providers/watch_state_store.h"

#include "app/media/server_id.h"
#include "app/utils/clock.h"
#include "app/utils/global_key_utils.h"

namespace zorvan {

bool WatchStateStore::PatchEntry::isNewerThan(const PatchEntry &other) const
{
    // Time decides first. At the same millisecond a live entry wins over a hydrated one before the
    // sequences are looked at, because those are different numbers: live entry 3 beats the
    // hydrated row 900.
    if (timestampMs != other.timestampMs)
        return timestampMs > other.timestampMs;
    if (live != other.live)
        return live;
    // Reached only by two entries of the same kind. Equal entries are not newer in either
    // direction, so a caller keeps the one it has.
    return sequence > other.sequence;
}

WatchStateStore::WatchStateStore(WatchStateNotifier &events, WatchPatchPromotionNotifier &promotions,
                                 QObject *parent)
    : DisposableChangeNotifier(parent), m_events(events), m_promotions(promotions)
{
    // Both callbacks capture this, so dispose() cancels the subscriptions before the base class
    // shuts down.
    m_eventSubscription = m_events.listen([this](const WatchStateEvent &e) { onEvent(e); });
    m_promotionSubscription = m_promotions.listen([this](const WatchPatchPromotion &p) { onPromotion(p); });
}

WatchStateStore::~WatchStateStore() = default;

void WatchStateStore::dispose()
{
    m_eventSubscription.cancel();
    m_promotionSubscription.cancel();
    DisposableChangeNotifier::dispose();
}

// ---- state changes --------------------------------------------------------

void WatchStateStore::setActiveProfileId(const std::optional<QString> &profileId)
{
    // Setting the same profile again must not drop its patches.
    if (profileId == m_profileId)
        return;
    m_profileId = profileId;
    if (m_live.isEmpty() && m_hydrated.isEmpty() && m_observations.isEmpty())
        return;
    // Patches and observations belong to the profile that was active. m_sequence is not reset, so
    // an event under the new profile gets a higher number than any before it.
    m_live.clear();
    m_liveOrder.clear();
    m_hydrated.clear();
    m_observations.clear();
    safeNotifyListeners();
}

void WatchStateStore::setActiveClientScopesByServer(const std::map<QString, std::optional<QString>> &scopes)
{
    QHash<QString, QString> kept;
    for (const auto &[serverId, scope] : scopes) {
        // A scope that is missing, empty or equal to the server id would only lead to the plain
        // key again, so it is left out and the lookup goes straight to that key.
        if (scope && !scope->isEmpty() && *scope != serverId)
            kept.insert(serverId, *scope);
    }
    if (kept == m_scopes)
        return;
    m_scopes = kept;
    // Without patches no lookup can change its answer, so the new scopes are stored silently.
    if (hasPatches())
        safeNotifyListeners();
}

void WatchStateStore::setHydratedPatches(const QList<HydratedWatchStatePatch> &patches)
{
    QHash<QString, PatchEntry> built;
    for (const HydratedWatchStatePatch &p : patches) {
        // The row id serves as the sequence, and the entry is neither live nor acknowledged.
        const PatchEntry entry{p.snapshot, p.updatedAt, p.rowId, false, false, std::nullopt};
        const auto it = built.constFind(p.key);
        // For a repeated key the later row wins, whatever the order of the list: after (time 100,
        // row 7), the row (100, 9) replaces it and (90, 12) is skipped.
        if (it != built.cend()
            && !(p.updatedAt > it->timestampMs || (p.updatedAt == it->timestampMs && p.rowId > it->sequence)))
            continue;
        built.insert(p.key, entry);
    }
    if (built == m_hydrated)
        return;
    // The new set replaces the old one, so a key that is missing from it loses its hydrated patch.
    m_hydrated = std::move(built);
    safeNotifyListeners();
}

void WatchStateStore::onEvent(const WatchStateEvent &event)
{
    const WatchStateSnapshot snapshot = WatchStateResolver::fromEvent(event);
    if (!snapshot.setsAnything())
        return;
    // With scope "s2" active for server "s1", an event whose cache id is "s3" is dropped, while
    // one with "s1", "s2" or no cache id goes on.
    const QString scope = m_scopes.value(event.serverId);
    const QString cache = event.cacheServerId.value_or(QString());
    if (!scope.isEmpty() && !cache.isEmpty() && cache != event.serverId && cache != scope)
        return; // made under another client scope of the same server
    const QString &target = scope.isEmpty() ? cache : scope;
    // The patch is stored under the active scope, else under the event's cache id, else under its
    // own global key. A scoped key is the one forEachCandidate() tries first.
    const QString key = !target.isEmpty() && target != event.serverId ? buildGlobalKey(target, event.itemId)
                                                                       : event.globalKey;
    // m_liveOrder holds a key once, at the place of its first event; a later event replaces the
    // patch but not the place.
    if (!m_live.contains(key))
        m_liveOrder.append(key);
    m_live.insert(key, PatchEntry{snapshot, appClock().nowMs(), ++m_sequence, true, event.serverAcknowledged,
                                  event.patchId});
    safeNotifyListeners();
}

void WatchStateStore::onPromotion(const WatchPatchPromotion &promotion)
{
    for (const QString &key : std::as_const(m_liveOrder)) {
        auto it = m_live.find(key);
        // The promotion applies to the entry that still carries its patch id. If a later event has
        // replaced that entry under the same key, nothing matches and the newer patch stays as it
        // is.
        if (it == m_live.end() || it->patchId != promotion.patchId)
            continue;
        *it = it->acknowledgedAt(++m_sequence);
        safeNotifyListeners();
        return;
    }
}

// ---- reading --------------------------------------------------------------

template <typename F>
bool WatchStateStore::forEachCandidate(const QString &serverId, const QString &itemId, F &&visit) const
{
    // Visits the scoped key first, then the plain one, and stops as soon as visit returns true.
    // The result tells whether one of them was accepted.
    if (!m_scopes.isEmpty()) {
        const auto scope = m_scopes.constFind(serverId);
        if (scope != m_scopes.cend() && visit(buildGlobalKey(*scope, itemId)))
            return true;
    }
    return visit(buildGlobalKey(serverId, itemId));
}

// The same walk for a key that already joins server and item: "s1:42" with scope "s2" tries the
// key of "s2" and "42", then "s1:42" itself. Without a server part before a colon the key is
// visited as it is.
template <typename F>
bool WatchStateStore::forEachCandidateOfKey(const QString &key, F &&visit) const
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon <= 0 || m_scopes.isEmpty())
        return visit(key);
    // The split is at the first colon, so an item id may hold colons of its own.
    const auto scope = m_scopes.constFind(key.left(colon));
    if (scope != m_scopes.cend() && visit(buildGlobalKey(*scope, QStringView(key).mid(colon + 1))))
        return true;
    return visit(key);
}

std::optional<WatchStateStore::PatchEntry> WatchStateStore::entryAt(const QString &key,
                                                                    std::optional<qint64> stamp) const
{
    std::optional<PatchEntry> live;
    if (const auto it = m_live.constFind(key); it != m_live.cend()) {
        // An acknowledged live patch is hidden once the item was observed at or after it: sequence
        // 5 is hidden by stamp 5 or 8 but not by 4. An unacknowledged one stays whatever the
        // stamp, and a hydrated patch is not subject to stamps.
        if (!(it->acknowledged && stamp && *stamp >= it->sequence))
            live = *it;
    }
    const auto hydrated = m_hydrated.constFind(key);
    if (hydrated == m_hydrated.cend())
        return live;
    if (live && live->isNewerThan(*hydrated))
        return live;
    return *hydrated;
}

std::optional<WatchStateStore::PatchEntry> WatchStateStore::entryForCandidates(const QString &serverId,
                                                                               const QString &itemId,
                                                                               std::optional<qint64> stamp) const
{
    std::optional<PatchEntry> found;
    // The assignment doubles as the test, so the walk ends at the first key with an entry, even if
    // the other key holds a newer one.
    forEachCandidate(serverId, itemId, [&](const QString &key) { return bool(found = entryAt(key, stamp)); });
    return found;
}

std::optional<WatchStateStore::PatchEntry> WatchStateStore::entryForKey(const QString &key,
                                                                        std::optional<qint64> stamp) const
{
    std::optional<PatchEntry> found;
    forEachCandidateOfKey(key, [&](const QString &k) { return bool(found = entryAt(k, stamp)); });
    return found;
}

std::optional<WatchStateSnapshot> WatchStateStore::patchForItem(const MediaItem &item) const
{
    if (!hasPatches())
        return std::nullopt;
    const auto serverId = ServerId::tryParse(item.serverId());
    // Keys of the item and its parents: by server id when it has a valid one.
    const auto entryOf = [&](const QString &id, std::optional<qint64> stamp) {
        return serverId ? entryForCandidates(serverId->value(), id, stamp) : entryForKey(id, stamp);
    };

    // The item's own observation also judges the patches of its parents below.
    std::optional<qint64> stamp;
    if (!m_observations.isEmpty()) {
        const auto firstCandidate = [&](const QString &first) {
            if (const auto it = m_observations.constFind(first); it != m_observations.cend())
                stamp = *it;
            return true; // only the first candidate counts
        };
        if (serverId)
            forEachCandidate(serverId->value(), item.id(), firstCandidate);
        else
            forEachCandidateOfKey(item.globalKey(), firstCandidate);
    }

    // Without a valid server id the item goes by its global key and the parents by their ids as
    // given.
    std::optional<PatchEntry> choice = serverId ? entryOf(item.id(), stamp) : entryForKey(item.globalKey(), stamp);
    for (const QString &parent : item.parentChain()) {
        const auto entry = entryOf(parent, stamp);
        // Only a strictly newer parent patch takes over, so a tie keeps the item's own. An item
        // patched at 1000 under a parent patched at 2000 shows the parent's state; the two
        // snapshots are not merged.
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
    // Saves a lookup for each item; the returned QList shares its data with the caller's.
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
    // Only acknowledged live entries can be hidden by a stamp in entryAt(), so an observation of
    // any other item would have no effect and is not stored.
    const auto suppressible = [&](const QString &key) {
        const auto it = m_live.constFind(key);
        return it != m_live.cend() && it->acknowledged;
    };
    if (forEachCandidateOfKey(item.globalKey(), suppressible))
        return true;
    const auto serverId = ServerId::tryParse(item.serverId());
    for (const QString &parent : item.parentChain()) {
        if (serverId ? forEachCandidate(serverId->value(), parent, suppressible)
                     : forEachCandidateOfKey(parent, suppressible))
            return true;
    }
    return false;
}

void WatchStateStore::recordObservations(const QList<std::pair<QString, MediaItem>> &observed,
                                         const Generation &generation, qint64 stamp)
{
    // Items observed under another generation are dropped, and without live patches there is
    // nothing to hide.
    if (generation != m_generation || m_live.isEmpty())
        return;
    bool recorded = false;
    for (const auto &[clientScope, item] : observed) {
        if (!hasSuppressibleEntry(item))
            continue;
        // Recorded under the scope the item was loaded with, which is the first key patchForItem()
        // asks for while that scope is active.
        const QString key = !clientScope.isEmpty() && clientScope != item.serverId().value_or(QString())
                                ? buildGlobalKey(ServerId(clientScope).value(), item.id())
                                : item.globalKey();
        // A stamp only rises: 5 followed by 8 gives 8, and a late 6 changes nothing and causes no
        // notification.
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
    // Taken before connecting, so the first item() is already patched and no signal is needed for
    // it.
    m_selected = store->patchForItem(m_item);
    connect(store, &WatchStateStore::changed, this, [this] {
        auto selected = m_store ? m_store->patchForItem(m_item) : std::nullopt;
        // The store notifies for changes to any item; comparing the chosen snapshot keeps
        // unrelated ones from reaching the view.
        if (selected == m_selected)
            return;
        m_selected = std::move(selected);
        Q_EMIT itemChanged();
    });
}

// The patch is applied to the untouched m_item on each call, so successive patches do not pile up.
MediaItem FreshWatchState::item() const { return WatchStateStore::applyPatch(m_item, m_selected); }

} // namespace zorvan
