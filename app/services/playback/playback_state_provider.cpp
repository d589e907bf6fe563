/*
 * Adopts, clears and walks a play queue, holding a loaded run of its items and the id of the
 * current one. A step finds the current item by key, then moves one place at a time through
 * itemAtOffset, passing over items that share the current item's file. When the target lies
 * outside the loaded run of a server queue, a new window is fetched around the starting item.
 * Entries are tracked by play-queue item id because a list position loses its meaning once
 * loadServerWindow replaces the run. Coroutines that read members after an await take a life token
 * first and check it afterwards.
 */
#include "app/services/playback/playback_state_provider.h"

#include "app/services/playback/playback_queue_log.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <QSet>

namespace zorvan {

namespace {

// The length of the whole queue where the server states it, not of the window: a totalCount of 120
// with 50 items gives 120, which tells itemAtOffset that more can be fetched. The item count is
// the last resort.
qint64 totalCountOf(const PlayQueueResponse &response)
{
    if (response.totalCount)
        return *response.totalCount;
    if (response.size)
        return *response.size;
    return response.items ? response.items->size() : 0;
}

// Compares addresses, not contents, so two separately built items with equal ids count as
// different entries.
bool sameObject(const MediaItem &a, const MediaItem &b)
{
    return &a.variant() == &b.variant();
}

bool matchesItemKey(const MediaItem &item, const QString &key)
{
    return item.id() == key || item.globalKey() == key;
}

// None for an item that is not from Plex, and for a Plex item that carries no queue id.
std::optional<qint64> ownPlayQueueItemId(const MediaItem &item)
{
    const PlexMediaItem *plex = item.asPlex();
    return plex ? plex->playQueueItemId : std::nullopt;
}

bool sharesAnyFile(const QStringList &a, const QStringList &b)
{
    for (const QString &file : a) {
        if (b.contains(file))
            return true;
    }
    return false;
}

} // namespace

QString queueNavigationStatusText(QueueNavigationStatus status)
{
    return QStringLiteral("QueueNavigationStatus.") + enumName(status);
}

// Leaves m_windowLoader as it is. The local ids are emptied because the entries of a server queue
// are identified by the ids they carry themselves.
void PlaybackStateProvider::setPlaybackFromPlayQueue(const PlayQueueResponse &response,
                                                     std::optional<QString> contextKey)
{
    m_playQueueId = response.playQueueId;
    m_queueTotalCount = totalCountOf(response);
    m_isShuffled = response.shuffled;
    m_currentPlayQueueItemId = response.selectedItemId;
    m_loadedItems = response.items.value_or(QList<MediaItem>());
    m_localPlayQueueItemIds.clear();
    m_queueContextKey = std::move(contextKey);
    m_queueActive = true;
    safeNotifyListeners();
}

void PlaybackStateProvider::setPlaybackFromLocalQueue(LocalPlayQueue queue, std::optional<QString> contextKey)
{
    // Any value makes isQueueActive() true, so a local queue counts as active just like a server
    // queue.
    m_playQueueId = -1;
    // Must be read before the items are moved out of the queue below.
    m_queueTotalCount = queue.items.size();
    m_isShuffled = queue.shuffled;
    m_loadedItems = std::move(queue.items);
    m_localPlayQueueItemIds.clear();
    for (qint64 i = 0; i < m_loadedItems.size(); ++i)
        m_localPlayQueueItemIds.append(i);
    // The ids handed out above equal the positions, so the start index serves directly as an id:
    // currentIndex 3 selects the entry with id 3.
    m_currentPlayQueueItemId = queue.currentIndex;
    m_queueContextKey = std::move(contextKey);
    m_queueActive = true;
    m_windowLoader = {};
    safeNotifyListeners();
}

// Drops the whole queue, not just its shuffled order. The window loader stays set, but
// loadServerWindow answers false while there is no queue id.
void PlaybackStateProvider::clearShuffle()
{
    m_playQueueId.reset();
    m_queueTotalCount = 0;
    m_isShuffled = false;
    m_currentPlayQueueItemId.reset();
    m_loadedItems.clear();
    m_localPlayQueueItemIds.clear();
    m_queueContextKey.reset();
    m_queueActive = false;
    safeNotifyListeners();
}

void PlaybackStateProvider::setCurrentItem(const MediaItem &item)
{
    if (!m_queueActive)
        return;
    // An item outside the queue leaves the current entry unchanged, and setting the same entry
    // again notifies no one.
    const std::optional<qint64> id = playQueueItemIdFor(item);
    if (!id || id == m_currentPlayQueueItemId)
        return;
    m_currentPlayQueueItemId = id;
    safeNotifyListeners();
}

std::optional<MediaItem> PlaybackStateProvider::currentQueueItem() const
{
    if (!m_currentPlayQueueItemId)
        return std::nullopt;
    return findLoadedItem(*m_currentPlayQueueItemId);
}

bool PlaybackStateProvider::isItemInActiveQueue(const MediaItem &item) const
{
    return isQueueActive() && playQueueItemIdFor(item).has_value();
}

std::optional<qint64> PlaybackStateProvider::playQueueItemIdFor(const MediaItem &item) const
{
    if (!m_queueActive)
        return std::nullopt;
    // An own id is decisive: when it is not loaded, or belongs to a different item here, the
    // answer is none and the search by object below is not tried. This keeps an id carried over
    // from another queue from selecting an unrelated entry.
    if (const std::optional<qint64> own = ownPlayQueueItemId(item)) {
        const std::optional<MediaItem> loaded = findLoadedItem(*own);
        if (!loaded || loaded->globalKey() != item.globalKey())
            return std::nullopt;
        return own;
    }
    for (int i = 0; i < m_loadedItems.size(); ++i) {
        // Without an own id the entry needs a local one. A server queue has no local ids, so such
        // an item gets none there.
        if (sameObject(m_loadedItems.at(i), item))
            return i < m_localPlayQueueItemIds.size() ? std::optional<qint64>(m_localPlayQueueItemIds.at(i))
                                                      : std::nullopt;
    }
    return std::nullopt;
}

// The position is within the loaded items, not the whole queue, and holds only until they are next
// replaced. An entry matches by its own id or by its local one.
int PlaybackStateProvider::findLoadedIndex(qint64 playQueueItemId) const
{
    for (int i = 0; i < m_loadedItems.size(); ++i) {
        if (ownPlayQueueItemId(m_loadedItems.at(i)) == playQueueItemId)
            return i;
        if (i < m_localPlayQueueItemIds.size() && m_localPlayQueueItemIds.at(i) == playQueueItemId)
            return i;
    }
    return -1;
}

std::optional<MediaItem> PlaybackStateProvider::findLoadedItem(qint64 playQueueItemId) const
{
    const int at = findLoadedIndex(playQueueItemId);
    return at < 0 ? std::nullopt : std::optional<MediaItem>(m_loadedItems.at(at));
}

std::optional<int> PlaybackStateProvider::findCurrent(const QString &key) const
{
    // The current entry is tried first so that an item queued twice resolves to the one playing.
    // With A, B, A loaded and the last entry current, key A gives 2; were the current entry not
    // loaded, A would be ambiguous and give none, while B would still give 1.
    if (m_currentPlayQueueItemId) {
        const int at = findLoadedIndex(*m_currentPlayQueueItemId);
        if (at >= 0 && matchesItemKey(m_loadedItems.at(at), key))
            return at;
    }
    // A key that two loaded items answer to is never guessed.
    std::optional<int> match;
    for (int i = 0; i < m_loadedItems.size(); ++i) {
        if (!matchesItemKey(m_loadedItems.at(i), key))
            continue;
        if (match)
            return std::nullopt;
        match = i;
    }
    return match;
}

QCoro::Task<PlaybackStateProvider::IndexLookup> PlaybackStateProvider::getCurrentIndex(QString key)
{
    // The default lookup has lookupFailed unset, which currentForStep turns into `unavailable`;
    // the lookups that end in lookupFailed become `failed`.
    if (!m_queueActive || m_loadedItems.isEmpty() || !m_currentPlayQueueItemId)
        co_return IndexLookup{};
    if (const std::optional<int> found = findCurrent(key))
        co_return IndexLookup{.index = found};
    if (!m_windowLoader || !m_playQueueId)
        co_return IndexLookup{};
    const LifeGuard::Token life = m_life.token();
    const bool loaded = co_await ensureItemsLoaded(*m_currentPlayQueueItemId);
    // The provider may have been destroyed during the await, so no member may be touched before
    // this check.
    if (!life.alive())
        co_return IndexLookup{.attemptedServerLoad = true, .lookupFailed = true};
    std::optional<int> found;
    // When the current entry was loaded all along, ensureItemsLoaded answers true without a
    // request, this search finds nothing again and the lookup ends as failed.
    if (loaded)
        found = findCurrent(key);
    if (found)
        co_return IndexLookup{.index = found, .attemptedServerLoad = true};
    co_return IndexLookup{.attemptedServerLoad = true, .lookupFailed = true};
}

QCoro::Task<bool> PlaybackStateProvider::ensureItemsLoaded(qint64 playQueueItemId)
{
    if (findLoadedIndex(playQueueItemId) >= 0)
        co_return true;
    co_return co_await loadServerWindow(playQueueItemId);
}

QCoro::Task<bool> PlaybackStateProvider::loadServerWindow(qint64 playQueueItemId)
{
    if (!m_windowLoader || !m_playQueueId)
        co_return false;
    const LifeGuard::Token life = m_life.token();
    // Copied so that the callable and anything it captured stay alive through the await, even if
    // the member is replaced meanwhile.
    const PlayQueueWindowLoader loader = m_windowLoader;
    const qint64 queueId = *m_playQueueId;
    std::optional<PlayQueueResponse> response;
    try {
        response = co_await loader(queueId, QString::number(playQueueItemId), kWindowSize);
    } catch (...) {
        // A throwing loader is logged and becomes a plain false, so callers see a failed load and
        // not an exception.
        appLogger(lcPlaybackQueue())
                .debug(QStringLiteral("Play queue window load failed"), errorText(std::current_exception()));
        co_return false;
    }
    // An empty answer keeps the window already loaded.
    if (!life.alive() || !response || !response->items || response->items->isEmpty())
        co_return false;
    // The window is replaced, not extended, so positions taken before the load are stale. The
    // current item id is left alone.
    m_loadedItems = *response->items;
    m_queueTotalCount = totalCountOf(*response);
    m_isShuffled = response->shuffled;
    safeNotifyListeners();
    // A window that arrived without the requested item still replaces the old one, but counts as a
    // failed load.
    co_return findLoadedIndex(playQueueItemId) >= 0;
}

QCoro::Task<QueueNavigationResult> PlaybackStateProvider::itemAtOffset(MediaItem item, int offset)
{
    const std::optional<qint64> id = playQueueItemIdFor(item);
    if (!id)
        co_return QueueNavigationResult{};
    const int at = findLoadedIndex(*id);
    if (at < 0)
        co_return QueueNavigationResult{};
    const int target = at + offset;
    if (target >= 0 && target < m_loadedItems.size())
        co_return QueueNavigationResult{QueueNavigationStatus::found, m_loadedItems.at(target)};
    // With a total of 120 and 50 items loaded, running off the window is not the end of the queue.
    // A total of 0 never counts as fully loaded, so a fetch is still tried.
    const bool wholeQueueLoaded = m_queueTotalCount >= 1 && m_loadedItems.size() >= m_queueTotalCount;
    if (m_windowLoader && m_playQueueId && !wholeQueueLoaded) {
        const LifeGuard::Token life = m_life.token();
        const bool loaded = co_await loadServerWindow(*id);
        if (!life.alive() || !loaded)
            co_return QueueNavigationResult{QueueNavigationStatus::failed};
        // The item is looked up again because its position may have changed: last at 49 in the old
        // window, it might sit at 25 in the new one, with its successor at 26.
        const int moved = findLoadedIndex(*id);
        if (moved < 0)
            co_return QueueNavigationResult{QueueNavigationStatus::failed};
        const int after = moved + offset;
        if (after >= 0 && after < m_loadedItems.size())
            co_return QueueNavigationResult{QueueNavigationStatus::found, m_loadedItems.at(after)};
    }
    // Reached when the queue is wholly loaded, when it has no loader, or when even the window
    // around the item holds no neighbour on that side.
    co_return QueueNavigationResult{QueueNavigationStatus::boundary};
}

QCoro::Task<std::variant<MediaItem, QueueNavigationResult>> PlaybackStateProvider::currentForStep(QString currentKey)
{
    using Answer = std::variant<MediaItem, QueueNavigationResult>;
    if (!m_queueActive)
        co_return Answer(QueueNavigationResult{});
    const LifeGuard::Token life = m_life.token();
    const IndexLookup lookup = co_await getCurrentIndex(currentKey);
    if (!life.alive())
        co_return Answer(QueueNavigationResult{QueueNavigationStatus::failed});
    if (!lookup.index) {
        const QueueNavigationStatus status =
                lookup.lookupFailed ? QueueNavigationStatus::failed : QueueNavigationStatus::unavailable;
        co_return Answer(QueueNavigationResult{status});
    }
    co_return Answer(m_loadedItems.at(*lookup.index));
}

QCoro::Task<QueueNavigationResult> PlaybackStateProvider::getNextEpisode(QString currentKey,
                                                                         std::optional<QString> playedPartId)
{
    const LifeGuard::Token life = m_life.token();
    std::variant<MediaItem, QueueNavigationResult> start = co_await life.guard(currentForStep(currentKey));
    if (std::holds_alternative<QueueNavigationResult>(start)) {
        QueueNavigationResult answer = std::get<QueueNavigationResult>(std::move(start));
        co_return answer;
    }
    const MediaItem current = std::get<MediaItem>(start);
    MediaItem at = current;
    for (qint64 steps = 0;; ++steps) {
        // Life is checked first because m_queueTotalCount is a member. The step limit ends a walk
        // that would otherwise go on without finding another file.
        if (!life.alive() || steps > m_queueTotalCount)
            co_return QueueNavigationResult{QueueNavigationStatus::failed};
        QueueNavigationResult step = co_await life.guard(itemAtOffset(at, 1));
        // A boundary or failure met on the way is passed on unchanged.
        if (step.status != QueueNavigationStatus::found || !step.item)
            co_return step;
        // Compared with the item the step began at, not the last one visited. If items 0 to 2
        // share a file and 0 is current, 1 and 2 are passed over and 3 is the answer.
        if (!current.sharesFileWith(*step.item, playedPartId))
            co_return step;
        at = *step.item;
    }
}

// Works in two passes so that a multi-item file is entered at its first item. With items 1 and 2
// in one file, 3 and 4 in the next and 4 current, the first pass stops at 2 and the second moves
// back to 1.
QCoro::Task<QueueNavigationResult> PlaybackStateProvider::getPreviousEpisode(QString currentKey,
                                                                             std::optional<QString> playedPartId)
{
    const LifeGuard::Token life = m_life.token();
    std::variant<MediaItem, QueueNavigationResult> start = co_await life.guard(currentForStep(currentKey));
    if (std::holds_alternative<QueueNavigationResult>(start)) {
        QueueNavigationResult answer = std::get<QueueNavigationResult>(std::move(start));
        co_return answer;
    }
    const MediaItem current = std::get<MediaItem>(start);

    // Back past every item that shares the current item's file.
    std::optional<MediaItem> candidate;
    MediaItem at = current;
    for (qint64 steps = 0; !candidate; ++steps) {
        if (!life.alive() || steps > m_queueTotalCount)
            co_return QueueNavigationResult{QueueNavigationStatus::failed};
        QueueNavigationResult step = co_await life.guard(itemAtOffset(at, -1));
        if (step.status != QueueNavigationStatus::found || !step.item)
            co_return step;
        if (!current.sharesFileWith(*step.item, playedPartId))
            candidate = step.item;
        else
            at = *step.item;
    }

    // Then to the first item of the candidate's own multi-item file.
    for (qint64 steps = 0; life.alive() && steps <= m_queueTotalCount; ++steps) {
        QueueNavigationResult step = co_await life.guard(itemAtOffset(*candidate, -1));
        if (step.status == QueueNavigationStatus::failed)
            co_return step;
        // Here the start of the queue is no failure: the candidate already found is the answer.
        if (step.status != QueueNavigationStatus::found || !step.item)
            break;
        const QStringList files = step.item->allPartFiles();
        // The server ids must match too, since equal paths on two servers are different files. An
        // item with no known files ends the pass.
        if (step.item->serverId() != candidate->serverId() || files.isEmpty()
            || !sharesAnyFile(files, candidate->allPartFiles()))
            break;
        candidate = step.item;
    }
    co_return QueueNavigationResult{QueueNavigationStatus::found, std::move(candidate)};
}

QList<MediaItem> PlaybackStateProvider::sameFileSiblings(const MediaItem &item,
                                                         const std::optional<QString> &playedPartId) const
{
    QList<MediaItem> siblings;
    if (!m_queueActive)
        return siblings;
    // Starting with the item's own id keeps it out of its own siblings, and ids seen once are
    // skipped if the queue repeats them. Only the loaded items are searched; nothing is fetched.
    QSet<QString> seen{item.id()};
    for (const MediaItem &loaded : m_loadedItems) {
        if (seen.contains(loaded.id()))
            continue;
        seen.insert(loaded.id());
        if (item.sharesFileWith(loaded, playedPartId))
            siblings.append(loaded);
    }
    return siblings;
}

} // namespace zorvan
