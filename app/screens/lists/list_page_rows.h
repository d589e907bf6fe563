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
    Q_PROPERTY(QString stateRow READ stateRow WRITE setStateRow NOTIFY stateRowChanged)
    Q_PROPERTY(int cellCount READ cellCount WRITE setCellCount NOTIFY cellCountChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(QString continuationRow READ continuationRow WRITE setContinuationRow NOTIFY continuationRowChanged)

public:
    enum Role { kindRole = Qt::UserRole + 1, firstCellRole, cellsRole };

    struct Row
    {
        QString kind; // "appBar", "header", "state", "grid", "continuation", "inset"
        int firstCell = 0;
        int cells = 0;
        bool operator==(const Row &) const = default;
    };

    explicit ListPageRowModel(QObject *parent = nullptr);

    bool hasHeader() const { return m_hasHeader; }
    QString stateRow() const { return m_stateRow; }
    int cellCount() const { return m_cellCount; }
    int columns() const { return m_columns; }
    QString continuationRow() const { return m_continuationRow; }
    void setHasHeader(bool value);
    void setStateRow(const QString &value);
    void setCellCount(int value);
    void setColumns(int value);
    void setContinuationRow(const QString &value);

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
    QString m_stateRow;
    int m_cellCount = 0;
    int m_columns = 1;
    QString m_continuationRow;
    std::vector<Row> m_rows;
};

} // namespace zorvan
