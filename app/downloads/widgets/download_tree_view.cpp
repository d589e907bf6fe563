/*
 * Keeps the downloads tree as a list of rows for a view and carries out the presses on them.
 * setInputs builds the tree and its lookup tables; rebuildRows flattens the expanded part into
 * m_flat and hands matching rows to the model, which works out the differences.
 * updateDownloadProgress is the short way for a download whose status has not changed: it patches
 * the tree, m_flat and the model in place. Row numbers index m_flat, so m_flat and the model must
 * hold the same rows in the same order.
 */
#include "app/downloads/widgets/download_tree_view.h"

#include "app/i18n/translations.h"
#include "app/utils/async/task_helpers.h"

#include <QVarLengthArray>

#include <functional>

namespace zorvan {

// Rows

void DownloadTreeRowModel::setRows(QList<Row> rows)
{
    // Compares old and new rows by key from both ends and replaces just the middle. Going from A B
    // C D to A X D gives prefix 1 and suffix 1, so two rows are removed at 1 and one is inserted
    // there.
    const int oldCount = int(m_rows.size());
    const int newCount = int(rows.size());
    int prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_rows.at(prefix).key == rows.at(prefix).key)
        ++prefix;
    int suffix = 0;
    // Stopping short of the prefix keeps a row from being counted twice. From A A to A, the prefix
    // takes the only new row and the suffix must stay 0, or the number to insert would come out as
    // -1.
    while (suffix < oldCount - prefix && suffix < newCount - prefix
           && m_rows.at(oldCount - 1 - suffix).key == rows.at(newCount - 1 - suffix).key)
        ++suffix;
    const auto changedRows = [&](int from, int to, int newFrom) {
        for (int i = from; i < to; ++i)
            replace(i, rows.at(newFrom + i - from));
    };
    // The rows kept in front and behind keep their delegates.
    changedRows(0, prefix, 0);
    // Both calls use positions in the old list, so they must come before the removal and insertion
    // shift the rows behind.
    changedRows(oldCount - suffix, oldCount, newCount - suffix);
    const int removed = oldCount - prefix - suffix;
    if (removed > 0) {
        beginRemoveRows({}, prefix, prefix + removed - 1);
        m_rows.remove(prefix, removed);
        endRemoveRows();
    }
    const int inserted = newCount - prefix - suffix;
    if (inserted > 0) {
        beginInsertRows({}, prefix, prefix + inserted - 1);
        // The blank rows are filled before endInsertRows, so a view that reads them on that signal
        // finds their real contents.
        m_rows.insert(prefix, inserted, Row{});
        for (int i = 0; i < inserted; ++i)
            m_rows[prefix + i] = rows.at(prefix + i);
        endInsertRows();
    }
    if (oldCount != newCount)
        Q_EMIT countChanged();
}

void DownloadTreeRowModel::setRow(int index, Row row)
{
    if (index >= 0 && index < m_rows.size())
        replace(index, std::move(row));
}

void DownloadTreeRowModel::replace(int at, Row row)
{
    // This refers into m_rows, so every comparison has to be done before the new row is stored
    // over it. An equal row ends here without a signal.
    const Row &old = m_rows.at(at);
    if (old == row)
        return;
    // A row whose figures moved tells its delegate just those; the buttons
    // (and the focus nodes they hold) stay unless they changed.
    QList<int> roles;
    const auto differs = [&roles](bool changed, int role) {
        if (changed)
            roles.append(role);
    };
    differs(old.key != row.key, KeyRole);
    differs(old.title != row.title, TitleRole);
    differs(old.depth != row.depth, DepthRole);
    differs(old.hasChildren != row.hasChildren, HasChildrenRole);
    differs(old.expanded != row.expanded, ExpandedRole);
    differs(old.content.shownStatus != row.content.shownStatus, StatusRole);
    differs(old.content.summary != row.content.summary, SummaryRole);
    differs(old.content.showsProgressBar != row.content.showsProgressBar, ShowsProgressBarRole);
    differs(old.content.progress != row.content.progress, ProgressRole);
    differs(old.content.progressLine != row.content.progressLine, ProgressLineRole);
    differs(old.content.queuedNote != row.content.queuedNote, QueuedNoteRole);
    differs(old.content.errorText != row.content.errorText, ErrorTextRole);
    differs(old.buttons != row.buttons, ButtonsRole);
    m_rows[at] = std::move(row);
    Q_EMIT dataChanged(index(at), index(at), roles);
}

