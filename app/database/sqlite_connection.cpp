/*
 * Wraps SQLite handles so that statements run, report errors and are released through C++ objects.
 * A connection opens the file, registers hooks that collect the names of changed tables, and hands
 * out statements that return to its cache or are finalized when destroyed. Values go in by their
 * variant type and come out by the column's stored type; a failed bind or step throws with the
 * code and the SQL. Transactions nest through a depth counter, with savepoints inside the
 * outermost one. Statements point into their connection, so they must be destroyed before it.
 */
#include "app/database/sqlite_connection.h"

#include "app/utils/private_files.h"

#include <QFile>

#include <sqlite3.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zorvan::db {

QString sqlValueToString(const SqlValue &v)
{
    return std::visit(
            [](const auto &x) -> QString {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    return QStringLiteral("NULL");
                else if constexpr (std::is_same_v<T, qint64>)
                    return QString::number(x);
                else if constexpr (std::is_same_v<T, double>)
                    return QString::number(x);
                else if constexpr (std::is_same_v<T, std::string>)
                    return QString::fromStdString(x);
                else
                    return QStringLiteral("<blob of %1 bytes>").arg(x.size());
            },
            v);
}

SqlError::SqlError(int code, int extendedCode, const std::string &message, const std::string &sql)
    : Error(QString::fromStdString("SqliteException(" + std::to_string(extendedCode) + "): " + message
                                   + (sql.empty() ? std::string() : ", while executing: " + sql))),
      m_code(code),
      m_extended(extendedCode),
      m_sqliteMessage(message),
      m_sql(sql)
{}

// --- Statement ---

Statement::Statement(Connection *connection, sqlite3_stmt *stmt, bool *inUse)
    : m_connection(connection), m_stmt(stmt), m_inUse(inUse)
{}

Statement::Statement(Statement &&other) noexcept
    : m_connection(other.m_connection), m_stmt(other.m_stmt), m_inUse(other.m_inUse), m_names(std::move(other.m_names))
{
    other.m_stmt = nullptr;
}

// With an m_inUse flag the cache owns the handle and gets it back reset, before the flag drops;
// without one this object finalizes it. A moved-from statement has a null handle and releases
// nothing.
Statement::~Statement()
{
    if (!m_stmt)
        return;
    if (m_inUse) {
        reset();
        *m_inUse = false; // back in its connection's cache
    } else {
        sqlite3_finalize(m_stmt);
    }
}

void Statement::fail(int rc) const
{
    const char *sql = sqlite3_sql(m_stmt);
    m_connection->throwError(rc, sql ? sql : "");
}

Statement &Statement::bind(int index, const SqlValue &value)
{
    return bindValue(index, value, true);
}
Statement &Statement::bindRef(int index, const SqlValue &value)
{
    return bindValue(index, value, false);
}

Statement &Statement::bindValue(int index, const SqlValue &value, bool copy)
{
    // SQLITE_TRANSIENT has SQLite copy the bytes during the call; SQLITE_STATIC makes it keep the
    // pointer, which must stay valid until the binding is replaced or cleared.
    const auto lifetime = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    const int rc = std::visit(
            [&](const auto &x) -> int {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    return sqlite3_bind_null(m_stmt, index);
                else if constexpr (std::is_same_v<T, qint64>)
                    return sqlite3_bind_int64(m_stmt, index, x);
                else if constexpr (std::is_same_v<T, double>)
                    return sqlite3_bind_double(m_stmt, index, x);
                else if constexpr (std::is_same_v<T, std::string>)
                    return sqlite3_bind_text64(m_stmt, index, x.data(), x.size(), lifetime, SQLITE_UTF8);
                else
                    return sqlite3_bind_blob64(m_stmt, index, x.constData(), sqlite3_uint64(x.size()), lifetime);
            },
            value);
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

Statement &Statement::bindAll(std::span<const SqlValue> values)
{
    // SQLite counts parameters from 1, so values[0] goes to parameter 1. A parameter left without
    // a value is NULL after reset(); a surplus value fails with SQLITE_RANGE.
    for (size_t i = 0; i < values.size(); ++i)
        bind(int(i) + 1, values[i]);
    return *this;
}

Statement &Statement::bindAllRef(std::span<const SqlValue> values)
{
    for (size_t i = 0; i < values.size(); ++i)
        bindRef(int(i) + 1, values[i]);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(rc);
}

void Statement::run()
{
    while (step()) {}
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // A reset alone keeps the bindings. Without this call, a later user of the cached statement
    // could run with old values, or with pointers from bindRef() to memory since freed.
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

int Statement::columnIndex(std::string_view name) const
{
    if (m_names.empty()) {
        const int n = columnCount();
        m_names.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const char *c = sqlite3_column_name(m_stmt, i);
            m_names.emplace_back(c ? c : "");
        }
    }
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == name)
            return int(i);
    }
    return -1;
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}
qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}
double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

