/*
 * Builds the tree of downloads that a list view shows: movies as single leaves, episodes under
 * seasons under shows, and tracks under albums. buildDownloadTree joins each download with its
 * metadata, groups the entries, and lets the builders fill containers from the bottom up, so that
 * progress and status flow from leaves to parents. The remaining functions read a finished tree:
 * they flatten it into rows, count or collect leaves, and work out which keys to delete for a
 * node. They hold no state; the metadata hash must use the same global keys as the downloads.
 */
#include "app/downloads/widgets/download_tree.h"

#include "app/i18n/translations.h"
#include "app/media/events/global_key_utils.h"

#include <algorithm>

namespace zorvan {

namespace {

// Group key for items whose parent or grandparent id is missing; all such items of one kind land
// in the same group.
const QString unknownKey = QStringLiteral("unknown");

// Sort position of a status, lowest first. This is not the priority determineAggregateStatus uses:
// here completed comes before failed. A status not listed, such as partial, goes last.
int statusRank(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::downloading:
        return 0;
    case DownloadStatus::queued:
        return 1;
    case DownloadStatus::paused:
        return 2;
    case DownloadStatus::completed:
        return 3;
    case DownloadStatus::failed:
        return 4;
    case DownloadStatus::cancelled:
        return 5;
    default:
        return 99;
    }
}

// Unweighted mean over direct children. For a show that means over seasons, not episodes: a
// one-episode season at 1.0 and a ten-episode season at 0 give 0.5. The empty check avoids
// dividing by zero.
double meanProgress(const QList<DownloadTreeNode> &children)
{
    if (children.isEmpty())
        return 0;
    double sum = 0;
    for (const DownloadTreeNode &child : children)
        sum += child.progress;
    return sum / double(children.size());
}

DownloadStatus aggregateOf(const QList<DownloadTreeNode> &children)
{
    QList<DownloadStatus> statuses;
    statuses.reserve(children.size());
    for (const DownloadTreeNode &child : children)
        statuses.append(child.status);
    return determineAggregateStatus(statuses);
}

// Call it once the children are complete, since later additions are not counted. A show needs its
// seasons finished first, because it reads their progress and status.
void finishContainer(DownloadTreeNode &node)
{
    node.progress = meanProgress(node.children);
    node.status = aggregateOf(node.children);
}

// The key is the download's global key, which later serves to look the leaf up in the metadata.
// Progress goes from percent to a fraction, so 45 becomes 0.45.
DownloadTreeNode leafOf(const DownloadProgress &download, const MediaItem &item, DownloadNodeType type, QString title)
{
    return DownloadTreeNode{.key = download.globalKey,
                            .title = std::move(title),
                            .type = type,
                            .progress = download.progress / 100.0,
                            .status = download.status,
                            .children = {},
                            .metadata = item,
                            .downloadProgress = download};
}

// Groups in order of first appearance.
template <typename T>
struct OrderedGroups
{
    // QHash iterates in no dependable order, so callers walk this list and fetch each group by
    // key.
    QStringList order;
    QHash<QString, QList<T>> groups;
    // A key enters `order` only together with its first value, so each key is listed once and its
    // group is never empty.
    void add(const QString &key, T value)
    {
        auto it = groups.find(key);
        if (it == groups.end()) {
            order.append(key);
            it = groups.insert(key, {});
        }
        it->append(std::move(value));
    }
};

struct Entry
{
    DownloadProgress download;
    MediaItem item;
};

// Needs at least one entry, as the title comes from the first. Episodes are split by season id,
// each season is sorted and finished, and then the seasons are ordered and hung under the show.
DownloadTreeNode buildShow(const QString &showKey, const QList<Entry> &entries, const i18n::Translations &texts)
{
    DownloadTreeNode show{.key = showKey, .type = DownloadNodeType::show};
    show.title = entries.first().item.grandparentTitle().value_or(texts.downloads()->unknownShow());
    OrderedGroups<Entry> seasons;
    for (const Entry &entry : entries)
        seasons.add(entry.item.parentId().value_or(unknownKey), entry);
    // Carries the season number beside the node until the seasons are sorted by it.
    struct Season
    {
        DownloadTreeNode node;
        int index = 0;
    };
    QList<Season> built;
    for (const QString &seasonKey : std::as_const(seasons.order)) {
        const QList<Entry> &episodes = seasons.groups.value(seasonKey);
        if (episodes.isEmpty())
            continue;
        const MediaItem &first = episodes.first().item;
        // The show key as prefix keeps seasons of different shows apart in the set of expanded
        // keys, even when both lack an id: "42:unknown" and "57:unknown".
        DownloadTreeNode season{.key = showKey + QLatin1Char(':') + seasonKey, .type = DownloadNodeType::season};
        // A non-empty title wins, then the number. The number is tested for presence, not for
        // being non-zero, so season 0 gets a numbered title and not the unknown one.
        if (first.parentTitle() && !first.parentTitle()->isEmpty())
            season.title = *first.parentTitle();
        else if (!first.parentIndex())
            season.title = texts.downloads()->unknownSeason();
        else
            season.title = texts.common()->seasonNumber({.number = *first.parentIndex()});
        QList<Entry> ordered = episodes;
        // An episode without a number sorts as 0: numbers 3, none, 1 come out as none, 1, 3. Being
        // stable, the sort leaves equal numbers in download order.
        std::stable_sort(ordered.begin(), ordered.end(), [](const Entry &a, const Entry &b) {
            return a.item.index().value_or(0) < b.item.index().value_or(0);
        });
        for (const Entry &entry : std::as_const(ordered)) {
            const QString title = entry.item.index()
                    ? texts.common()->episodeNumberTitle(
                            {.number = *entry.item.index(), .title = entry.item.title().value_or(QString())})
                    : entry.item.title().value_or(QString());
            season.children.append(leafOf(entry.download, entry.item, DownloadNodeType::episode, title));
        }
        finishContainer(season);
        // The node is moved away here, so it has to be finished before. A season without a number
        // sorts as 0, beside a real season 0.
        built.append({std::move(season), first.parentIndex().value_or(0)});
    }
    std::stable_sort(built.begin(), built.end(), [](const Season &a, const Season &b) { return a.index < b.index; });
    for (Season &season : built)
        show.children.append(std::move(season.node));
    finishContainer(show);
    return show;
}

// Like buildShow, needs at least one entry, whose album and artist name the node. The artist is
// put in front only when it is there and not empty.
DownloadTreeNode buildAlbum(const QString &albumKey, const QList<Entry> &entries, const i18n::Translations &texts)
{
    DownloadTreeNode album{.key = albumKey, .type = DownloadNodeType::album};
    const MediaItem &first = entries.first().item;
    const QString albumTitle = first.albumTitle().value_or(texts.downloads()->unknownAlbum());
    const std::optional<QString> artist = first.albumArtistTitle();
    album.title = artist && !artist->isEmpty() ? *artist + QStringLiteral(" - ") + albumTitle : albumTitle;
    QList<Entry> ordered = entries;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Entry &a, const Entry &b) {
        // A missing disc number counts as disc 1, so unnumbered tracks mix with those of the first
        // disc; a missing track number counts as 0 and leads its disc. Disc 1 track 9 comes before
        // disc 2 track 1.
        const int discA = a.item.discNumber().value_or(1);
        const int discB = b.item.discNumber().value_or(1);
        if (discA != discB)
            return discA < discB;
        return a.item.trackNumber().value_or(0) < b.item.trackNumber().value_or(0);
    });
    // A track without a title shows its global key instead.
    for (const Entry &entry : std::as_const(ordered))
        album.children.append(leafOf(entry.download, entry.item, DownloadNodeType::track,
                                     entry.item.title().value_or(entry.download.globalKey)));
    finishContainer(album);
    return album;
}

} // namespace