int DownloadTreeRowModel::rowCount(const QModelIndex &parent) const
{
    // The model is a flat list and nesting is expressed by the depth role, so no row has child
    // rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownloadTreeRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KeyRole:
        return row.key;
    case TitleRole:
        return row.title;
    case DepthRole:
        return row.depth;
    case HasChildrenRole:
        return row.hasChildren;
    case ExpandedRole:
        return row.expanded;
    case StatusRole:
        // The status leaves the model as a number, so whatever reads this role depends on the
        // numbering of DownloadStatus.
        return int(toIndex(row.content.shownStatus));
    case SummaryRole:
        return row.content.summary;
    case ShowsProgressBarRole:
        return row.content.showsProgressBar;
    case ProgressRole:
        return row.content.progress;
    case ProgressLineRole:
        return row.content.progressLine;
    case QueuedNoteRole:
        return row.content.queuedNote;
    case ErrorTextRole:
        return row.content.errorText;
    case ButtonsRole: {
        QVariantList buttons;
        for (const DownloadRowButton &button : row.buttons) {
            const char32_t icon = button.icon;
            // The explicit length of 1 is needed because a lone code point has no terminating
            // zero. A button's position in this list is what pressButton expects back.
            buttons.append(QVariantMap{{QStringLiteral("icon"), QString::fromUcs4(&icon, 1)},
                                       {QStringLiteral("tooltip"), button.tooltip},
                                       {QStringLiteral("action"), enumName(button.action)}});
        }
        return buttons;
    }
    case IsFirstRole:
        return index.row() == 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> DownloadTreeRowModel::roleNames() const
{
    // Delegates reach the roles by these names, so a renamed one must be renamed there too.
    return {{KeyRole, "key"},
            {TitleRole, "title"},
            {DepthRole, "depth"},
            {HasChildrenRole, "hasChildren"},
            {ExpandedRole, "expanded"},
            {StatusRole, "status"},
            {SummaryRole, "summary"},
            {ShowsProgressBarRole, "showsProgressBar"},
            {ProgressRole, "progress"},
            {ProgressLineRole, "progressLine"},
            {QueuedNoteRole, "queuedNote"},
            {ErrorTextRole, "errorText"},
            {ButtonsRole, "buttons"},
            {IsFirstRole, "isFirst"}};
}

// The tree

DownloadTreeView::DownloadTreeView(const i18n::Translations &texts, DownloadTreeOperations operations, QObject *parent)
    : FirstItemFocusList(parent), m_texts(texts), m_operations(std::move(operations)), m_rows(this)
{}

void DownloadTreeView::setInputs(QList<DownloadProgress> downloads, QHash<QString, MediaItem> metadata)
{
    // Replaces everything but m_expanded, so containers whose keys come back stay open. The two
    // lookup tables hold positions in m_downloads and m_tree, which is why they are refilled
    // whenever those are replaced.
    m_downloads = std::move(downloads);
    m_metadata = std::move(metadata);
    m_tree = buildDownloadTree(m_downloads, m_metadata, m_texts);
    m_downloadIndex.clear();
    m_downloadIndex.reserve(m_downloads.size());
    for (qsizetype i = 0; i < m_downloads.size(); ++i)
        m_downloadIndex.insert(m_downloads.at(i).globalKey, i);
    m_leafPaths.clear();
    m_leafPaths.reserve(m_downloads.size());
    QList<qsizetype> path;
    // Records for each node without children the positions that lead to it from the top. With one
    // movie in front, the fifth episode in the first season of the first show is found at 1, 0, 4.
    // The recursion shares one path, so each append needs its removeLast.
    const std::function<void(const QList<DownloadTreeNode> &)> walk = [&](const QList<DownloadTreeNode> &nodes) {
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            path.append(i);
            if (nodes.at(i).hasChildren())
                walk(nodes.at(i).children);
            else
                m_leafPaths.insert(nodes.at(i).key, path);
            path.removeLast();
        }
    };
    walk(m_tree);
    rebuildRows();
}

