/*
 * Turns the page's few properties into a flat list of rows for a single list view. A setter drops
 * a value equal to the stored one; otherwise it stores it and calls rebuild(), which has build()
 * lay out the whole page again, replaces the rows from the first difference on and emits the
 * setter's signal last. Code reached from that signal therefore sees the new rows.
 */
#include "app/screens/lists/list_page_rows.h"

#include <algorithm>

namespace zorvan {

ListPageRowModel::ListPageRowModel(QObject *parent) : QAbstractListModel(parent)
{
    // Filled without insert signals, as no view can be attached yet; with the defaults the list is
    // the app bar and the inset.
    m_rows = build();
}

void ListPageRowModel::setHasHeader(bool value)
{
    if (value == m_hasHeader)
        return;
    m_hasHeader = value;
    rebuild(&ListPageRowModel::hasHeaderChanged);
}

void ListPageRowModel::setStateRow(RowState value)
{
    if (value == m_stateRow)
        return;
    m_stateRow = value;
    rebuild(&ListPageRowModel::stateRowChanged);
}

void ListPageRowModel::setCellCount(int value)
{
    value = std::max(0, value);
    if (value == m_cellCount)
        return;
    m_cellCount = value;
    rebuild(&ListPageRowModel::cellCountChanged);
}

void ListPageRowModel::setColumns(int value)
{
    // At least one, because build() steps its cell loop by this number and would not get past cell
    // 0 otherwise.
    value = std::max(1, value);
    if (value == m_columns)
        return;
    m_columns = value;
    rebuild(&ListPageRowModel::columnsChanged);
}

void ListPageRowModel::setContinuationRow(RowState value)
{
    if (value == m_continuationRow)
        return;
    m_continuationRow = value;
    rebuild(&ListPageRowModel::continuationRowChanged);
}

std::vector<ListPageRowModel::Row> ListPageRowModel::build() const
{
    std::vector<Row> rows{{.kind = Kind::AppBar}};
    if (m_hasHeader)
        rows.push_back({.kind = Kind::Header});
    if (m_stateRow != RowState::None)
        rows.push_back({.kind = Kind::State});
    // The last grid row may be short: 7 cells in 3 columns give rows starting at 0, 3 and 6 with
    // 3, 3 and 1 cells.
    for (int first = 0; first < m_cellCount; first += m_columns)
        rows.push_back({.kind = Kind::Grid, .firstCell = first, .cells = std::min(m_columns, m_cellCount - first)});
    if (m_cellCount > 0 && m_continuationRow != RowState::None)
        rows.push_back({.kind = Kind::Continuation});
    rows.push_back({.kind = Kind::Inset});
    return rows;
}

void ListPageRowModel::rebuild(void (ListPageRowModel::*changed)())
{
    std::vector<Row> next = build();
    std::size_t same = 0;
    // Going from 7 to 8 cells in 3 columns, without header or state row, keeps the app bar and two
    // full grid rows: same is 3, then rows 3 and 4 are removed and two new ones inserted.
    while (same < m_rows.size() && same < next.size() && m_rows[same] == next[same])
        ++same;
    if (same < m_rows.size()) {
        beginRemoveRows({}, int(same), int(m_rows.size()) - 1);
        m_rows.resize(same);
        endRemoveRows();
    }
    if (same < next.size()) {
        beginInsertRows({}, int(same), int(next.size()) - 1);
        // Rows before same are equal in both lists, so moving in the whole list matches the
        // announced insertion.
        m_rows = std::move(next);
        endInsertRows();
    }
    Q_EMIT(this->*changed)();
}

int ListPageRowModel::rowOfCell(int cell) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        if (row.kind == Kind::Grid && cell >= row.firstCell && cell < row.firstCell + row.cells)
            return int(i);
    }
    return -1;
}

int ListPageRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ListPageRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case kindRole:
        return int(row.kind);
    case firstCellRole:
        return row.firstCell;
    case cellsRole:
        return row.cells;
    default:
        return {};
    }
}

QHash<int, QByteArray> ListPageRowModel::roleNames() const
{
    return {{kindRole, "kind"}, {firstCellRole, "firstCell"}, {cellsRole, "cells"}};
}

} // namespace zorvan
