#pragma once

#include "app/media/items/media_item.h"
#include "app/music/models/music_repeat_mode.h"

#include <QList>

#include <optional>
#include <random>

namespace zorvan {

// The music queue: the tracks in insertion order, a play order over them, the
// cursor on the current entry, the shuffle flag and the repeat rule. Decides
// what comes next and before for the automatic advance, manual skips and
// gapless arming. Positions are positions in the play order (the list the
// user sees), never indices into the tracks. Plain and synchronous: no
// notifications, no I/O.
class MusicQueueController
{
public:
    MusicQueueController();

    void load(QList<MediaItem> tracks, bool shuffle, std::optional<int> startIndex);
    void clear();
    void jumpTo(int position);
    std::optional<int> nextIndex(bool manual = false) const;
    std::optional<int> previousIndex() const;
    void addNext(const QList<MediaItem> &tracks);
    void addToEnd(const QList<MediaItem> &tracks);
    void toggleShuffle();
    void move(int from, int to);
    // True when the removed entry was the current one.
    bool removeAt(int position);
    void clearUpcoming();
    void setRepeatMode(MusicRepeatMode mode) { m_repeatMode = mode; }

    // The tracks in play order.
    QList<MediaItem> queue() const;
    std::optional<MediaItem> current() const;
    std::optional<MediaItem> itemAt(int position) const;
    bool isEmpty() const { return m_items.isEmpty(); }
    int length() const { return int(m_order.size()); }
    int cursor() const { return m_cursor; }
    bool shuffled() const { return m_shuffled; }
    MusicRepeatMode repeatMode() const { return m_repeatMode; }
    // Seeds the generator (tests).
    void seed(unsigned value) { m_random.seed(value); }

private:
    void shuffleAll();
    void shuffleAnchoringCurrent();
    QList<int> append(const QList<MediaItem> &tracks);

    QList<MediaItem> m_items;
    QList<int> m_order;
    int m_cursor = -1;
    bool m_shuffled = false;
    MusicRepeatMode m_repeatMode = MusicRepeatMode::off;
    std::mt19937 m_random;
};

} // namespace zorvan