// Looks at direct children only: for a show it counts seasons whose aggregate status is completed,
// not episodes.
int DownloadTreeNode::completedChildrenCount() const
{
    return int(std::count_if(children.begin(), children.end(),
                             [](const DownloadTreeNode &child) { return child.status == DownloadStatus::completed; }));
}

// Descends through containers and counts the childless nodes below, so a show with seasons of 2
// and 3 episodes gives 5. The node itself is not counted, and a leaf gives 0.
int DownloadTreeNode::leafCount() const
{
    int count = 0;
    for (const DownloadTreeNode &child : children)
        count += child.hasChildren() ? child.leafCount() : 1;
    return count;
}

int DownloadTreeNode::completedLeafCount() const
{
    int count = 0;
    for (const DownloadTreeNode &child : children)
        count += child.hasChildren() ? child.completedLeafCount() : (child.status == DownloadStatus::completed ? 1 : 0);
    return count;
}

// The first status in the list below that occurs among the children wins, whatever their order:
// completed, failed and paused together give paused. A mix with none of the four gives completed,
// and an empty list gives queued.
DownloadStatus determineAggregateStatus(const QList<DownloadStatus> &statuses)
{
    if (statuses.isEmpty())
        return DownloadStatus::queued;
    for (DownloadStatus status :
         {DownloadStatus::downloading, DownloadStatus::queued, DownloadStatus::paused, DownloadStatus::failed}) {
        if (statuses.contains(status))
            return status;
    }
    return DownloadStatus::completed;
}

