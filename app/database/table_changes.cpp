#include "app/database/table_changes.h"

#include <QRandomGenerator>

namespace zorvan::db {

// Drawn at random, so that versions of a closed database never match those of
// one opened later (at the same address or not); never 0, the number of none.
TableVersions::TableVersions() : m_database(QRandomGenerator::global()->generate64() | 1u) {}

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
