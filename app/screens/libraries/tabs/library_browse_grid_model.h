#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

// The browse tab's grid as a list model: one row per item of the library,
// loaded or not, in the grid's order. A row gives the card of its item (none
// while the cell shows a skeleton) and whether its cell holds the focus. The
// tab says which rows changed, so a page that arrives or a focus move makes
// only the cells it concerns read their row again. UI thread only.
class LibraryBrowseGridModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")

public:
    enum Role { cardRole = Qt::UserRole + 1, focusedRole };

    // What a row shows, asked when a delegate reads it.
    struct Cells
    {
        std::function<QObject *(int)> card;
        std::function<bool(int)> focused;
    };

    explicit LibraryBrowseGridModel(Cells cells, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The grid now has `count` cells: rows come or go at its end.
    void resize(int count);
    // The cell at `row` went away and every later one moved up by one.
    void removeCell(int row);
    // The cards of the rows first..last (clipped to the grid) may differ.
    void cardsChanged(int first, int last);
    // The cell at `row` gained or lost the focus.
    void focusChanged(int row);

private:
    Cells m_cells;
    int m_count = 0;
};

// A run of consecutive rows of another list model, for the Repeater of one
// row of a grid: rows first..first + count - 1 of `source`, clipped to it, with
// the source's roles. A change of the source's data inside the run changes
// the same rows here; a change of the run or of the source's rows resets it.
class LibraryGridRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int first READ first WRITE setFirst NOTIFY firstChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    explicit LibraryGridRowModel(QObject *parent = nullptr);

    QAbstractItemModel *source() const { return m_source; }
    int first() const { return m_first; }
    int count() const { return m_count; }
    void setSource(QAbstractItemModel *source);
    void setFirst(int first);
    void setCount(int count);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sourceChanged();
    void firstChanged();
    void countChanged();

private:
    int rowsNow() const;
    void reset(const std::function<void()> &change);
    void onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_first = 0;
    int m_count = 0;
    int m_rows = 0;
};

} // namespace zorvan
