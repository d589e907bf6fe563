#pragma once

// The typed layer over the tables of the application database. Each table is
// described once (see tables.h): one line per column with its field name, SQL
// name, kind, nullability, default and constraint. The row type, the
// companion (partial row), the table descriptor with its DDL, the reading of
// result rows, write validation, the JSON form, equality, hashing and the
// diagnostic text all follow from that one description.

#include "app/database/sqlite_connection.h"
#include "app/utils/json.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zorvan::db {

enum class ColumnKind { text, integer, boolean, seconds };
enum class Nullability { notNull, nullable };

struct ColumnInfo
{
    const char *field; // camel-case field and JSON name
    const char *sqlName; // snake-case SQL name
    ColumnKind kind;
    bool nullable;
    const char *defaultSql; // constant SQL default, "" for none
    const char *constraint; // column constraint, "" for none

    bool autoIncrement() const;
    // Not nullable, no default and not assigned by SQLite.
    bool requiredOnInsert() const;
    // The column's definition as CREATE TABLE and ADD COLUMN take it.
    std::string definition() const;
};

// A column SQLite computes from the others (GENERATED ALWAYS ... VIRTUAL):
// never written, so it is no part of a table's rows; it exists to be indexed.
struct GeneratedColumn
{
    const char *sqlName;
    const char *expression; // SQL over the table's own columns, deterministic

    // The column's definition as CREATE TABLE and ADD COLUMN take it.
    std::string definition() const;
};

// A table descriptor: its SQL name, columns in creation order and primary key.
class TableInfo
{
public:
    // A primary key that no column declares itself becomes a table constraint
    // after the last column. Generated columns follow the stored ones.
    TableInfo(std::string name, std::vector<ColumnInfo> columns, std::vector<std::string> primaryKey,
              std::vector<GeneratedColumn> generated = {});

    const std::string &name() const { return m_name; }
    const std::vector<ColumnInfo> &columns() const { return m_columns; }
    const std::vector<std::string> &primaryKey() const { return m_primaryKey; }
    const std::vector<GeneratedColumn> &generatedColumns() const { return m_generated; }
    int columnIndex(std::string_view sqlName) const;
    const ColumnInfo &column(std::string_view sqlName) const;

    // A copy whose columns belong to another table name ("excluded", or the
    // temporary name of a table rebuild).
    TableInfo alias(std::string name) const;
    // "CREATE TABLE IF NOT EXISTS" with every column, key and constraint.
    std::string createSql() const;
    // "ALTER TABLE ... ADD COLUMN" of one column in its current definition,
    // a stored or a generated one.
    std::string addColumnSql(std::string_view sqlName) const;
    // The comma-separated select list of every column; with a prefix each is
    // written as prefix."col" AS "prefix.col", so rows of joins read back by
    // RowReader with the same prefix.
    std::string selectList(std::string_view prefix = {}) const;

private:
    std::string m_name;
    std::vector<ColumnInfo> m_columns;
    std::vector<std::string> m_primaryKey;
    std::vector<GeneratedColumn> m_generated;
};

// A write refused before any statement ran.
class InvalidDataException : public Error
{
public:
    struct Problem
    {
        QString field;
        QString reason;
    };
    InvalidDataException(const std::string &table, std::vector<Problem> problems);
    ZORVAN_ERROR_KIND(InvalidDataException)
    const std::vector<Problem> &problems() const { return m_problems; }

private:
    std::vector<Problem> m_problems;
};

// A JSON object that does not give a row.
class RowJsonError : public Error
{
public:
    explicit RowJsonError(const std::string &message) : Error(QString::fromStdString(message)) {}
    ZORVAN_ERROR_KIND(RowJsonError)
};

// The values of a write, from SQL column name to value, in column order.
class ColumnMap
{
public:
    explicit ColumnMap(const TableInfo &table) : m_table(&table) {}
    const TableInfo &table() const { return *m_table; }
    // Appends a column; callers add columns in column order.
    void set(int columnIndex, SqlValue value) { m_entries.emplace_back(columnIndex, std::move(value)); }
    void set(std::string_view sqlName, SqlValue value)
    {
        set(m_table->columnIndex(m_table->column(sqlName).sqlName), std::move(value));
    }
    bool contains(std::string_view sqlName) const { return find(sqlName) != nullptr; }
    // The value of a column, or nullptr when the column is absent.
    const SqlValue *find(std::string_view sqlName) const;
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const std::vector<std::pair<int, SqlValue>> &entries() const { return m_entries; }
    const ColumnInfo &columnAt(size_t entry) const { return m_table->columns()[size_t(m_entries[entry].first)]; }

private:
    const TableInfo *m_table;
    std::vector<std::pair<int, SqlValue>> m_entries;
};

