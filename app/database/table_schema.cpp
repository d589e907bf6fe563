/*
 * Turns table descriptions into DDL and select lists, checks writes against them, and converts
 * single values between C++ fields, SQL, JSON, hashes and diagnostic text. The row templates in
 * the header visit the fields and pick the overload in `detail` by field type, handling NULL and
 * absence themselves, so the overloads here see only real values. Dates are whole seconds in SQL
 * but milliseconds in JSON.
 */
#include "app/database/table_schema.h"

#include "app/utils/errors.h"

#include <algorithm>
#include <cstring>

namespace zorvan::db {

// --- ColumnInfo ---

bool ColumnInfo::autoIncrement() const
{
    // A case-sensitive substring search, so the constraint text must spell the keyword in
    // capitals.
    return std::strstr(constraint, "AUTOINCREMENT") != nullptr;
}

// A non-nullable integer key declared without AUTOINCREMENT and without a default counts as
// required, even where SQLite could assign it.
bool ColumnInfo::requiredOnInsert() const
{
    return !nullable && *defaultSql == '\0' && !autoIncrement();
}

// Dates and booleans are both stored as INTEGER; the CHECK keeps a boolean to 0 or 1, and a NULL
// passes it. A non-nullable boolean "active" with default 1 gives "active" INTEGER NOT NULL
// DEFAULT 1 CHECK ("active" IN (0, 1)).
std::string ColumnInfo::definition() const
{
    std::string out = quoteIdentifier(sqlName);
    out += kind == ColumnKind::text ? " TEXT" : " INTEGER";
    out += nullable ? " NULL" : " NOT NULL";
    if (*defaultSql) {
        out += " DEFAULT ";
        out += defaultSql;
    }
    if (kind == ColumnKind::boolean)
        out += " CHECK (" + quoteIdentifier(sqlName) + " IN (0, 1))";
    if (*constraint) {
        out += ' ';
        out += constraint;
    }
    return out;
}

std::string GeneratedColumn::definition() const
{
    // VIRTUAL matters for addColumnSql: SQLite refuses to add a STORED generated column to an
    // existing table.
    return quoteIdentifier(sqlName) + " TEXT GENERATED ALWAYS AS (" + expression + ") VIRTUAL";
}

// --- TableInfo ---

TableInfo::TableInfo(std::string name, std::vector<ColumnInfo> columns, std::vector<std::string> primaryKey,
                     std::vector<GeneratedColumn> generated)
    : m_name(std::move(name)),
      m_columns(std::move(columns)),
      m_primaryKey(std::move(primaryKey)),
      m_generated(std::move(generated))
{}

// Searches the stored columns only; the name of a generated column gives -1.
int TableInfo::columnIndex(std::string_view sqlName) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (sqlName == m_columns[i].sqlName)
            return int(i);
    }
    return -1;
}

// The reference points into this TableInfo and is valid only as long as it lives.
const ColumnInfo &TableInfo::column(std::string_view sqlName) const
{
    const int i = columnIndex(sqlName);
    if (i < 0)
        throw ArgumentError(QString::fromStdString("No column " + std::string(sqlName) + " in table " + m_name));
    return m_columns[size_t(i)];
}

TableInfo TableInfo::alias(std::string name) const
{
    TableInfo copy = *this;
    copy.m_name = std::move(name);
    return copy;
}

std::string TableInfo::createSql() const
{
    std::string out = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(m_name) + " (";
    bool keyDeclared = false;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (i)
            out += ", ";
        out += m_columns[i].definition();
        // SQLite accepts one primary key per table, so a key declared by a column suppresses the
        // table constraint below. That constraint has to come after all column definitions, the
        // generated ones included.
        keyDeclared = keyDeclared || std::strstr(m_columns[i].constraint, "PRIMARY KEY");
    }
    for (const GeneratedColumn &generated : m_generated)
        out += ", " + generated.definition();
    if (!keyDeclared && !m_primaryKey.empty()) {
        out += ", PRIMARY KEY (";
        for (size_t i = 0; i < m_primaryKey.size(); ++i)
            out += (i ? ", " : "") + quoteIdentifier(m_primaryKey[i]);
        out += ')';
    }
    out += ')';
    return out;
}