// Status decides first, title only within equal rank. By code units capitals precede small
// letters, so "Zoo" comes before "apple".
void sortNodesByStatusAndTitle(QList<DownloadTreeNode> &nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(), [](const DownloadTreeNode &a, const DownloadTreeNode &b) {
        const int rankA = statusRank(a.status);
        const int rankB = statusRank(b.status);
        if (rankA != rankB)
            return rankA < rankB;
        // Code-unit order: no locale collation.
        return QStringView(a.title).compare(QStringView(b.title), Qt::CaseSensitive) < 0;
    });
}

// Downloads without metadata are left out, as are items that are neither episode, track nor movie.
// The result lists movies, then shows, then albums.
QList<DownloadTreeNode> buildDownloadTree(const QList<DownloadProgress> &downloads,
                                          const QHash<QString, MediaItem> &metadata, const i18n::Translations &texts)
{
    QList<DownloadTreeNode> movies;
    OrderedGroups<Entry> shows;
    OrderedGroups<Entry> albums;
    for (const DownloadProgress &download : downloads) {
        const auto found = metadata.constFind(download.globalKey);
        if (found == metadata.constEnd())
            continue;
        const MediaItem &item = *found;
        // Episodes group by grandparent id and tracks by parent id, as given, without the server.
        // Items from two servers with equal ids therefore share a node, which
        // downloadTreeDeleteAllKeys has to allow for.
        if (item.isEpisode())
            shows.add(item.grandparentId().value_or(unknownKey), {download, item});
        else if (item.kind() == MediaKind::track)
            albums.add(item.parentId().value_or(unknownKey), {download, item});
        else if (item.isMovie())
            movies.append(leafOf(download, item, DownloadNodeType::movie, item.displayTitle()));
    }
    // Built only after the loop, since the episodes of one show may lie anywhere in the download
    // list.
    QList<DownloadTreeNode> showNodes;
    for (const QString &key : std::as_const(shows.order)) {
        DownloadTreeNode show = buildShow(key, shows.groups.value(key), texts);
        if (show.hasChildren())
            showNodes.append(std::move(show));
    }
    QList<DownloadTreeNode> albumNodes;
    for (const QString &key : std::as_const(albums.order))
        albumNodes.append(buildAlbum(key, albums.groups.value(key), texts));
    // Each kind is sorted on its own before joining, so a downloading album still comes after a
    // completed movie.
    sortNodesByStatusAndTitle(movies);
    sortNodesByStatusAndTitle(showNodes);
    sortNodesByStatusAndTitle(albumNodes);
    QList<DownloadTreeNode> nodes = std::move(movies);
    nodes.append(std::move(showNodes));
    nodes.append(std::move(albumNodes));
    return nodes;
}

