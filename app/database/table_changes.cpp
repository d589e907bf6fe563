#include "app/database/table_changes.h"

#include <atomic>

namespace zorvan::db {

namespace {
std::atomic<quint64> g_databases{0};
} // namespace

TableVersions::TableVersions() : m_database(++g_databases) {}

TableVersion TableVersions::of(const std::string &table) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_changes.find(table);
    return {m_database, found == m_changes.end() ? 0 : found->second};
}

void TableVersions::advance(const std::set<std::string> &tables)
{
    const std::lock_guard lock(m_mutex);
    for (const std::string &table : tables)
        ++m_changes[table];
}

} // namespace zorvan::db