// Returns false, with nothing changed, for an unknown download or one whose status differs from
// the stored one. A new status can change the order of nodes, container statuses and buttons,
// which takes a full setInputs.
bool DownloadTreeView::updateDownloadProgress(const DownloadProgress &progress)
{
    const auto at = m_downloadIndex.constFind(progress.globalKey);
    if (at == m_downloadIndex.constEnd() || m_downloads.at(*at).status != progress.status)
        return false;
    m_downloads[*at] = progress;
    const auto path = m_leafPaths.constFind(progress.globalKey);
    if (path == m_leafPaths.constEnd())
        return true; // a download without metadata has no row
    // The nodes from the top-level one down to the leaf.
    QVarLengthArray<DownloadTreeNode *, 4> chain;
    // The tree can share list storage with the copies in m_flat. Non-const access detaches a level
    // before a pointer into it is taken, and the next step detaches only the children list, so the
    // pointers in chain stay valid.
    QList<DownloadTreeNode> *level = &m_tree;
    for (const qsizetype index : *path) {
        DownloadTreeNode &node = (*level)[index];
        chain.append(&node);
        level = &node.children;
    }
    DownloadTreeNode &leaf = *chain.last();
    // The record counts in percent and the tree from 0 to 1, so 42 becomes 0.42.
    leaf.progress = progress.progress / 100.0;
    leaf.downloadProgress = progress;
    // A container's progress is the plain mean of its children's; its status
    // (and so the order of the nodes) stays, as every status below it did.
    for (qsizetype i = chain.size() - 2; i >= 0; --i) {
        double sum = 0;
        for (const DownloadTreeNode &child : std::as_const(chain[i]->children))
            sum += child.progress;
        chain[i]->progress = sum / double(chain[i]->children.size());
    }
    for (const DownloadTreeNode *node : chain) {
        const auto row = m_flatIndex.constFind(node->key);
        // A node inside a collapsed container has no row, but the tree already holds its new
        // figures for the next rebuild. Containers of different types can share a key, such as
        // "unknown" for a show and an album; comparing types keeps one from overwriting the
        // other's row.
        if (row == m_flatIndex.constEnd() || m_flat.at(*row).node.type != node->type)
            continue;
        DownloadTreeFlatNode &flat = m_flat[*row];
        // m_flat holds copies of the nodes, so without this nodeAt would go on returning the old
        // figures.
        flat.node = *node;
        m_rows.setRow(int(*row), rowOf(flat));
    }
    return true;
}

QString DownloadTreeView::emptyText() const
{
    return m_texts.downloads()->noDownloadsTree();
}

std::optional<DownloadTreeNode> DownloadTreeView::nodeAt(int row) const
{
    if (row < 0 || row >= m_flat.size())
        return std::nullopt;
    // Hands out a copy, which callers can keep using after a rebuild has replaced m_flat.
    return m_flat.at(row).node;
}

void DownloadTreeView::rebuildRows()
{
    const bool wasEmpty = isEmpty();
    m_flat = flattenDownloadTree(m_tree, m_expanded);
    m_flatIndex.clear();
    m_flatIndex.reserve(m_flat.size());
    QList<DownloadTreeRowModel::Row> rows;
    rows.reserve(m_flat.size());
    for (qsizetype i = 0; i < m_flat.size(); ++i) {
        // m_flat and its index are complete before setRows emits its signals, so a slot that calls
        // nodeAt gets the new nodes.
        m_flatIndex.insert(m_flat.at(i).node.key, i);
        rows.append(rowOf(m_flat.at(i)));
    }
    m_rows.setRows(std::move(rows));
    if (wasEmpty != isEmpty())
        Q_EMIT isEmptyChanged();
}

DownloadTreeRowModel::Row DownloadTreeView::rowOf(const DownloadTreeFlatNode &flat) const
{
    // The buttons come from the same function that pressButton calls, which is what makes a
    // button's position meaningful there.
    return {.key = flat.node.key,
            .title = flat.node.title,
            .depth = flat.depth,
            .hasChildren = flat.node.hasChildren(),
            .expanded = m_expanded.contains(flat.node.key),
            .content = downloadRowContent(flat.node, m_texts),
            .buttons = downloadRowButtons(flat.node, m_texts)};
}

void DownloadTreeView::toggleExpansion(const QString &key)
{
    // remove reports whether the key was present, so one call both tests and collapses. Collapsing
    // a show leaves its seasons' keys in the set, and they are open again when the show is.
    if (!m_expanded.remove(key))
        m_expanded.insert(key);
    rebuildRows();
}

