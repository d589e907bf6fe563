#pragma once

#include "app/downloads/widgets/download_tree.h"
#include "app/downloads/widgets/download_tree_row.h"
#include "app/focus/first_item_focus_list.h"
#include "app/utils/async/life_guard.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the tree asks of its screen: the download operations (each on a
// download's global key; `onDelete` also on a show's, season's or album's),
// the two focus moves out of the tree and the delete confirmation.
struct DownloadTreeOperations
{
    std::function<void(const QString &key)> onPause;
    std::function<void(const QString &key)> onResume;
    std::function<void(const QString &key)> onRetry;
    std::function<void(const QString &key)> onCancel;
    std::function<void(const QString &key)> onDelete;
    std::function<void()> onNavigateLeft;
    std::function<void()> onBack;
    // Asks "Delete "<title>" from this device?"; true only when confirmed.
    std::function<QCoro::Task<bool>(QString title)> confirmDelete;
};

// The rows of the flattened tree, keyed by node key: a rebuild that keeps the
// same rows only names those whose content changed, and an expansion inserts
// or removes just the rows below the toggled one, so the delegates (and the
// focus nodes they hold) of the other rows stay.
class DownloadTreeRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by DownloadTreeView")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        TitleRole,
        DepthRole,
        HasChildrenRole,
        ExpandedRole,
        StatusRole, // the shown DownloadStatus index
        SummaryRole,
        ShowsProgressBarRole,
        ProgressRole,
        ProgressLineRole,
        QueuedNoteRole,
        ErrorTextRole,
        ButtonsRole, // [{icon, tooltip}]
        IsFirstRole,
    };

    struct Row
    {
        QString key;
        QString title;
        int depth = 0;
        bool hasChildren = false;
        bool expanded = false;
        DownloadRowContent content;
        QList<DownloadRowButton> buttons;
        bool operator==(const Row &) const = default;
    };

    explicit DownloadTreeRowModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setRows(QList<Row> rows);
    // Replaces one row in place; only the roles whose values differ are named.
    void setRow(int index, Row row);
    const QList<Row> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    // Assigns and names the roles that changed (none: no signal).
    void replace(int index, Row row);

    QList<Row> m_rows;
};

// The state of the Manage tab's list: the tree of the profile's downloads
// built from the provider's downloads and metadata, which containers are
// expanded (all collapsed at first, kept for the life of the view, also for
// nodes that go away and come back), the rows that shows, and what each
// row's buttons do; while suppressFirstItemFocus is set, the first row takes
// no focus by itself. DownloadTreeView.qml draws it. UI thread only.
class DownloadTreeView : public FirstItemFocusList
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the downloads screen")
    Q_PROPERTY(zorvan::DownloadTreeRowModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    DownloadTreeView(const i18n::Translations &texts, DownloadTreeOperations operations, QObject *parent = nullptr);

    // Rebuilds the tree from the profile's downloads (in the provider's
    // order) and the metadata of the items.
    void setInputs(QList<DownloadProgress> downloads, QHash<QString, MediaItem> metadata);
    // The figures of one download moved and its status did not: its leaf and
    // the containers above it take the new progress, and only their rows are
    // read again, as a rebuild from the same inputs would give them. False
    // when the inputs hold another status for it or do not hold it (they
    // must be set again); a download without metadata changes no row.
    bool updateDownloadProgress(const DownloadProgress &progress);

    DownloadTreeRowModel *rows() { return &m_rows; }
    bool isEmpty() const { return m_rows.count() == 0; }
    QString emptyText() const;
    const QList<DownloadTreeNode> &tree() const { return m_tree; }
    const QSet<QString> &expandedKeys() const { return m_expanded; }
    // The node shown in `row`; none outside the rows.
    std::optional<DownloadTreeNode> nodeAt(int row) const;

    // Intents of the view.
    Q_INVOKABLE void toggleExpansion(const QString &key);
    // Select on a row: containers expand or collapse, leaves do nothing.
    Q_INVOKABLE void activateRow(int row);
    // A row's button; the two deletions ask first.
    Q_INVOKABLE void pressButton(int row, int button);
    Q_INVOKABLE void navigateLeft();
    Q_INVOKABLE void back();

    // The container operations, on every leaf under the node in tree order:
    // pause those downloading or queued, resume those paused; delete (after
    // the row's confirmation) per downloadTreeDeleteAllKeys.
    void pauseAllChildren(const DownloadTreeNode &node);
    void resumeAllChildren(const DownloadTreeNode &node);
    void deleteAllChildren(const DownloadTreeNode &node);

    // Confirms, then deletes; the task the delete buttons run.
    QCoro::Task<void> confirmAndDelete(DownloadTreeNode node);

Q_SIGNALS:
    void isEmptyChanged();

private:
    void rebuildRows();
    DownloadTreeRowModel::Row rowOf(const DownloadTreeFlatNode &flat) const;

    const i18n::Translations &m_texts;
    DownloadTreeOperations m_operations;
    QList<DownloadProgress> m_downloads;
    QHash<QString, MediaItem> m_metadata;
    QList<DownloadTreeNode> m_tree;
    QList<DownloadTreeFlatNode> m_flat;
    // Where each download sits: its index in m_downloads and the child
    // indices from the top of m_tree down to its leaf.
    QHash<QString, qsizetype> m_downloadIndex;
    QHash<QString, QList<qsizetype>> m_leafPaths;
    // The row of each shown node, by node key.
    QHash<QString, qsizetype> m_flatIndex;
    QSet<QString> m_expanded;
    DownloadTreeRowModel m_rows;
    LifeGuard m_life;
};

} // namespace zorvan
