/*
 * Feeds a catalog entry's library copies, external links, relations and tag names to QML as four
 * list models. Each data() answers one role of one row, and the role names are what delegates bind
 * to. The library rows are merged by key so that delegates of surviving rows stay, while links,
 * relations and tags are replaced inside a model reset. Rows hold their focus anchors through
 * QPointer without owning them, so an anchor that has been destroyed reads as null.
 */
#include "app/catalog/screens/catalog_item_detail_models.h"

#include "app/media/media_backend.h"

#include <QQuickItem>

#include <algorithm>

namespace zorvan {

// ---- library matches ----

QVariant CatalogLibraryMatchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case KeyRole:
        return row.item.globalKey();
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case BackendRole:
        return mediaBackendId(row.item.backend());
    case FocusAnchorRole:
        return QVariant::fromValue(row.focusAnchor.data());
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogLibraryMatchModel::roleNames() const
{
    return {{KeyRole, "key"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {BackendRole, "backend"},
            {FocusAnchorRole, "focusAnchor"}};
}

void CatalogLibraryMatchModel::setRows(QList<Row> rows)
{
    const int before = count();
    // Copied out before the rows are moved into the merge. The loop after the merge pairs items[i]
    // with m_rows[i], which holds only while the merge leaves m_rows in the order of the new rows.
    QList<MediaItem> items;
    for (const Row &row : rows)
        items.append(row.item);
    updateKeyedRows(
            m_rows, std::move(rows), [](const Row &row) { return row.item.globalKey(); },
            [](const Row &a, const Row &b) {
                // These four values are the ones behind the roles announced as changed, so a field
                // newly shown by a role has to be added in both places. The key is not compared
                // because it is what pairs the two rows.
                return a.title == b.title && a.subtitle == b.subtitle && a.focusAnchor == b.focusAnchor
                        && a.item.backend() == b.item.backend();
            },
            {TitleRole, SubtitleRole, BackendRole, FocusAnchorRole});
    // A kept row holds the newest copy even when what it shows stayed the same.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].item = items[i];
    // A merge that only reorders or edits rows leaves the count alone and sends no signal.
    if (before != count())
        Q_EMIT countChanged();
}

// ---- links ----

QVariant CatalogItemDetailLinkModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case LabelRole:
        return row.link.label;
    case UrlRole:
        return row.link.url;
    case StreamingRole:
        return row.link.isStreaming;
    case ButtonLabelRole:
        return row.buttonLabel;
    case FocusAnchorRole:
        return QVariant::fromValue(row.focusAnchor.data());
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogItemDetailLinkModel::roleNames() const
{
    return {{LabelRole, "label"},
            {UrlRole, "url"},
            {StreamingRole, "streaming"},
            {ButtonLabelRole, "buttonLabel"},
            {FocusAnchorRole, "focusAnchor"}};
}

void CatalogItemDetailLinkModel::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    // Sent even when the count is equal, because streamingCount shares this signal: two plain
    // links replaced by two streaming ones change streamingCount from 0 to 2 while count stays 2.
    Q_EMIT countChanged();
}

int CatalogItemDetailLinkModel::streamingCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Row &row) { return row.link.isStreaming; }));
}

// ---- relations ----

QVariant CatalogItemDetailRelationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case RelationLabelRole:
        return row.relationLabel;
    case TitleRole:
        return row.item.title;
    case TitleLineRole:
        // A title "Solaris" with the year 1972 gives "Solaris • 1972"; without a year the title
        // stands alone.
        return row.item.year ? row.item.title + QStringLiteral(" • ") + QString::number(*row.item.year)
                             : row.item.title;
    case PosterUrlRole:
        // A missing poster reaches QML as an empty string, not as undefined.
        return row.item.posterUrl.value_or(QString());
    case AccessibleLabelRole:
        return row.relationLabel + QStringLiteral(": ") + row.item.title;
    case FocusAnchorRole:
        return QVariant::fromValue(row.focusAnchor.data());
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogItemDetailRelationModel::roleNames() const
{
    return {{RelationLabelRole, "relationLabel"},
            {TitleRole, "title"},
            {TitleLineRole, "titleLine"},
            {PosterUrlRole, "posterUrl"},
            {AccessibleLabelRole, "accessibleLabel"},
            {FocusAnchorRole, "focusAnchor"}};
}

void CatalogItemDetailRelationModel::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT countChanged();
}

// ---- tags ----

QVariant CatalogItemDetailTagModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_names.size() || role != NameRole)
        return {};
    return m_names[index.row()];
}

void CatalogItemDetailTagModel::setNames(QStringList names)
{
    // The same names in the same order keep the model as it is, so the chips are not made again; a
    // change of order alone still resets.
    if (names == m_names)
        return;
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
    Q_EMIT countChanged();
}

} // namespace zorvan