// Write validation: a NULL in a non-nullable column, and on an insert a
// required column that is absent, refuse the write with InvalidDataException.
void validateIntegrity(const ColumnMap &columns, bool isInsert);

// Reads rows of one table out of a statement, each column by its name or by
// "<prefix>.<column>".
class RowReader
{
public:
    RowReader(const Statement &stmt, const TableInfo &table, std::string_view prefix = {});
    const Statement &statement() const { return *m_stmt; }
    // Result column of the table's column `i`; throws when it is not in the result.
    int resultColumn(size_t i) const { return m_indices[i]; }
    const TableInfo &table() const { return *m_table; }

private:
    const Statement *m_stmt;
    const TableInfo *m_table;
    std::vector<int> m_indices;
};

// A slot of a companion: absent, or present with a value that may be NULL.
template <typename T>
class Slot
{
public:
    Slot() = default;
    Slot(T value) : m_present(true), m_value(std::move(value)) {}
    Slot(std::nullopt_t) : m_present(true) {}
    Slot(std::optional<T> value) : m_present(true), m_value(std::move(value)) {}
    static Slot null() { return Slot(std::nullopt); }
    static Slot absent() { return Slot(); }

    bool present() const { return m_present; }
    bool isNull() const { return m_present && !m_value; }
    const std::optional<T> &value() const { return m_value; }
    bool operator==(const Slot &) const = default;

private:
    bool m_present = false;
    std::optional<T> m_value;
};

// --- kinds and values ---

template <ColumnKind K>
struct KindType;
template <>
struct KindType<ColumnKind::text>
{
    using type = QString;
};
template <>
struct KindType<ColumnKind::integer>
{
    using type = qint64;
};
template <>
struct KindType<ColumnKind::boolean>
{
    using type = bool;
};
template <>
struct KindType<ColumnKind::seconds>
{
    using type = QDateTime;
};

template <ColumnKind K, Nullability N>
using FieldType = std::conditional_t<N == Nullability::nullable, std::optional<typename KindType<K>::type>,
                                     typename KindType<K>::type>;

namespace detail {

SqlValue toSql(const QString &v);
SqlValue toSql(qint64 v);
SqlValue toSql(bool v);
SqlValue toSql(const QDateTime &v);
Json toJsonValue(const QString &v);
Json toJsonValue(qint64 v);
Json toJsonValue(bool v);
Json toJsonValue(const QDateTime &v);
QString toDiagnostic(const QString &v);
QString toDiagnostic(qint64 v);
QString toDiagnostic(bool v);
QString toDiagnostic(const QDateTime &v);
size_t hashOf(const QString &v, size_t seed);
size_t hashOf(qint64 v, size_t seed);
size_t hashOf(bool v, size_t seed);
size_t hashOf(const QDateTime &v, size_t seed);
void read(const Statement &s, int column, QString &out);
void read(const Statement &s, int column, qint64 &out);
void read(const Statement &s, int column, bool &out);
void read(const Statement &s, int column, QDateTime &out);
void fromJsonValue(const Json &j, const ColumnInfo &c, QString &out);
void fromJsonValue(const Json &j, const ColumnInfo &c, qint64 &out);
void fromJsonValue(const Json &j, const ColumnInfo &c, bool &out);
void fromJsonValue(const Json &j, const ColumnInfo &c, QDateTime &out);
[[noreturn]] void throwNullInNonNullable(const TableInfo &table, const ColumnInfo &c);
[[noreturn]] void throwMissingJson(const ColumnInfo &c);

template <typename T>
struct IsOptional : std::false_type
{};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type
{};

// Calls f(column index, member) for each field of a row or slot of a companion.
template <typename Record, typename F>
void forEachField(Record &record, F &&f)
{
    size_t i = 0;
    std::apply([&](auto... member) { ((f(i, record.*member), ++i), ...); }, std::remove_const_t<Record>::fields());
}

} // namespace detail

// --- generic row and companion behaviour ---

template <typename Row>
Row readRow(const RowReader &reader)
{
    Row row{};
    const auto &cols = reader.table().columns();
    detail::forEachField(row, [&](size_t i, auto &field) {
        using F = std::decay_t<decltype(field)>;
        const int rc = reader.resultColumn(i);
        if constexpr (detail::IsOptional<F>::value) {
            if (reader.statement().isNull(rc)) {
                field.reset();
            } else {
                typename F::value_type v{};
                detail::read(reader.statement(), rc, v);
                field = std::move(v);
            }
        } else {
            if (reader.statement().isNull(rc))
                detail::throwNullInNonNullable(reader.table(), cols[i]);
            detail::read(reader.statement(), rc, field);
        }
    });
    return row;
}

