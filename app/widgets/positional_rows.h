#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace zorvan {

// Rows without an identity of their own, keyed by their place ("key" is the
// row's index), for a KeyedListModel: a refresh then tells a view which
// places changed, and the delegates of the others stay as they are.
inline QVariantList keyedByPosition(QVariantList rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QVariantMap row = rows[i].toMap();
        row.insert(QStringLiteral("key"), QString::number(i));
        rows[i] = row;
    }
    return rows;
}

} // namespace zorvan
