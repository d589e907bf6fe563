#pragma once

#include <QAbstractListModel>
#include <QVariantMap>

namespace zorvan {

// A list of maps, each with a unique "key", shown by a Repeater or ListView
// whose delegates must outlive a refresh (they hold focus nodes): setItems()
// keeps the row of every key that stays, moves it where it now belongs,
// removes the rest and inserts the new ones, so only changed rows are
// touched. Delegates read `model.key` and `model.entry` (the whole map).
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, EntryRole };

    using QAbstractListModel::QAbstractListModel;

    void setItems(const QVariantList &items);
    int count() const { return int(m_items.size()); }
    QVariantMap at(int row) const { return m_items.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    int indexOfKey(const QString &key, int from) const;

    QList<QVariantMap> m_items;
};

} // namespace zorvan