template <typename Row>
Json rowToJson(const Row &row)
{
    Json j = Json::object();
    const auto &cols = Row::table().columns();
    detail::forEachField(row, [&](size_t i, const auto &field) {
        using F = std::decay_t<decltype(field)>;
        if constexpr (detail::IsOptional<F>::value)
            j[cols[i].field] = field ? detail::toJsonValue(*field) : Json(nullptr);
        else
            j[cols[i].field] = detail::toJsonValue(field);
    });
    return j;
}

template <typename Row>
Row rowFromJson(const Json &object)
{
    if (!object.is_object())
        throw RowJsonError("Expected a JSON object");
    Row row{};
    const auto &cols = Row::table().columns();
    detail::forEachField(row, [&](size_t i, auto &field) {
        using F = std::decay_t<decltype(field)>;
        const auto it = object.find(cols[i].field);
        const bool missing = it == object.end() || it->is_null();
        if constexpr (detail::IsOptional<F>::value) {
            if (missing) {
                field.reset();
            } else {
                typename F::value_type v{};
                detail::fromJsonValue(*it, cols[i], v);
                field = std::move(v);
            }
        } else {
            if (missing)
                detail::throwMissingJson(cols[i]);
            detail::fromJsonValue(*it, cols[i], field);
        }
    });
    return row;
}

template <typename Row>
ColumnMap rowToColumns(const Row &row)
{
    ColumnMap map(Row::table());
    detail::forEachField(row, [&](size_t i, const auto &field) {
        using F = std::decay_t<decltype(field)>;
        if constexpr (detail::IsOptional<F>::value) {
            if (field)
                map.set(int(i), detail::toSql(*field));
        } else {
            map.set(int(i), detail::toSql(field));
        }
    });
    return map;
}

template <typename Row>
size_t rowHash(const Row &row)
{
    size_t seed = 0;
    detail::forEachField(row, [&](size_t, const auto &field) {
        using F = std::decay_t<decltype(field)>;
        if constexpr (detail::IsOptional<F>::value)
            seed = field ? detail::hashOf(*field, seed ^ 1u) : qHashMulti(seed, 0x9e37u);
        else
            seed = detail::hashOf(field, seed);
    });
    return seed;
}

