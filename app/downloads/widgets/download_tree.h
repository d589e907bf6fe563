#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/media/items/media_item.h"
#include "app/models/download_status.h"
#include "app/utils/enum_traits.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// Show, season and album hold other nodes; movie, episode and track are
// downloads.
ZORVAN_ENUM(DownloadNodeType, show, season, episode, movie, album, track)

inline bool isContainerNodeType(DownloadNodeType type)
{
    return type == DownloadNodeType::show || type == DownloadNodeType::season || type == DownloadNodeType::album;
}

// One node of the downloads tree. A leaf's key is its download's global key;
// a container's key (the show id, "<show id>:<season id>", the album id, each
// "unknown" when the metadata has none) only tells rows apart and keeps their
// expansion: it is never handed to the provider.
struct DownloadTreeNode
{
    QString key;
    QString title;
    DownloadNodeType type = DownloadNodeType::movie;
    // 0 to 1; a container's is the plain mean of its children's.
    double progress = 0;
    DownloadStatus status = DownloadStatus::queued;
    QList<DownloadTreeNode> children;
    std::optional<MediaItem> metadata; // leaves only
    std::optional<DownloadProgress> downloadProgress; // leaves only

    bool hasChildren() const { return !children.isEmpty(); }
    // Direct children whose status is completed.
    int completedChildrenCount() const;
    // The downloads below (a show's episodes, through its seasons), and those
    // of them that are completed: what a container's summary counts.
    int leafCount() const;
    int completedLeafCount() const;
};

// One row of the flattened tree.
struct DownloadTreeFlatNode
{
    DownloadTreeNode node;
    int depth = 0;
};

// The status of a container over its children's: queued without children,
// else downloading, queued, paused, failed by the first that any child has,
// else completed (children all completed, cancelled or partial).
DownloadStatus determineAggregateStatus(const QList<DownloadStatus> &statuses);

// Orders nodes by status (downloading, queued, paused, completed, failed,
// cancelled, then the rest) and then by title in code-unit order, so "Zebra"
// comes before "apple".
void sortNodesByStatusAndTitle(QList<DownloadTreeNode> &nodes);

// The tree of the profile's downloads (in the order given) over their
// metadata: movies, then shows with their seasons and episodes, then albums
// with their tracks. A download without metadata, or whose item is neither a
// movie, an episode nor a track, is left out.
QList<DownloadTreeNode> buildDownloadTree(const QList<DownloadProgress> &downloads,
                                          const QHash<QString, MediaItem> &metadata, const i18n::Translations &texts);

// The rows shown: each node, and right after it its children one level deeper
// when its key is expanded.
QList<DownloadTreeFlatNode> flattenDownloadTree(const QList<DownloadTreeNode> &nodes, const QSet<QString> &expanded,
                                                int depth = 0);

// The keys of the leaves under `node`, depth first; `where` filters them.
QStringList downloadTreeLeafKeys(const DownloadTreeNode &node,
                                 const std::function<bool(const DownloadTreeNode &)> &where = {});
// The key of the first leaf under `node`; none without children.
std::optional<QString> downloadTreeFirstLeafKey(const DownloadTreeNode &node);

// The global key of a show, season or album node: built from its first leaf's
// server id and the leaf's grandparent id (show) or parent id (season,
// album); none for a leaf or when the ids are missing.
std::optional<QString> resolveDownloadContainerGlobalKey(const DownloadTreeNode &node,
                                                         const QHash<QString, MediaItem> &metadata);

// What "Delete all" on a container deletes: the container's global key once,
// when `metadata` holds that show, season or album and every leaf under the
// node is an item of that key's server (then the provider deletes the
// profile's downloads under it); otherwise every leaf key, one by one, so
// that nothing is left behind when the container's own metadata is missing
// or its leaves come from several servers.
QStringList downloadTreeDeleteAllKeys(const DownloadTreeNode &node, const QHash<QString, MediaItem> &metadata);

} // namespace zorvan
