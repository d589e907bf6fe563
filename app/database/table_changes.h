#pragma once

#include "app/utils/base_notifier.h"

#include <QString>

#include <set>

namespace zorvan::db {

// The tables a committed write changed (by their SQL names).
struct TableChange
{
    std::set<QString> tables;
    bool touches(const QString &table) const { return tables.contains(table); }
};

// Told after every committed change of the database, in a later turn of the
// owning thread's event loop; a rolled-back write is not told.
class TableChangeNotifier : public BaseNotifier<TableChange>
{
public:
    [[nodiscard]] NotifierSubscription listenTo(QString table, std::function<void()> listener)
    {
        auto filter = [table = std::move(table)](const TableChange &change) { return change.touches(table); };
        return listenWhere(std::move(filter), [listener = std::move(listener)](const TableChange &) { listener(); });
    }
};

} // namespace zorvan::db
