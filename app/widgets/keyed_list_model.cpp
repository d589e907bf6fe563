#include "app/widgets/keyed_list_model.h"

#include <QSet>

namespace zorvan {

KeyedListModel::KeyedListModel(QString keyField, QStringList fieldRoles, QObject *parent)
    : QAbstractListModel(parent), m_keyField(std::move(keyField)), m_fieldRoles(std::move(fieldRoles))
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
    QList<int> changedRoles{EntryRole};
    for (int i = 0; i < m_fieldRoles.size(); ++i)
        changedRoles.append(FirstFieldRole + i);
    QSet<QString> wanted;
    for (const QVariant &item : items)
        wanted.insert(keyOf(item.toMap()));
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        if (!wanted.contains(keyOf(m_items[i]))) {
            beginRemoveRows({}, i, i);
            m_items.removeAt(i);
            endRemoveRows();
        }
    }
    for (int i = 0; i < items.size(); ++i) {
        const QVariantMap item = items[i].toMap();
        const int found = indexOfKey(keyOf(item), i);
        if (found < 0) {
            // New rows that follow one another go in at once: a view makes
            // their delegates in one pass, not one insertion each.
            QList<QVariantMap> run{item};
            while (i + run.size() < items.size()) {
                QVariantMap next = items[i + run.size()].toMap();
                if (indexOfKey(keyOf(next), i) >= 0)
                    break;
                run.append(std::move(next));
            }
            const int last = i + int(run.size()) - 1;
            beginInsertRows({}, i, last);
            for (int k = 0; k < run.size(); ++k)
                m_items.insert(i + k, std::move(run[k]));
            endInsertRows();
            i = last;
            continue;
        }
        if (found != i) {
            beginMoveRows({}, found, found, {}, i);
            m_items.move(found, i);
            endMoveRows();
        }
        if (m_items[i] != item) {
            m_items[i] = item;
            Q_EMIT dataChanged(index(i), index(i), changedRoles);
        }
    }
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