// Puts each node directly before its visible descendants, one level deeper per step: show 0,
// season 1, episode 2. Below a collapsed node nothing is visited, even if keys of its descendants
// are in `expanded`.
QList<DownloadTreeFlatNode> flattenDownloadTree(const QList<DownloadTreeNode> &nodes, const QSet<QString> &expanded,
                                                int depth)
{
    QList<DownloadTreeFlatNode> rows;
    for (const DownloadTreeNode &node : nodes) {
        rows.append({node, depth});
        if (node.hasChildren() && expanded.contains(node.key))
            rows.append(flattenDownloadTree(node.children, expanded, depth + 1));
    }
    return rows;
}

// Collects keys depth first, in display order. The node's own key is not included, so a leaf gives
// an empty list. An empty `where` accepts every leaf; the filter is not applied to containers.
QStringList downloadTreeLeafKeys(const DownloadTreeNode &node,
                                 const std::function<bool(const DownloadTreeNode &)> &where)
{
    QStringList keys;
    for (const DownloadTreeNode &child : node.children) {
        if (child.hasChildren())
            keys.append(downloadTreeLeafKeys(child, where));
        else if (!where || where(child))
            keys.append(child.key);
    }
    return keys;
}

// Follows the same order as downloadTreeLeafKeys, so the result equals the first key of its
// unfiltered list. A child container that yields no leaf is passed over for the next sibling.
std::optional<QString> downloadTreeFirstLeafKey(const DownloadTreeNode &node)
{
    for (const DownloadTreeNode &child : node.children) {
        if (!child.hasChildren())
            return child.key;
        if (std::optional<QString> key = downloadTreeFirstLeafKey(child))
            return key;
    }
    return std::nullopt;
}

// Derives the container's global key from its first leaf's metadata, because the node's own key is
// a bare id, a compound or the "unknown" marker. Gives none for movies, episodes and tracks, or
// when the leaf's metadata, server id or parent id is missing.
std::optional<QString> resolveDownloadContainerGlobalKey(const DownloadTreeNode &node,
                                                         const QHash<QString, MediaItem> &metadata)
{
    const std::optional<QString> leafKey = downloadTreeFirstLeafKey(node);
    if (!leafKey)
        return std::nullopt;
    const auto found = metadata.constFind(*leafKey);
    if (found == metadata.constEnd() || !found->serverId() || found->serverId()->isEmpty())
        return std::nullopt;
    const QString &serverId = *found->serverId();
    std::optional<QString> containerId;
    switch (node.type) {
    case DownloadNodeType::show:
        containerId = found->grandparentId();
        break;
    case DownloadNodeType::season:
    case DownloadNodeType::album:
        containerId = found->parentId();
        break;
    default:
        return std::nullopt;
    }
    if (!containerId)
        return std::nullopt;
    return buildGlobalKey(serverId, *containerId);
}

// Returns the single container key when it can stand for all leaves, otherwise the leaf keys one
// by one. A leaf node has no leaves below it and gives an empty list.
QStringList downloadTreeDeleteAllKeys(const DownloadTreeNode &node, const QHash<QString, MediaItem> &metadata)
{
    const QStringList leaves = downloadTreeLeafKeys(node);
    const std::optional<QString> containerKey = resolveDownloadContainerGlobalKey(node, metadata);
    // Past this check `leaves` is not empty and its first entry has metadata with a server id,
    // which the lookups below rely on.
    if (!containerKey)
        return leaves;
    const auto container = metadata.constFind(*containerKey);
    const MediaKind expected = node.type == DownloadNodeType::show ? MediaKind::show
            : node.type == DownloadNodeType::season                ? MediaKind::season
                                                                   : MediaKind::album;
    // The container key is used only if the metadata knows it as the kind this node stands for.
    if (container == metadata.constEnd() || container->kind() != expected)
        return leaves;
    // The key was built from the first leaf's server id.
    const std::optional<QString> serverId = metadata.constFind(leaves.first())->serverId();
    // If show 42 groups episodes from two servers, the key built from the first leaf names the
    // show on one of them only, so the leaves are listed instead. A leaf without metadata has the
    // same effect.
    const bool oneServer = std::all_of(leaves.begin(), leaves.end(), [&](const QString &leaf) {
        const auto item = metadata.constFind(leaf);
        return item != metadata.constEnd() && item->serverId() == serverId;
    });
    return oneServer ? QStringList{*containerKey} : leaves;
}

} // namespace zorvan
