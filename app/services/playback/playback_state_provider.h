#pragma once

#include "app/media/items/media_item.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/models/plex/plex_response_models.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// A list played as a queue kept by the application (servers without play
// queues of their own, or a series' episodes): the items in play order, the
// one to start at and whether the order was shuffled.
struct LocalPlayQueue
{
    QList<MediaItem> items;
    int currentIndex = 0;
    bool shuffled = false;
};

// How a step through the queue ended: `found` an item, the queue ends on that
// side (`boundary`), no queue applies to the item (`unavailable`), or a queue
// applies but the step could not be resolved (`failed`, worth a later retry).
ZORVAN_ENUM(QueueNavigationStatus, found, boundary, unavailable, failed)

// "QueueNavigationStatus.found".
QString queueNavigationStatusText(QueueNavigationStatus status);

struct QueueNavigationResult
{
    QueueNavigationStatus status = QueueNavigationStatus::unavailable;
    // Only with `found`.
    std::optional<MediaItem> item;
};

// Fetches a window of a server play queue: the queue's id, the play-queue
// item id to centre on (in decimal) and the window's size; none when the
// server gave nothing. May fail.
using PlayQueueWindowLoader =
        std::function<QCoro::Task<std::optional<PlayQueueResponse>>(qint64 playQueueId, QString center, int window)>;

// The one active play queue of a profile session: a server play queue held a
// window of 50 items at a time, or a local queue built by the application.
// Answers the current item, the next and previous items (stepping over the
// items that share one file with the current one), and the play-queue item id
// of any item. It never throws to its callers; after dispose() it notifies no
// one. UI thread only; it may be destroyed while a step awaits a window load.
class PlaybackStateProvider : public DisposableChangeNotifier
{
    Q_OBJECT
public:
    static constexpr int kWindowSize = 50;

    using DisposableChangeNotifier::DisposableChangeNotifier;

    // Adopts a server queue; the window loader is set apart by the caller.
    void setPlaybackFromPlayQueue(const PlayQueueResponse &response, std::optional<QString> contextKey);
    // Adopts a local queue (id -1, play-queue item ids 0..n-1) and drops the
    // window loader.
    void setPlaybackFromLocalQueue(LocalPlayQueue queue, std::optional<QString> contextKey);
    // Ends the queue.
    void clearShuffle();
    // Keeps the current entry in step with what plays.
    void setCurrentItem(const MediaItem &item);

    std::optional<qint64> playQueueId() const { return m_playQueueId; }
    qint64 queueTotalCount() const { return m_queueTotalCount; }
    bool isShuffled() const { return m_isShuffled; }
    std::optional<qint64> currentPlayQueueItemId() const { return m_currentPlayQueueItemId; }
    const std::optional<QString> &queueContextKey() const { return m_queueContextKey; }
    bool queueActive() const { return m_queueActive; }
    bool isQueueActive() const { return m_playQueueId.has_value() && m_queueActive; }
    const QList<qint64> &localPlayQueueItemIds() const { return m_localPlayQueueItemIds; }

    const PlayQueueWindowLoader &windowLoader() const { return m_windowLoader; }
    void setWindowLoader(PlayQueueWindowLoader loader) { m_windowLoader = std::move(loader); }

    // The loaded item whose play-queue item id is the current one.
    std::optional<MediaItem> currentQueueItem() const;
    QList<MediaItem> loadedItems() const { return m_loadedItems; }
    bool isItemInActiveQueue(const MediaItem &item) const;
    // A Plex item's own id when the loaded entry with that id is the same
    // item (by global key); any other item is found as the very object
    // (a copy of it) among the loaded items.
    std::optional<qint64> playQueueItemIdFor(const MediaItem &item) const;

    // `currentKey` is the current item's id or global key; `playedPartId` the
    // id of the media part being played.
    QCoro::Task<QueueNavigationResult> getNextEpisode(QString currentKey, std::optional<QString> playedPartId);
    QCoro::Task<QueueNavigationResult> getPreviousEpisode(QString currentKey, std::optional<QString> playedPartId);
    // The other loaded items that share the item's file, each once.
    QList<MediaItem> sameFileSiblings(const MediaItem &item, const std::optional<QString> &playedPartId) const;

private:
    struct IndexLookup
    {
        std::optional<int> index;
        bool attemptedServerLoad = false;
        bool lookupFailed = false;
    };

    int findLoadedIndex(qint64 playQueueItemId) const;
    std::optional<MediaItem> findLoadedItem(qint64 playQueueItemId) const;
    std::optional<int> findCurrent(const QString &key) const;
    QCoro::Task<IndexLookup> getCurrentIndex(QString key);
    QCoro::Task<bool> ensureItemsLoaded(qint64 playQueueItemId);
    QCoro::Task<bool> loadServerWindow(qint64 playQueueItemId);
    QCoro::Task<QueueNavigationResult> itemAtOffset(MediaItem item, int offset);
    // The current item for a step, or the result to give instead.
    QCoro::Task<std::variant<MediaItem, QueueNavigationResult>> currentForStep(QString currentKey);

    std::optional<qint64> m_playQueueId;
    qint64 m_queueTotalCount = 0;
    bool m_isShuffled = false;
    std::optional<qint64> m_currentPlayQueueItemId;
    QList<MediaItem> m_loadedItems;
    QList<qint64> m_localPlayQueueItemIds;
    std::optional<QString> m_queueContextKey;
    bool m_queueActive = false;
    PlayQueueWindowLoader m_windowLoader;
    LifeGuard m_life;
};

} // namespace zorvan