std::string TableInfo::addColumnSql(std::string_view sqlName) const
{
    const auto generated = std::find_if(m_generated.begin(), m_generated.end(),
                                        [&](const GeneratedColumn &g) { return sqlName == g.sqlName; });
    // A name that is neither generated nor stored makes column() throw ArgumentError.
    const std::string definition =
            generated != m_generated.end() ? generated->definition() : column(sqlName).definition();
    return "ALTER TABLE " + quoteIdentifier(m_name) + " ADD COLUMN " + definition;
}

std::string TableInfo::selectList(std::string_view prefix) const
{
    std::string out;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (i)
            out += ", ";
        if (prefix.empty()) {
            out += quoteIdentifier(m_columns[i].sqlName);
        } else {
            // With prefix "m", column id becomes m."id" AS "m.id". RowReader looks up exactly that
            // name, so the two formats must change together.
            out += std::string(prefix) + '.' + quoteIdentifier(m_columns[i].sqlName) + " AS "
                    + quoteIdentifier(std::string(prefix) + '.' + m_columns[i].sqlName);
        }
    }
    return out;
}

// --- errors ---

namespace {
// Gives, for example, "Invalid data for notes: title: required value is missing;".
std::string describe(const std::string &table, const std::vector<InvalidDataException::Problem> &problems)
{
    std::string out = "Invalid data for " + table + ":";
    for (const auto &p : problems) {
        out += ' ';
        out += p.field.toStdString();
        out += ": ";
        out += p.reason.toStdString();
        out += ';';
    }
    return out;
}
} // namespace

InvalidDataException::InvalidDataException(const std::string &table, std::vector<Problem> problems)
    : Error(QString::fromStdString(describe(table, problems))), m_problems(std::move(problems))
{}

// --- ColumnMap and validation ---

const SqlValue *ColumnMap::find(std::string_view sqlName) const
{
    // The pointer leads into m_entries, so a later set() may invalidate it. A column present with
    // NULL still gives a non-null pointer, which sets it apart from an absent one.
    for (const auto &[index, value] : m_entries) {
        if (sqlName == m_table->columns()[size_t(index)].sqlName)
            return &value;
    }
    return nullptr;
}

// Collects every problem before throwing, so one exception reports them all. An update may leave
// out any column, so absence is checked on inserts only.
void validateIntegrity(const ColumnMap &columns, bool isInsert)
{
    std::vector<InvalidDataException::Problem> problems;
    const auto &cols = columns.table().columns();
    std::vector<bool> present(cols.size(), false);
    for (const auto &[index, value] : columns.entries()) {
        // Marked before the NULL check, so a required column given as NULL is reported once and
        // not also as missing.
        present[size_t(index)] = true;
        const ColumnInfo &c = cols[size_t(index)];
        if (isSqlNull(value) && !c.nullable)
            problems.push_back({QString::fromLatin1(c.field), QStringLiteral("non-nullable column received NULL")});
    }
    if (isInsert) {
        for (size_t i = 0; i < cols.size(); ++i) {
            if (!present[i] && cols[i].requiredOnInsert())
                problems.push_back({QString::fromLatin1(cols[i].field), QStringLiteral("required value is missing")});
        }
    }
    if (!problems.empty())
        throw InvalidDataException(columns.table().name(), std::move(problems));
}

// --- RowReader ---

RowReader::RowReader(const Statement &stmt, const TableInfo &table, std::string_view prefix)
    : m_stmt(&stmt), m_table(&table)
{
    // Names are resolved once here, so reading each row needs only the stored indices. m_indices
    // runs parallel to the table's columns, which is what lets resultColumn(i) take a field's
    // position.
    m_indices.reserve(table.columns().size());
    for (const ColumnInfo &c : table.columns()) {
        const std::string name = prefix.empty() ? std::string(c.sqlName) : std::string(prefix) + '.' + c.sqlName;
        const int index = stmt.columnIndex(name);
        if (index < 0)
            throw StateError(QString::fromStdString("Result has no column " + name));
        m_indices.push_back(index);
    }
}

// --- values ---

