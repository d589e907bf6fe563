#pragma once

#include "app/widgets/keyed_rows_model.h"

#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// A list of maps, each with a unique key (its "key" entry unless another is
// named), shown by a Repeater or ListView whose delegates must outlive a
// refresh (they hold focus nodes): setItems() keeps the row of every key that
// stays, moves it where it now belongs, removes the rest and inserts the new
// ones, so only changed rows are touched. Delegates read `model.key` and
// `model.entry` (the whole map) and, for each field named at construction, a
// role of that name holding the entry's value: cheaper to read in a binding
// than a field of `entry`, which converts the whole map each time.
class KeyedListModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, EntryRole, FirstFieldRole };

    explicit KeyedListModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}
    KeyedListModel(QString keyField, QStringList fieldRoles, QObject *parent = nullptr);

    void setItems(const QVariantList &items);
    int count() const { return int(m_items.size()); }
    QVariantMap at(int row) const { return m_items.value(row); }
    // The row of `key`; -1 when no row has it.
    int rowOf(const QString &key) const { return indexOfKey(key, 0); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    int indexOfKey(const QString &key, int from) const;
    QString keyOf(const QVariantMap &item) const { return item.value(m_keyField).toString(); }

    QString m_keyField = QStringLiteral("key");
    QStringList m_fieldRoles;
    QList<QVariantMap> m_items;
};

} // namespace zorvan