template <typename Row>
QString rowToString(const Row &row)
{
    QStringList parts;
    const auto &cols = Row::table().columns();
    detail::forEachField(row, [&](size_t i, const auto &field) {
        using F = std::decay_t<decltype(field)>;
        QString value;
        if constexpr (detail::IsOptional<F>::value)
            value = field ? detail::toDiagnostic(*field) : QStringLiteral("null");
        else
            value = detail::toDiagnostic(field);
        parts << QString::fromLatin1(cols[i].field) + QStringLiteral(": ") + value;
    });
    return QString::fromLatin1(Row::typeName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <typename Companion, typename Row>
Companion rowToCompanion(const Row &row)
{
    // Slot i of the companion takes field i of the row, NULL included.
    Companion c{};
    constexpr auto fields = Row::fields();
    constexpr auto members = Companion::fields();
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        ((c.*std::get<I>(members) = std::decay_t<decltype(c.*std::get<I>(members))>(row.*std::get<I>(fields))), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(fields)>>{});
    return c;
}

template <typename Companion>
ColumnMap companionToColumns(const Companion &c)
{
    ColumnMap map(Companion::table());
    detail::forEachField(c, [&](size_t i, const auto &slot) {
        if (!slot.present())
            return;
        map.set(int(i), slot.value() ? detail::toSql(*slot.value()) : sqlNull());
    });
    return map;
}

template <typename Companion>
QString companionToString(const Companion &c)
{
    QStringList parts;
    const auto &cols = Companion::table().columns();
    auto show = [](const auto &slot) {
        if (!slot.present())
            return QStringLiteral("Value.absent()");
        return QStringLiteral("Value(") + (slot.value() ? detail::toDiagnostic(*slot.value()) : QStringLiteral("null"))
                + QLatin1Char(')');
    };
    detail::forEachField(c, [&](size_t i, const auto &slot) {
        parts << QString::fromLatin1(cols[i].field) + QStringLiteral(": ") + show(slot);
    });
    if constexpr (requires { c.rowid; })
        parts << QStringLiteral("rowid: ") + show(c.rowid);
    return QString::fromLatin1(Companion::typeName) + QLatin1Char('(') + parts.join(QStringLiteral(", "))
            + QLatin1Char(')');
}

// --- the generator ---
//
// COLUMNS(X) lists X(field, "sql_name", kind, nullability, "default SQL", "constraint")
// for each column in creation order. ZORVAN_DB_TABLE defines:
//   Row        immutable value type, one field per column, with toJson, fromJson,
//              toColumns, toCompanion, equality, hash() and toString();
//   Companion  partial row of Slot<T>, with toColumns and toString;
//   the table descriptor Row::table() == Companion::table().
// ROWID_SLOT is ZORVAN_DB_ROWID_SLOT for tables without an integer key.

#define ZORVAN_DB_ROW_FIELD(field, sql, kind, null, def, cons)                                                         \
    ::zorvan::db::FieldType<::zorvan::db::ColumnKind::kind, ::zorvan::db::Nullability::null> field{};
#define ZORVAN_DB_SLOT_FIELD(field, sql, kind, null, def, cons)                                                        \
    ::zorvan::db::Slot<typename ::zorvan::db::KindType<::zorvan::db::ColumnKind::kind>::type> field{};
#define ZORVAN_DB_MEMBER(field, sql, kind, null, def, cons) &Self::field,
#define ZORVAN_DB_COLUMN_INFO(field, sql, kind, null, def, cons)                                                       \
    ::zorvan::db::ColumnInfo{#field,                                                                                   \
                             sql,                                                                                      \
                             ::zorvan::db::ColumnKind::kind,                                                           \
                             ::zorvan::db::Nullability::null == ::zorvan::db::Nullability::nullable,                   \
                             def,                                                                                      \
                             cons},
#define ZORVAN_DB_ROWID_SLOT ::zorvan::db::Slot<qint64> rowid{};
#define ZORVAN_DB_NO_ROWID_SLOT

#define ZORVAN_DB_TABLE(Row, Companion, COLUMNS, ROWID_SLOT, ROW_EXTRA, COMPANION_EXTRA)                               \
    struct Companion;                                                                                                  \
    struct Row                                                                                                         \
    {                                                                                                                  \
        using Self = Row;                                                                                              \
        COLUMNS(ZORVAN_DB_ROW_FIELD)                                                                                   \
        static constexpr const char *typeName = #Row;                                                                  \
        static const ::zorvan::db::TableInfo &table();                                                                 \
        static constexpr auto fields() { return std::tuple{COLUMNS(ZORVAN_DB_MEMBER)}; }                               \
        ::zorvan::Json toJson() const { return ::zorvan::db::rowToJson(*this); }                                       \
        static Row fromJson(const ::zorvan::Json &object) { return ::zorvan::db::rowFromJson<Row>(object); }           \
        ::zorvan::db::ColumnMap toColumns() const { return ::zorvan::db::rowToColumns(*this); }                        \
        Companion toCompanion() const;                                                                                 \
        static Row read(const ::zorvan::db::RowReader &r) { return ::zorvan::db::readRow<Row>(r); }                    \
        size_t hash() const { return ::zorvan::db::rowHash(*this); }                                                   \
        QString toString() const { return ::zorvan::db::rowToString(*this); }                                          \
        bool operator==(const Row &) const = default;                                                                  \
        friend size_t qHash(const Row &r, size_t seed = 0) { return r.hash() ^ seed; }                                 \
        ROW_EXTRA                                                                                                      \
    };                                                                                                                 \
    struct Companion                                                                                                   \
    {                                                                                                                  \
        using Self = Companion;                                                                                        \
        COLUMNS(ZORVAN_DB_SLOT_FIELD)                                                                                  \
        ROWID_SLOT                                                                                                     \
        static constexpr const char *typeName = #Companion;                                                            \
        static const ::zorvan::db::TableInfo &table() { return Row::table(); }                                         \
        static constexpr auto fields() { return std::tuple{COLUMNS(ZORVAN_DB_MEMBER)}; }                               \
        ::zorvan::db::ColumnMap toColumns() const { return ::zorvan::db::companionToColumns(*this); }                  \
        QString toString() const { return ::zorvan::db::companionToString(*this); }                                    \
        bool operator==(const Companion &) const = default;                                                            \
        COMPANION_EXTRA                                                                                                \
    };                                                                                                                 \
    inline Companion Row::toCompanion() const                                                                          \
    {                                                                                                                  \
        return ::zorvan::db::rowToCompanion<Companion>(*this);                                                         \
    }

// Defines Row::table() in one source file; the arguments after COLUMNS name
// the primary key columns.
#define ZORVAN_DB_TABLE_INFO(Row, sqlName, COLUMNS, ...)                                                               \
    const ::zorvan::db::TableInfo &Row::table()                                                                        \
    {                                                                                                                  \
        static const ::zorvan::db::TableInfo info(sqlName, {COLUMNS(ZORVAN_DB_COLUMN_INFO)}, {__VA_ARGS__});           \
        return info;                                                                                                   \
    }

} // namespace zorvan::db
