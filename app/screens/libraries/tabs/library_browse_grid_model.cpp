/*
 * Feeds the grid to QML through two list models. The first holds just a number of rows and asks
 * its callbacks for the content whenever a row is read; its owner reports changes by calling the
 * matching method. The second shows a window of another model, shifting row numbers by its first
 * row. Data changes inside the window are passed on row by row, while structural changes reset it.
 */
#include "app/screens/libraries/tabs/library_browse_grid_model.h"

#include <algorithm>

namespace zorvan {

LibraryBrowseGridModel::LibraryBrowseGridModel(Cells cells, QObject *parent)
    : QAbstractListModel(parent), m_cells(std::move(cells))
{}

int LibraryBrowseGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant LibraryBrowseGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case cardRole:
        // A row without a card gives a null object pointer, not an empty variant, so QML reads
        // null.
        return QVariant::fromValue(m_cells.card ? m_cells.card(index.row()) : nullptr);
    case focusedRole:
        return m_cells.focused && m_cells.focused(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryBrowseGridModel::roleNames() const
{
    return {{cardRole, "card"}, {focusedRole, "focused"}};
}

// Row ranges are inclusive: going from 40 to 60 inserts 40..59, and going back removes the same
// rows. Rows that stay are not reported, so new cards in them need cardsChanged. An equal count
// signals nothing.
void LibraryBrowseGridModel::resize(int count)
{
    count = std::max(0, count);
    if (count > m_count) {
        beginInsertRows({}, m_count, count - 1);
        m_count = count;
        endInsertRows();
    } else if (count < m_count) {
        beginRemoveRows({}, count, m_count - 1);
        m_count = count;
        endRemoveRows();
    }
}

// Differs from resize(m_count - 1), which would drop the last row: here the delegates after `row`
// are kept and move up. The callbacks must already answer for the shifted rows.
void LibraryBrowseGridModel::removeCell(int row)
{
    if (row < 0 || row >= m_count)
        return;
    beginRemoveRows({}, row, row);
    --m_count;
    endRemoveRows();
}

// With 50 rows, 40..79 is clipped to 40..49. In an empty grid `last` becomes -1 and nothing is
// sent. Naming the role spares the delegates a new read of the focus.
void LibraryBrowseGridModel::cardsChanged(int first, int last)
{
    first = std::max(0, first);
    last = std::min(last, m_count - 1);
    if (first > last)
        return;
    Q_EMIT dataChanged(index(first), index(last), {cardRole});
}

void LibraryBrowseGridModel::focusChanged(int row)
{
    if (row < 0 || row >= m_count)
        return;
    Q_EMIT dataChanged(index(row), index(row), {focusedRole});
}

LibraryGridRowModel::LibraryGridRowModel(QObject *parent) : QAbstractListModel(parent) {}

int LibraryGridRowModel::rowsNow() const
{
    if (!m_source)
        return 0;
    // With first 10, count 5 and 12 source rows this gives 2; with first 15 the difference is -3
    // and the result 0.
    return std::clamp(std::min(m_count, m_source->rowCount() - m_first), 0, std::max(0, m_count));
}

// The change runs between begin and end, and m_rows is fixed there as well, so views never meet a
// row count that differs from the one announced.
void LibraryGridRowModel::reset(const std::function<void()> &change)
{
    beginResetModel();
    if (change)
        change();
    m_rows = rowsNow();
    endResetModel();
}

void LibraryGridRowModel::setSource(QAbstractItemModel *source)
{
    if (m_source == source)
        return;
    reset([&] {
        // Without this the former source would go on resetting the model.
        for (const QMetaObject::Connection &connection : std::as_const(m_connections))
            disconnect(connection);
        m_connections.clear();
        m_source = source;
        if (!source)
            return;
        // Rows inserted or removed ahead of the window shift what each of its rows shows, so the
        // whole window is read again.
        const auto resetHere = [this] { reset({}); };
        m_connections << connect(source, &QAbstractItemModel::dataChanged, this,
                                 &LibraryGridRowModel::onSourceDataChanged)
                      << connect(source, &QAbstractItemModel::rowsInserted, this, resetHere)
                      << connect(source, &QAbstractItemModel::rowsRemoved, this, resetHere)
                      << connect(source, &QAbstractItemModel::rowsMoved, this, resetHere)
                      << connect(source, &QAbstractItemModel::modelReset, this, resetHere)
                      << connect(source, &QAbstractItemModel::layoutChanged, this, resetHere)
                      << connect(source, &QObject::destroyed, this, [this] {
                             // The source is already down to its QObject part here, so the pointer
                             // is cleared before rowsNow() could ask it for rows.
                             reset([this] {
                                 m_source = nullptr;
                                 m_connections.clear();
                             });
                         });
    });
    Q_EMIT sourceChanged();
}

// A negative value counts as 0, and it is compared after that, so -3 on a model at 0 resets
// nothing. The signal follows the reset, when the rows are already the new ones.
void LibraryGridRowModel::setFirst(int first)
{
    first = std::max(0, first);
    if (m_first == first)
        return;
    reset([&] { m_first = first; });
    Q_EMIT firstChanged();
}

void LibraryGridRowModel::setCount(int count)
{
    count = std::max(0, count);
    if (m_count == count)
        return;
    reset([&] { m_count = count; });
    Q_EMIT countChanged();
}

int LibraryGridRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant LibraryGridRowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_source)
        return {};
    // With first 10, row 2 here is row 12 of the source.
    return m_source->data(m_source->index(m_first + index.row(), 0), role);
}

QHash<int, QByteArray> LibraryGridRowModel::roleNames() const
{
    return m_source ? m_source->roleNames() : QHash<int, QByteArray>{};
}

void LibraryGridRowModel::onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                              const QList<int> &roles)
{
    // With first 10 and 5 rows, a change of source rows 8..12 becomes 0..2 here. One of 20..25
    // becomes 10..4, which is empty and dropped.
    const int first = std::max(topLeft.row() - m_first, 0);
    const int last = std::min(bottomRight.row() - m_first, m_rows - 1);
    if (first > last)
        return;
    Q_EMIT dataChanged(index(first), index(last), roles);
}

} // namespace zorvan
