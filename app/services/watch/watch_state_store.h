#pragma once

#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/media/items/media_item.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/services/watch/watch_state_resolver.h"
#include "app/utils/base_notifier.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace zorvan {

// One patch for one item, as hydrated from the offline watch actions of the
// application database (key: "<clientScopeId>:<itemId>" or the global key).
struct HydratedWatchStatePatch
{
    QString key;
    WatchStateSnapshot snapshot;
    qint64 updatedAt = 0; // ms
    qint64 rowId = 0;
};

// The latest known watch-state change of every item, applied on top of any item
// a screen is about to show so that every copy agrees without a refetch.
// Patches come from this run's watch-state events, from promotions that say a
// pending change reached its server, and from hydrated offline actions. They
// are scoped to the active profile and to the active client scope of each
// server; an acknowledged patch gives way to server data observed after it.
// One store per profile session. UI thread only.
class WatchStateStore : public DisposableChangeNotifier
{
    Q_OBJECT
public:
    // An object compared by identity: a ticket of another store's (or another
    // life's) generation records nothing.
    using Generation = std::shared_ptr<const int>;

    // Listens to the context's watch-state events and patch promotions.
    WatchStateStore(WatchStateNotifier &events, WatchPatchPromotionNotifier &promotions, QObject *parent = nullptr);
    ~WatchStateStore() override;

    void setActiveProfileId(const std::optional<QString> &profileId);
    // Keeps the scopes that are set, non-empty and differ from their server id.
    void setActiveClientScopesByServer(const std::map<QString, std::optional<QString>> &scopes);
    void setHydratedPatches(const QList<HydratedWatchStatePatch> &patches);

    // The observation ticket a provider takes just before it fetches items.
    const Generation &generation() const { return m_generation; }
    qint64 sequence() const { return m_sequence; }
    // After the fetch: the fetched items, each with the client scope it came
    // through, recorded with the ticket taken before the fetch.
    void recordObservations(const QList<std::pair<QString, MediaItem>> &observed, const Generation &generation,
                            qint64 stamp);

    std::optional<WatchStateSnapshot> patchForItem(const MediaItem &item) const;
    static MediaItem applyPatch(const MediaItem &item, const std::optional<WatchStateSnapshot> &snapshot);
    MediaItem apply(const MediaItem &item) const { return applyPatch(item, patchForItem(item)); }
    // The input itself when no patch exists at all.
    QList<MediaItem> applyAll(const QList<MediaItem> &items) const;

    // Stops listening to events and promotions, then disposes the notifier.
    void dispose() override;

    bool hasPatches() const { return !m_live.isEmpty() || !m_hydrated.isEmpty(); }

private:
    struct PatchEntry
    {
        WatchStateSnapshot snapshot;
        qint64 timestampMs = 0;
        qint64 sequence = 0;
        bool live = false;
        bool acknowledged = false;
        std::optional<WatchPatchId> patchId;

        PatchEntry acknowledgedAt(qint64 newSequence) const
        {
            return {snapshot, timestampMs, newSequence, true, true, patchId};
        }
        bool isNewerThan(const PatchEntry &other) const;
        friend bool operator==(const PatchEntry &, const PatchEntry &) = default;
    };

    void onEvent(const WatchStateEvent &event);
    void onPromotion(const WatchPatchPromotion &promotion);

    // The candidate keys of an item id on a server: the scoped key first when
    // the server has an active scope, then the plain one. `visit` returns true
    // to stop.
    template <typename F>
    bool forEachCandidate(QStringView serverId, QStringView itemId, F &&visit) const;
    template <typename F>
    bool forEachCandidateOfKey(const QString &key, F &&visit) const;
    const QString &scratchKey(QStringView serverOrScope, QStringView itemId) const;
    const PatchEntry *entryForCandidates(QStringView serverId, QStringView itemId, std::optional<qint64> stamp) const;
    const PatchEntry *entryForKey(const QString &key, std::optional<qint64> stamp) const;
    const PatchEntry *entryAt(const QString &key, std::optional<qint64> stamp) const;
    bool hasSuppressibleEntry(const MediaItem &item) const;
    void indexKey(const QString &key);
    void reindexKeys();
    bool mayHavePatch(const MediaItem &item) const;

    WatchStateNotifier &m_events;
    WatchPatchPromotionNotifier &m_promotions;
    void indexPatch(const QString &key, const std::optional<WatchPatchId> &patchId);
    void unindexPatch(const QString &key, const std::optional<WatchPatchId> &patchId);

    QHash<QString, PatchEntry> m_live;
    // When each live key first got a patch; a promotion acknowledges the
    // earliest key holding its patch.
    QHash<QString, qint64> m_liveRank;
    qint64 m_nextRank = 0;
    // The live keys holding each patch id, by rank.
    QHash<WatchPatchId, std::map<qint64, QString>> m_liveByPatch;
    QHash<QString, PatchEntry> m_hydrated;
    std::optional<QString> m_profileId;
    QHash<QString, QString> m_scopes; // server id -> client scope id
    qint64 m_sequence = 0;
    QHash<QString, qint64> m_observations;
    Generation m_generation = std::make_shared<const int>(0);
    mutable QString m_scratch; // key buffer of the read path
    QSet<QString> m_idSuffixes; // every text after a colon of a patch key
    NotifierSubscription m_eventSubscription;
    NotifierSubscription m_promotionSubscription;
};

// Reading items through the store that a screen's profile session provides
// (nullptr when none is provided: the items come back unchanged).
namespace WatchStateResolution {
MediaItem readFreshWatchState(const WatchStateStore *store, const MediaItem &item);
QList<MediaItem> readFreshWatchStateAll(const WatchStateStore *store, const QList<MediaItem> &items);
} // namespace WatchStateResolution

// Follows one item through the store: `item()` is the item with its newest
// watch state, and itemChanged() fires only when that item's own patch
// changes, so a view rebuilds only for its item.
class FreshWatchState : public QObject
{
    Q_OBJECT
public:
    FreshWatchState(WatchStateStore *store, MediaItem item, QObject *parent = nullptr);
    MediaItem item() const;

Q_SIGNALS:
    void itemChanged();

private:
    QPointer<WatchStateStore> m_store;
    MediaItem m_item;
    std::optional<WatchStateSnapshot> m_selected;
};

} // namespace zorvan