void DownloadTreeView::activateRow(int row)
{
    const std::optional<DownloadTreeNode> node = nodeAt(row);
    // Leaves have nothing to expand and are ignored. The key passed on belongs to the local copy,
    // so it outlives the rebuild that follows.
    if (node && node->hasChildren())
        toggleExpansion(node->key);
}

void DownloadTreeView::pressButton(int row, int button)
{
    const std::optional<DownloadTreeNode> node = nodeAt(row);
    if (!node)
        return;
    // The list is derived again from the node, and the position picks the action: for a failed
    // download 0 is Retry and 1 is Delete. A position beyond the list does nothing.
    const QList<DownloadRowButton> buttons = downloadRowButtons(*node, m_texts);
    if (button < 0 || button >= buttons.size())
        return;
    // Calling an empty std::function throws, so a button whose operation is not set does nothing
    // instead.
    const auto call = [](const std::function<void(const QString &)> &operation, const QString &key) {
        if (operation)
            operation(key);
    };
    switch (buttons.at(button).action) {
    case DownloadRowAction::pauseAll:
        pauseAllChildren(*node);
        break;
    case DownloadRowAction::resumeAll:
        resumeAllChildren(*node);
        break;
    case DownloadRowAction::deleteAll:
    case DownloadRowAction::remove:
        // Deletion waits for an answer, so it runs on as a task of its own while this method
        // returns.
        runDetached(confirmAndDelete(*node), QStringLiteral("Deleting a download failed"));
        break;
    case DownloadRowAction::pause:
        call(m_operations.onPause, node->key);
        break;
    case DownloadRowAction::resume:
        call(m_operations.onResume, node->key);
        break;
    case DownloadRowAction::cancel:
        call(m_operations.onCancel, node->key);
        break;
    case DownloadRowAction::retry:
        call(m_operations.onRetry, node->key);
        break;
    }
}

void DownloadTreeView::navigateLeft()
{
    if (m_operations.onNavigateLeft)
        m_operations.onNavigateLeft();
}

void DownloadTreeView::back()
{
    if (m_operations.onBack)
        m_operations.onBack();
}

void DownloadTreeView::pauseAllChildren(const DownloadTreeNode &node)
{
    if (!m_operations.onPause)
        return;
    // The keys are collected before the first call, so changes to the tree during the calls do not
    // disturb the loop. With one download running, one completed and one queued, onPause is called
    // twice.
    const QStringList keys = downloadTreeLeafKeys(node, [](const DownloadTreeNode &leaf) {
        return leaf.status == DownloadStatus::downloading || leaf.status == DownloadStatus::queued;
    });
    for (const QString &key : keys)
        m_operations.onPause(key);
}

void DownloadTreeView::resumeAllChildren(const DownloadTreeNode &node)
{
    if (!m_operations.onResume)
        return;
    // Only paused downloads are resumed; a failed one under the same container keeps its own Retry
    // button.
    const QStringList keys = downloadTreeLeafKeys(
            node, [](const DownloadTreeNode &leaf) { return leaf.status == DownloadStatus::paused; });
    for (const QString &key : keys)
        m_operations.onResume(key);
}

void DownloadTreeView::deleteAllChildren(const DownloadTreeNode &node)
{
    if (!m_operations.onDelete)
        return;
    // Uses the metadata held at this moment, after the confirmation, with the node as it was when
    // pressed. The list may be a single container key or one key per leaf.
    for (const QString &key : downloadTreeDeleteAllKeys(node, m_metadata))
        m_operations.onDelete(key);
}

// Takes the node by value because the coroutine goes on after pressButton has returned, when a
// reference to its local node would dangle.
QCoro::Task<void> DownloadTreeView::confirmAndDelete(DownloadTreeNode node)
{
    // Without a way to ask, nothing is deleted.
    if (!m_operations.confirmDelete)
        co_return;
    // The lines after this wait read members, so the view must still exist when the coroutine
    // resumes; the wait therefore goes through m_life.
    const bool confirmed = co_await m_life.guard(m_operations.confirmDelete(node.title));
    if (!confirmed)
        co_return;
    if (node.hasChildren())
        deleteAllChildren(node);
    else if (m_operations.onDelete)
        m_operations.onDelete(node.key);
}

} // namespace zorvan