namespace detail {

SqlValue toSql(const QString &v)
{
    return v.toStdString();
}
SqlValue toSql(qint64 v)
{
    return v;
}
// Written as 1 or 0, the two values the CHECK in ColumnInfo::definition() admits.
SqlValue toSql(bool v)
{
    return qint64(v ? 1 : 0);
}
SqlValue toSql(const QDateTime &v)
{
    // Rounds toward the earlier second on both sides of 1970: 1999 ms gives 1, -1500 ms gives
    // -(2499 / 1000) = -2, and -1000 ms stays -1. Plain division would turn -1500 into -1.
    const qint64 ms = v.toMSecsSinceEpoch();
    return qint64(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000)); // whole seconds, fraction dropped
}

Json toJsonValue(const QString &v)
{
    return v.toStdString();
}
Json toJsonValue(qint64 v)
{
    return v;
}
Json toJsonValue(bool v)
{
    return v;
}
// Keeps the milliseconds that toSql drops, so a date sent through JSON can differ from the same
// date read back from the table.
Json toJsonValue(const QDateTime &v)
{
    return v.toMSecsSinceEpoch();
}

QString toDiagnostic(const QString &v)
{
    return v;
}
QString toDiagnostic(qint64 v)
{
    return QString::number(v);
}
QString toDiagnostic(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString toDiagnostic(const QDateTime &v)
{
    return v.toUTC().toString(Qt::ISODateWithMs);
}

size_t hashOf(const QString &v, size_t seed)
{
    return qHash(v, seed);
}
size_t hashOf(qint64 v, size_t seed)
{
    return qHashMulti(seed, v);
}
size_t hashOf(bool v, size_t seed)
{
    return qHashMulti(seed, v);
}
// Hashes the instant and not the time zone, matching QDateTime equality, so that equal rows hash
// alike.
size_t hashOf(const QDateTime &v, size_t seed)
{
    return qHashMulti(seed, v.toMSecsSinceEpoch());
}

void read(const Statement &s, int column, QString &out)
{
    out = s.text(column);
}
void read(const Statement &s, int column, qint64 &out)
{
    out = s.int64(column);
}
// Any non-zero integer reads as true.
void read(const Statement &s, int column, bool &out)
{
    out = s.int64(column) != 0;
}
// A date written with a fraction comes back without it, so a row read back may not equal the one
// written.
void read(const Statement &s, int column, QDateTime &out)
{
    out = QDateTime::fromSecsSinceEpoch(s.int64(column), Qt::UTC);
}

namespace {
[[noreturn]] void wrongType(const ColumnInfo &c, const char *expected)
{
    throw RowJsonError(std::string("Field ") + c.field + " must be " + expected);
}
} // namespace

void fromJsonValue(const Json &j, const ColumnInfo &c, QString &out)
{
    if (!j.is_string())
        wrongType(c, "a string");
    out = QString::fromStdString(j.get_ref<const std::string &>());
}

// No coercion takes place: 3.0 and "3" are both refused.
void fromJsonValue(const Json &j, const ColumnInfo &c, qint64 &out)
{
    if (!j.is_number_integer())
        wrongType(c, "an integer");
    out = j.get<qint64>();
}

void fromJsonValue(const Json &j, const ColumnInfo &c, bool &out)
{
    if (!j.is_boolean())
        wrongType(c, "a boolean");
    out = j.get<bool>();
}

void fromJsonValue(const Json &j, const ColumnInfo &c, QDateTime &out)
{
    if (!j.is_number_integer())
        wrongType(c, "an integer of milliseconds");
    out = QDateTime::fromMSecsSinceEpoch(j.get<qint64>(), Qt::UTC);
}

// readRow calls this before reading the value, so a NULL never turns silently into 0 or an empty
// string.
void throwNullInNonNullable(const TableInfo &table, const ColumnInfo &c)
{
    throw TypeError(QString::fromStdString("Null value in non-nullable column " + table.name() + "." + c.sqlName));
}

// rowFromJson treats an explicit JSON null like an absent key, so both end here for a non-nullable
// field, defaults in the table notwithstanding.
void throwMissingJson(const ColumnInfo &c)
{
    throw RowJsonError(std::string("Missing required field ") + c.field);
}

} // namespace detail

} // namespace zorvan::db
