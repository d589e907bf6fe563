/*
 * Hubs are ranked by looking up each item's library in a map from global key to list position and
 * giving the hub the lowest position found. The sort runs on a small table of positions and
 * original indices, so hubs stay where they are until the order is settled. They are then moved
 * into a new list, and comparing indices with slots tells whether anything moved.
 */
#include "app/widgets/hubs/media_hub_ordering.h"

#include "app/media/events/global_key_utils.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace zorvan {

namespace {

bool usable(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The lowest position among the libraries of the hub's items; none when no
// item names a listed library.
std::optional<int> hubLibraryOrderIndex(const MediaHub &hub, const QHash<QString, int> &positions)
{
    std::optional<int> best;
    for (const MediaItem &item : hub.items) {
        // The item's own server id comes first; an absent or empty one falls back to the hub's.
        const std::optional<QString> &serverId = usable(item.serverId()) ? item.serverId() : hub.serverId;
        if (!usable(serverId) || !usable(item.libraryId()))
            continue;
        const auto found = positions.constFind(buildGlobalKey(*serverId, *item.libraryId()));
        if (found != positions.constEnd() && (!best || *found < *best))
            best = *found;
    }
    return best;
}

} // namespace

bool sortMediaHubsByLibraryOrder(QList<MediaHub> &hubs, const QList<MediaLibrary> &libraries)
{
    if (hubs.size() < 2 || libraries.isEmpty())
        return false;
    QHash<QString, int> positions;
    for (qsizetype i = 0; i < libraries.size(); ++i) {
        const QString key = libraries[i].globalKey();
        // A library listed twice keeps its first position; a plain insert would overwrite it with
        // the later one.
        if (!positions.contains(key))
            positions.insert(key, int(i));
    }

    struct Entry
    {
        std::optional<int> position;
        qsizetype index;
    };
    std::vector<Entry> order;
    order.reserve(size_t(hubs.size()));
    for (qsizetype i = 0; i < hubs.size(); ++i)
        order.push_back({hubLibraryOrderIndex(hubs[i], positions), i});
    std::stable_sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) {
        // A hub with a position goes before one without. Two without compare as equal, so the
        // stable sort keeps them as they were: positions none, 2, 0 give the indices 2, 1, 0.
        if (a.position.has_value() != b.position.has_value())
            return a.position.has_value();
        return a.position && *a.position < *b.position;
    });

    bool moved = false;
    QList<MediaHub> sorted;
    sorted.reserve(hubs.size());
    for (qsizetype slot = 0; slot < qsizetype(order.size()); ++slot) {
        moved = moved || order[size_t(slot)].index != slot;
        sorted.push_back(std::move(hubs[order[size_t(slot)].index]));
    }
    hubs = std::move(sorted);
    return moved;
}

} // namespace zorvan
