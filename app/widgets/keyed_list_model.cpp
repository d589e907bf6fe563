/*
 * Serves a list of maps as model rows and leaves refreshes to the base class's keyed update. The
 * key, the whole map and the named fields take consecutive role numbers, and setItems, data and
 * roleNames must count the fields in the same order.
 */
#include "app/widgets/keyed_list_model.h"

namespace zorvan {

KeyedListModel::KeyedListModel(QString keyField, QStringList fieldRoles, QObject *parent)
    : KeyedRowsModel(parent), m_keyField(std::move(keyField)), m_fieldRoles(std::move(fieldRoles))
{}

int KeyedListModel::indexOfKey(const QString &key, int from) const
{
    for (int i = from; i < m_items.size(); ++i) {
        if (keyOf(m_items[i]) == key)
            return i;
    }
    return -1;
}

void KeyedListModel::setItems(const QVariantList &items)
{
    const int before = count();
    // The key role is left out because a kept row is matched by its key, so that value cannot have
    // changed.
    QList<int> changedRoles{EntryRole};
    for (int i = 0; i < m_fieldRoles.size(); ++i)
        changedRoles.append(FirstFieldRole + i);
    QList<QVariantMap> next;
    next.reserve(items.size());
    for (const QVariant &item : items)
        next.append(item.toMap());
    updateKeyedRows(
            m_items, std::move(next), [this](const QVariantMap &item) { return keyOf(item); },
            [](const QVariantMap &a, const QVariantMap &b) { return a == b; }, changedRoles);
    // Compares lengths only: swapping one row for another emits nothing here.
    if (count() != before)
        Q_EMIT countChanged();
}

int KeyedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant KeyedListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const QVariantMap &item = m_items[index.row()];
    if (role == KeyRole)
        return keyOf(item);
    if (role == EntryRole)
        return item;
    // With two fields, FirstFieldRole + 1 gives the second; built-in roles such as Qt::DisplayRole
    // come out negative and yield an empty value.
    const int field = role - FirstFieldRole;
    if (field >= 0 && field < m_fieldRoles.size())
        return item.value(m_fieldRoles[field]);
    return {};
}

QHash<int, QByteArray> KeyedListModel::roleNames() const
{
    QHash<int, QByteArray> names{{KeyRole, "key"}, {EntryRole, "entry"}};
    for (int i = 0; i < m_fieldRoles.size(); ++i)
        names.insert(FirstFieldRole + i, m_fieldRoles[i].toUtf8());
    return names;
}

} // namespace zorvan
