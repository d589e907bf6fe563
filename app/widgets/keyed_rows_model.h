#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

namespace zorvan {

// A list model whose rows each have a unique key and whose delegates must
// outlive a refresh (they hold the focus, a view keeps its place by them):
// updateKeyedRows() keeps the row of every key that stays, moves it where it
// now belongs, removes the rest and inserts the new ones, and reports a kept
// row as changed only when it differs, so a view touches only what changed.
class KeyedRowsModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // `keyOf(row)` gives a row's key, `same(a, b)` whether a kept row shows
    // the same; `changedRoles` are reported for a kept row that does not.
    template <typename Row, typename KeyOf, typename Same>
    void updateKeyedRows(QList<Row> &rows, QList<Row> next, KeyOf keyOf, Same same, const QList<int> &changedRoles)
    {
        const auto indexOfKey = [&rows, &keyOf](const QString &key, int from) {
            for (int i = from; i < rows.size(); ++i) {
                if (keyOf(rows[i]) == key)
                    return i;
            }
            return -1;
        };
        QSet<QString> wanted;
        for (const Row &row : next)
            wanted.insert(keyOf(row));
        for (int i = int(rows.size()) - 1; i >= 0; --i) {
            if (!wanted.contains(keyOf(rows[i]))) {
                // Rows that go together leave at once.
                int first = i;
                while (first > 0 && !wanted.contains(keyOf(rows[first - 1])))
                    --first;
                beginRemoveRows({}, first, i);
                rows.remove(first, i - first + 1);
                endRemoveRows();
                i = first;
            }
        }
        for (int i = 0; i < next.size(); ++i) {
            const int found = indexOfKey(keyOf(next[i]), i);
            if (found < 0) {
                // New rows that follow one another go in at once: a view makes
                // their delegates in one pass, not one insertion each.
                int last = i;
                while (last + 1 < next.size() && indexOfKey(keyOf(next[last + 1]), i) < 0)
                    ++last;
                beginInsertRows({}, i, last);
                for (int k = i; k <= last; ++k)
                    rows.insert(k, std::move(next[k]));
                endInsertRows();
                i = last;
                continue;
            }
            if (found != i) {
                beginMoveRows({}, found, found, {}, i);
                rows.move(found, i);
                endMoveRows();
            }
            if (!same(rows[i], next[i])) {
                rows[i] = std::move(next[i]);
                Q_EMIT dataChanged(index(i), index(i), changedRoles);
            }
        }
        // A key given more often before than now leaves its spare rows behind.
        if (rows.size() > next.size()) {
            beginRemoveRows({}, int(next.size()), int(rows.size()) - 1);
            rows.remove(next.size(), rows.size() - next.size());
            endRemoveRows();
        }
    }
};

} // namespace zorvan
