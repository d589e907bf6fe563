#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace zorvan {

// The rows of a list page for its one virtualised ListView: the app bar, an
// optional header, the state row (error, spinner, empty), the grid as rows of
// `columns` cells (one cell per row in the list mode), the continuation row
// and the bottom inset. A change keeps the rows before the first that differs,
// so the delegates above it (and the focus in them) stay.
class ListPageRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasHeader READ hasHeader WRITE setHasHeader NOTIFY hasHeaderChanged)
    Q_PROPERTY(RowState stateRow READ stateRow WRITE setStateRow NOTIFY stateRowChanged)
    Q_PROPERTY(int cellCount READ cellCount WRITE setCellCount NOTIFY cellCountChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(RowState continuationRow READ continuationRow WRITE setContinuationRow NOTIFY continuationRowChanged)

public:
    enum Role { kindRole = Qt::UserRole + 1, firstCellRole, cellsRole };

    // What the state row or the continuation row shows; None: the row is not
    // there (a continuation row is never Empty).
    enum class RowState { None, Loading, Error, Empty };
    Q_ENUM(RowState)
    // The kind of a row, the value of its "kind" role.
    enum class Kind { AppBar, Header, State, Grid, Continuation, Inset };
    Q_ENUM(Kind)

    struct Row
    {
        Kind kind = Kind::AppBar;
        int firstCell = 0;
        int cells = 0;
        bool operator==(const Row &) const = default;
    };

    explicit ListPageRowModel(QObject *parent = nullptr);

    bool hasHeader() const { return m_hasHeader; }
    RowState stateRow() const { return m_stateRow; }
    int cellCount() const { return m_cellCount; }
    int columns() const { return m_columns; }
    RowState continuationRow() const { return m_continuationRow; }
    void setHasHeader(bool value);
    void setStateRow(RowState value);
    void setCellCount(int value);
    void setColumns(int value);
    void setContinuationRow(RowState value);

    const std::vector<Row> &rowList() const { return m_rows; }
    // The row holding a cell, -1 when none does.
    Q_INVOKABLE int rowOfCell(int cell) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    // Each after the rows it changed were removed and inserted.
    void hasHeaderChanged();
    void stateRowChanged();
    void cellCountChanged();
    void columnsChanged();
    void continuationRowChanged();

private:
    std::vector<Row> build() const;
    void rebuild(void (ListPageRowModel::*changed)());

    bool m_hasHeader = false;
    RowState m_stateRow = RowState::None;
    int m_cellCount = 0;
    int m_columns = 1;
    RowState m_continuationRow = RowState::None;
    std::vector<Row> m_rows;
};

} // namespace zorvan
