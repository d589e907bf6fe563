#pragma once

#include "app/utils/base_notifier.h"

#include <QString>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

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

// Where one table of one database stands: equal versions mean no committed
// change of the table between them.
struct TableVersion
{
    quint64 database = 0;
    quint64 changes = 0;
    bool operator==(const TableVersion &) const = default;
};

// The version of every table of one database. The worker advances the tables
// a commit touched before the writing job's caller is resumed, so a reader on
// any thread that sees the version it saw before a read knows no change has
// committed since. Each instance has its own `database` number. Thread-safe.
class TableVersions
{
public:
    TableVersions();
    TableVersion of(const std::string &table) const;
    void advance(const std::set<std::string> &tables);

private:
    const quint64 m_database;
    mutable std::mutex m_mutex;
    std::map<std::string, quint64, std::less<>> m_changes;
};

// Rows a registry decoded from one table, kept for the version the read began
// at: `at` gives them only while the table is still at that version. A read
// keeps its result under the version taken before its query was queued, so a
// change committed meanwhile makes the next read go to the table again.
template <typename T>
class TableSnapshot
{
public:
    const T *at(const TableVersion &version) const { return m_rows && m_version == version ? &*m_rows : nullptr; }
    void keep(const TableVersion &version, T rows)
    {
        m_version = version;
        m_rows = std::move(rows);
    }

private:
    TableVersion m_version;
    std::optional<T> m_rows;
};

} // namespace zorvan::db
