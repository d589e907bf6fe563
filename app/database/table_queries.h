#pragma once

// Typed reads and writes of whole tables, run inside a database job (on the
// worker that owns the connection). Conditions are SQL text with "?"
// placeholders; every value travels as a bound parameter.

#include "app/database/table_schema.h"

#include <optional>
#include <span>
#include <vector>

namespace zorvan::db {

enum class InsertMode {
    plain, // a key conflict fails with a constraint error
    orReplace, // INSERT OR REPLACE: a conflicting row is replaced by a new one
    onConflictUpdate, // insert, or update the given columns of the row with the same key
};

struct InsertOptions
{
    InsertMode mode = InsertMode::plain;
    // Conflict target of onConflictUpdate; the primary key when empty.
    std::vector<std::string> conflictTarget = {};
    // Given columns that an update through the conflict clause leaves as stored.
    std::vector<std::string> keepOnConflict = {};
};

// Validates and inserts; returns the row id of the written row.
qint64 insertColumns(Connection &c, const ColumnMap &columns, const InsertOptions &options = {});
// Validates and updates the present columns of the rows that match; returns
// the number of changed rows. An empty map changes nothing.
int updateColumns(Connection &c, const ColumnMap &columns, std::string_view where,
                  std::span<const SqlValue> params = {});
int deleteWhere(Connection &c, const TableInfo &table, std::string_view where, std::span<const SqlValue> params = {});

struct SelectOptions
{
    std::string_view where = {};
    std::span<const SqlValue> params = {};
    std::string_view orderBy = {};
    std::optional<int> limit = {};
};

template <typename Row>
std::vector<Row> readAll(Statement &stmt, std::string_view prefix = {})
{
    std::vector<Row> rows;
    if (!stmt.step())
        return rows;
    const RowReader reader(stmt, Row::table(), prefix);
    do {
        rows.push_back(Row::read(reader));
    } while (stmt.step());
    return rows;
}

std::string selectSql(const TableInfo &table, const SelectOptions &options);

template <typename Row>
std::vector<Row> selectRows(Connection &c, const SelectOptions &options = {})
{
    Statement stmt = c.prepare(selectSql(Row::table(), options));
    stmt.bindAllRef(options.params);
    return readAll<Row>(stmt);
}

template <typename Row>
std::optional<Row> selectOne(Connection &c, std::string_view where, std::span<const SqlValue> params = {})
{
    auto rows = selectRows<Row>(c, {.where = where, .params = params, .limit = 1});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// Companions and rows both offer toColumns().
template <typename T>
qint64 insert(Connection &c, const T &companionOrRow, const InsertOptions &options = {})
{
    return insertColumns(c, companionOrRow.toColumns(), options);
}

template <typename T>
int update(Connection &c, const T &companion, std::string_view where, std::span<const SqlValue> params = {})
{
    return updateColumns(c, companion.toColumns(), where, params);
}

} // namespace zorvan::db
