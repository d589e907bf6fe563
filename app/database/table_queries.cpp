/*
 * Builds the SQL text for inserts, updates, deletes and selects from a TableInfo, and runs all but
 * the select, whose text goes back to the caller to prepare and bind. Names are quoted into the
 * text while column values become "?" marks that are bound afterwards, so the text and the binding
 * must walk the ColumnMap in the same order.
 */
#include "app/database/table_queries.h"

#include <algorithm>

namespace zorvan::db {

namespace {

// SQLite numbers placeholders from 1, and both callers write their marks in entries() order, so
// entry 0 fills the first mark.
void bindColumns(Statement &stmt, const ColumnMap &columns, int first = 1)
{
    int index = first;
    for (const auto &[column, value] : columns.entries())
        stmt.bindRef(index++, value);
}

} // namespace

qint64 insertColumns(Connection &c, const ColumnMap &columns, const InsertOptions &options)
{
    validateIntegrity(columns, /*isInsert=*/true);
    const TableInfo &table = columns.table();
    std::string sql = options.mode == InsertMode::orReplace ? "INSERT OR REPLACE INTO " : "INSERT INTO ";
    sql += quoteIdentifier(table.name());
    // SQL has no empty column list in SQLite, so a row made only of defaults needs this form.
    if (columns.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names;
        std::string marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            names += (i ? ", " : "") + quoteIdentifier(columns.columnAt(i).sqlName);
            marks += i ? ", ?" : "?";
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    if (options.mode == InsertMode::onConflictUpdate) {
        const auto &target = options.conflictTarget.empty() ? table.primaryKey() : options.conflictTarget;
        sql += " ON CONFLICT (";
        for (size_t i = 0; i < target.size(); ++i)
            sql += (i ? ", " : "") + quoteIdentifier(target[i]);
        sql += ") DO ";
        // Conflict target columns and those in keepOnConflict stay out of the SET list. With
        // columns id and name and key id, the clause ends in DO UPDATE SET "name" =
        // excluded."name". When nothing is left to set it becomes DO NOTHING, as an empty SET is a
        // syntax error.
        std::string sets;
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string name = columns.columnAt(i).sqlName;
            if (std::find(target.begin(), target.end(), name) != target.end()
                || std::find(options.keepOnConflict.begin(), options.keepOnConflict.end(), name)
                        != options.keepOnConflict.end())
                continue;
            sets += (sets.empty() ? "" : ", ") + quoteIdentifier(name) + " = excluded." + quoteIdentifier(name);
        }
        sql += sets.empty() ? "NOTHING" : "UPDATE SET " + sets;
    }
    Statement stmt = c.prepare(sql);
    bindColumns(stmt, columns);
    stmt.run();
    return c.lastInsertRowId();
}

int updateColumns(Connection &c, const ColumnMap &columns, std::string_view where, std::span<const SqlValue> params)
{
    validateIntegrity(columns, /*isInsert=*/false);
    if (columns.empty())
        return 0;
    std::string sql = "UPDATE " + quoteIdentifier(columns.table().name()) + " SET ";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + quoteIdentifier(columns.columnAt(i).sqlName) + " = ?";
    if (!where.empty())
        sql += " WHERE " + std::string(where);
    Statement stmt = c.prepare(sql);
    bindColumns(stmt, columns);
    // The marks of the condition follow those of SET: with two columns, params[0] binds to index
    // 3.
    for (size_t i = 0; i < params.size(); ++i)
        stmt.bindRef(int(columns.size() + i) + 1, params[i]);
    stmt.run();
    return c.changes();
}

// An empty condition leaves out WHERE, so every row is deleted.
int deleteWhere(Connection &c, const TableInfo &table, std::string_view where, std::span<const SqlValue> params)
{
    std::string sql = "DELETE FROM " + quoteIdentifier(table.name());
    if (!where.empty())
        sql += " WHERE " + std::string(where);
    return c.execute(sql, params);
}

std::string selectSql(const TableInfo &table, const SelectOptions &options)
{
    std::string sql = "SELECT " + table.selectList() + " FROM " + quoteIdentifier(table.name());
    if (!options.where.empty())
        sql += " WHERE " + std::string(options.where);
    if (!options.orderBy.empty())
        sql += " ORDER BY " + std::string(options.orderBy);
    // A limit of 0 is still written and selects no rows; only an unset one leaves the result
    // unbounded.
    if (options.limit)
        sql += " LIMIT " + std::to_string(*options.limit);
    return sql;
}

} // namespace zorvan::db