std::string_view Statement::textView(int column) const
{
    // The text call comes first because it may convert the value to UTF-8, and the byte count must
    // be that of the converted text. The view points into SQLite's memory and is lost at the next
    // step() or reset().
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? std::string_view(p, size_t(n)) : std::string_view();
}

QString Statement::text(int column) const
{
    const std::string_view v = textView(column);
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

SqlValue Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return std::monostate{};
    case SQLITE_INTEGER:
        return int64(column);
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(m_stmt, column);
        // Copied out, so the value outlives the row. A zero-length blob arrives as a null pointer
        // with size 0 and still yields a QByteArray, not SQL NULL.
        return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, column));
    }
    default:
        return std::string(textView(column));
    }
}

// --- Connection ---

namespace {

// The database and its journal files are its owner's alone. A new file is made
// here, owner-only, before SQLite opens it (SQLite gives the "-wal" and "-shm"
// files the mode of the database); files an earlier build left readable are
// restricted. A link at the path is not followed by either step.
void prepareOwnerOnlyFiles(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:")))
        return;
    // O_EXCL lets the open succeed only when this call creates the file, so a valid descriptor
    // means it was owner-only from the start. SQLite then takes the zero-byte file as a new
    // database.
    const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        restrictToOwner(path + QLatin1String(suffix));
}

} // namespace

