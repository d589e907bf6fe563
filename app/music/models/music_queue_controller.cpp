/*
 * Holds the queue as two lists: m_items keeps the tracks in insertion order and m_order is a
 * permutation of their indices in play order. Moving and shuffling touch only m_order and the
 * cursor, while adding and removing change both lists and must keep the indices free of gaps.
 * m_cursor is a position in m_order, and -1 when the queue is empty.
 */
#include "app/music/models/music_queue_controller.h"

#include <algorithm>

namespace zorvan {

MusicQueueController::MusicQueueController() : m_random(std::random_device{}()) {}

void MusicQueueController::load(QList<MediaItem> tracks, bool shuffle, std::optional<int> startIndex)
{
    m_items = std::move(tracks);
    const int n = int(m_items.size());
    m_order.clear();
    m_order.reserve(n);
    for (int i = 0; i < n; ++i)
        m_order.append(i);
    m_shuffled = false;
    // Out-of-range starts are clamped: with 5 tracks, 9 becomes 4 and -2 becomes 0. The order is
    // still the identity here, so a track index is also a play position.
    m_cursor = n == 0 ? -1 : std::clamp(startIndex.value_or(0), 0, n - 1);
    if (!shuffle || n == 0)
        return;
    // A requested start track moves to the front of the shuffled order; without one, the first
    // track is random too.
    if (startIndex)
        shuffleAnchoringCurrent();
    else
        shuffleAll();
}

void MusicQueueController::clear()
{
    m_items.clear();
    m_order.clear();
    m_cursor = -1;
    m_shuffled = false;
}

void MusicQueueController::jumpTo(int position)
{
    if (position >= 0 && position < length())
        m_cursor = position;
}

std::optional<int> MusicQueueController::nextIndex(bool manual) const
{
    if (m_order.isEmpty() || m_cursor < 0)
        return std::nullopt;
    // Repeat-one holds only the automatic advance. A manual skip goes on to the next entry and
    // gets no answer at the end, as only `all` wraps.
    if (m_repeatMode == MusicRepeatMode::one && !manual)
        return m_cursor;
    if (m_cursor + 1 < length())
        return m_cursor + 1;
    if (m_repeatMode == MusicRepeatMode::all)
        return 0;
    return std::nullopt;
}

std::optional<int> MusicQueueController::previousIndex() const
{
    if (m_order.isEmpty() || m_cursor < 0)
        return std::nullopt;
    if (m_cursor - 1 >= 0)
        return m_cursor - 1;
    if (m_repeatMode == MusicRepeatMode::all)
        return length() - 1;
    return std::nullopt;
}

QList<int> MusicQueueController::append(const QList<MediaItem> &tracks)
{
    const int base = int(m_items.size());
    m_items.append(tracks);
    QList<int> indices;
    indices.reserve(tracks.size());
    for (int i = 0; i < int(tracks.size()); ++i)
        indices.append(base + i);
    return indices;
}

void MusicQueueController::addNext(const QList<MediaItem> &tracks)
{
    if (tracks.isEmpty())
        return;
    const QList<int> indices = append(tracks);
    // With the cursor at 1, two new tracks land at positions 2 and 3 in their given order, even in
    // a shuffled queue.
    const int at = m_cursor < 0 ? 0 : m_cursor + 1;
    for (int i = 0; i < int(indices.size()); ++i)
        m_order.insert(at + i, indices.at(i));
    if (m_cursor < 0)
        m_cursor = 0;
}

void MusicQueueController::addToEnd(const QList<MediaItem> &tracks)
{
    if (tracks.isEmpty())
        return;
    m_order.append(append(tracks));
    if (m_cursor < 0)
        m_cursor = 0;
}

void MusicQueueController::shuffleAll()
{
    std::shuffle(m_order.begin(), m_order.end(), m_random);
    m_cursor = 0;
    m_shuffled = true;
}

void MusicQueueController::shuffleAnchoringCurrent()
{
    // Needs a non-empty order, which load() and toggleShuffle() check before they call.
    const int anchor = m_order.at(m_cursor < 0 ? 0 : m_cursor);
    QList<int> rest;
    rest.reserve(m_order.size() - 1);
    for (int index : std::as_const(m_order)) {
        if (index != anchor)
            rest.append(index);
    }
    std::shuffle(rest.begin(), rest.end(), m_random);
    m_order.clear();
    m_order.append(anchor);
    m_order.append(rest);
    m_cursor = 0;
    m_shuffled = true;
}

void MusicQueueController::toggleShuffle()
{
    if (m_items.isEmpty())
        return;
    if (!m_shuffled) {
        shuffleAnchoringCurrent();
        return;
    }
    // In insertion order a position equals its track index, so the current track's index becomes
    // the cursor: order {2,0,1} with cursor 0 turns into {0,1,2} with cursor 2. Entries moved by
    // hand go back to insertion order as well.
    const int current = m_order.at(m_cursor < 0 ? 0 : m_cursor);
    for (int i = 0; i < length(); ++i)
        m_order[i] = i;
    m_cursor = current;
    m_shuffled = false;
}

void MusicQueueController::move(int from, int to)
{
    const int n = length();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    m_order.move(from, to);
    // The cursor stays with its track. With the cursor at 2, moving 0 to 3 puts it at 1, and
    // moving 4 to 1 puts it at 3.
    if (from == m_cursor)
        m_cursor = to;
    else if (from < m_cursor && m_cursor <= to)
        --m_cursor;
    else if (to <= m_cursor && m_cursor < from)
        ++m_cursor;
}

bool MusicQueueController::removeAt(int position)
{
    if (position < 0 || position >= length())
        return false;
    const bool wasCurrent = position == m_cursor;
    const int item = m_order.takeAt(position);
    m_items.removeAt(item);
    // Closes the gap in the indices: removing position 1 from {2,0,1} takes out track 0 and leaves
    // {2,1}, which becomes {1,0}.
    for (int &index : m_order) {
        if (index > item)
            --index;
    }
    const int n = length();
    // When the current entry goes, the cursor stays put and so lands on its successor. Past the
    // end it falls back to the last entry, or to -1 when nothing is left.
    if (position < m_cursor)
        --m_cursor;
    else if (m_cursor >= n)
        m_cursor = n - 1;
    return wasCurrent;
}

void MusicQueueController::clearUpcoming()
{
    if (m_cursor < 0 || m_cursor >= length() - 1)
        return;
    QList<int> removed = m_order.mid(m_cursor + 1);
    m_order.resize(m_cursor + 1);
    // Highest index first, so each removal leaves the indices still to be removed valid. Taking
    // out 1 before 3 would make 3 point at the wrong track.
    std::sort(removed.begin(), removed.end(), std::greater<>());
    for (int item : std::as_const(removed)) {
        m_items.removeAt(item);
        for (int &index : m_order) {
            if (index > item)
                --index;
        }
    }
}

QList<MediaItem> MusicQueueController::queue() const
{
    QList<MediaItem> list;
    list.reserve(m_order.size());
    for (int index : m_order)
        list.append(m_items.at(index));
    return list;
}

std::optional<MediaItem> MusicQueueController::current() const
{
    return itemAt(m_cursor);
}

std::optional<MediaItem> MusicQueueController::itemAt(int position) const
{
    if (position < 0 || position >= length())
        return std::nullopt;
    return m_items.at(m_order.at(position));
}

} // namespace zorvan