Connection::Connection(const QString &path)
{
    prepareOwnerOnlyFiles(path);
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually gives a handle even when opening fails. Its error text is read before the
    // close, and the close has to happen here because the destructor does not run when a
    // constructor throws.
    if (rc != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        const int extended = m_db ? sqlite3_extended_errcode(m_db) : rc;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqlError(rc, extended, message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_update_hook(m_db, &Connection::onRowChange, this);
    sqlite3_commit_hook(m_db, &Connection::onCommit, this);
    sqlite3_rollback_hook(m_db, &Connection::onRollback, this);
}

void Connection::onRowChange(void *self, int, const char *, const char *table, long long)
{
    static_cast<Connection *>(self)->m_pendingChanges.insert(table);
}

int Connection::onCommit(void *self)
{
    auto *connection = static_cast<Connection *>(self);
    // merge() leaves names that are already present in the source: with {a} committed and {a, b}
    // pending, the result is {a, b} and a stays pending until the clear below.
    connection->m_committedChanges.merge(connection->m_pendingChanges);
    connection->m_pendingChanges.clear();
    return 0; // go on committing
}

void Connection::onRollback(void *self)
{
    static_cast<Connection *>(self)->m_pendingChanges.clear();
}

Connection::~Connection()
{
    for (auto &[sql, entry] : m_cache)
        sqlite3_finalize(entry.stmt);
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

void Connection::throwError(int rc, std::string_view sql) const
{
    // Extended codes carry the primary code in their low byte: 2067 & 0xff = 19,
    // SQLITE_CONSTRAINT.
    throw SqlError(rc & 0xff, sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db), std::string(sql));
}

void Connection::exec(std::string_view sql)
{
    const std::string text(sql);
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqlError(rc & 0xff, sqlite3_extended_errcode(m_db), message, text);
    }
}

// Looks the SQL up by its exact text, so a difference in spacing makes a second entry. Only the
// first statement in the text is compiled.
Statement Connection::prepare(std::string_view sql)
{
    auto it = m_cache.find(sql);
    if (it != m_cache.end()) {
        if (it->second.inUse)
            return prepareUncached(sql); // the same SQL is running already (nested use)
        it->second.inUse = true;
        return Statement(this, it->second.stmt, &it->second.inUse);
    }
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throwError(rc, sql);
    // The entry starts out in use. An unordered_map keeps its elements in place when it grows, so
    // the pointer to inUse stays valid while other SQL is added.
    auto slot = m_cache.emplace(std::string(sql), CacheEntry{stmt, true}).first;
    return Statement(this, stmt, &slot->second.inUse);
}

Statement Connection::prepareUncached(std::string_view sql)
{
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        throwError(rc, sql);
    return Statement(this, stmt, nullptr);
}

int Connection::execute(std::string_view sql, std::span<const SqlValue> params)
{
    Statement s = prepare(sql);
    s.bindAllRef(params);
    s.run();
    // Counts the rows of the latest INSERT, UPDATE or DELETE; after another kind of statement the
    // number is an earlier one's.
    return changes();
}

SqlValue Connection::scalar(std::string_view sql, std::initializer_list<SqlValue> params)
{
    Statement s = prepare(sql);
    s.bindAllRef(std::span<const SqlValue>(params.begin(), params.size()));
    if (!s.step())
        return std::monostate{};
    return s.value(0);
}

// Does not convert: a real such as 2.0, a text or NULL gives 0, the same as no row.
qint64 Connection::scalarInt(std::string_view sql, std::initializer_list<SqlValue> params)
{
    const SqlValue v = scalar(sql, params);
    if (const auto *i = std::get_if<qint64>(&v))
        return *i;
    return 0;
}

int Connection::changes() const
{
    return sqlite3_changes(m_db);
}
qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void Connection::begin()
{
    // IMMEDIATE takes the write lock at the start, so a transaction that reads first does not fail
    // at its first write because another connection wrote meanwhile.
    if (m_transactionDepth == 0)
        prepare("BEGIN IMMEDIATE").run();
    else
        prepare("SAVEPOINT nested_transaction").run();
    // Raised only after success: transaction() calls begin() outside its try block, so a failed
    // begin gets no rollback().
    ++m_transactionDepth;
}

void Connection::commit()
{
    if (m_transactionDepth == 1)
        prepare("COMMIT").run();
    else
        prepare("RELEASE nested_transaction").run();
    --m_transactionDepth;
}

// Runs while an exception is being handled, so it ignores the results of sqlite3_exec(); a throw
// here would replace the original error. It also lowers the depth that a failed commit() left as
// it was.
void Connection::rollback()
{
    --m_transactionDepth;
    // A failed COMMIT or an error that already ended the transaction leaves
    // nothing to roll back.
    if (m_transactionDepth == 0) {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow.
        // Nested levels share one name, and SQLite picks the innermost.
        sqlite3_exec(m_db, "ROLLBACK TO nested_transaction; RELEASE nested_transaction", nullptr, nullptr, nullptr);
    }
}

// --- helpers ---

std::string quoteIdentifier(std::string_view name)
{
    // For example, a"b becomes "a""b".
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string escapeLike(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_')
            out += '\\';
        out += c;
    }
    return out;
}

std::string likeToGlob(std::string_view likePattern)
{
    std::string out;
    out.reserve(likePattern.size() + 8);
    // GLOB has no escape character, so its special characters are each put in brackets, which
    // match just that character.
    auto literal = [&out](char c) {
        if (c == '*' || c == '?' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    };
    // For example, a\_b*% becomes a_b[*]*: the escaped underscore is literal, the star is
    // bracketed and the percent sign turns into the wildcard. A backslash at the very end has
    // nothing to escape and stands for itself.
    for (size_t i = 0; i < likePattern.size(); ++i) {
        const char c = likePattern[i];
        if (c == '\\' && i + 1 < likePattern.size())
            literal(likePattern[++i]);
        else if (c == '%')
            out += '*';
        else if (c == '_')
            out += '?';
        else
            literal(c);
    }
    return out;
}

std::string matchesLike(std::string_view column)
{
    return std::string(column) + " GLOB ?";
}

} // namespace zorvan::db
