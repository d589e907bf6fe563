#pragma once

#include "app/utils/errors.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zorvan::db {

// One SQL value: NULL, integer, real, UTF-8 text or blob.
using SqlValue = std::variant<std::monostate, qint64, double, std::string, QByteArray>;

inline SqlValue sqlNull()
{
    return std::monostate{};
}
inline SqlValue sqlText(const QString &text)
{
    return text.toStdString();
}
inline bool isSqlNull(const SqlValue &v)
{
    return std::holds_alternative<std::monostate>(v);
}
// Diagnostic text of a value ("NULL", the number, or the text).
QString sqlValueToString(const SqlValue &v);

// An error reported by SQLite. what() reads "SqliteException(<extended code>): <message>".
class SqlError : public Error
{
public:
    SqlError(int code, int extendedCode, const std::string &message, const std::string &sql = {});
    ZORVAN_ERROR_KIND(SqlError)
    int code() const { return m_code; }
    int extendedCode() const { return m_extended; }
    const std::string &sql() const { return m_sql; }
    // SQLite's own text, without the code and the statement.
    const std::string &sqliteMessage() const { return m_sqliteMessage; }

private:
    int m_code;
    int m_extended;
    std::string m_sqliteMessage;
    std::string m_sql;
};

class Connection;

// A prepared statement. bind() copies texts and blobs; bindRef() binds them in
// place, so the value must stay alive until the statement has run (used for
// large payloads and for values the caller holds for the whole run).
// A cached statement returns to its connection's cache when destroyed.
class Statement
{
public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    Statement(const Statement &) = delete;
    ~Statement();

    // 1-based parameter index.
    Statement &bind(int index, const SqlValue &value);
    Statement &bindAll(std::span<const SqlValue> values);
    Statement &bindAll(std::initializer_list<SqlValue> values)
    {
        return bindAll(std::span<const SqlValue>(values.begin(), values.size()));
    }
    Statement &bindRef(int index, const SqlValue &value);
    Statement &bindAllRef(std::span<const SqlValue> values);
    // Moves to the next result row; false once the statement is done.
    bool step();
    // Runs the statement to its end, ignoring result rows.
    void run();
    // Resets the statement so it can run again with new bindings.
    void reset();

    int columnCount() const;
    // Index of the result column with that name, or -1.
    int columnIndex(std::string_view name) const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    std::string_view textView(int column) const;
    QString text(int column) const;
    SqlValue value(int column) const;

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    friend class Connection;
    // `inUse` is the cache entry's flag for a cached statement, else nullptr.
    Statement(Connection *connection, sqlite3_stmt *stmt, bool *inUse);
    [[noreturn]] void fail(int rc) const;
    Statement &bindValue(int index, const SqlValue &value, bool copy);

    Connection *m_connection;
    sqlite3_stmt *m_stmt;
    bool *m_inUse;
    mutable std::vector<std::string> m_names; // filled on first columnIndex()
};

// One SQLite connection with a cache of prepared statements. Not thread-safe:
// the database worker owns it and runs every statement on its own thread.
class Connection
{
public:
    // Opens (creating when absent) the database file read-write.
    explicit Connection(const QString &path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one or more statements that take no parameters.
    void exec(std::string_view sql);
    // A statement from the cache (prepared on first use).
    Statement prepare(std::string_view sql);
    // A statement prepared for this use only (SQL that varies, such as IN lists).
    Statement prepareUncached(std::string_view sql);

    // Runs one statement with its parameters; returns the number of changed rows.
    int execute(std::string_view sql, std::span<const SqlValue> params = {});
    int execute(std::string_view sql, std::initializer_list<SqlValue> params)
    {
        return execute(sql, std::span<const SqlValue>(params.begin(), params.size()));
    }
    // The first column of the first row, or NULL when there is no row.
    SqlValue scalar(std::string_view sql, std::initializer_list<SqlValue> params = {});
    qint64 scalarInt(std::string_view sql, std::initializer_list<SqlValue> params = {});

    int changes() const;
    qint64 lastInsertRowId() const;
    // The tables whose rows changed in the transactions committed since the
    // last call (rolled-back changes are not among them). Rows deleted by
    // SQLite's truncate optimisation (a DELETE without WHERE on a table
    // nothing refers to) are not seen: such deletes carry a WHERE.
    std::set<std::string> takeCommittedChanges() { return std::exchange(m_committedChanges, {}); }
    bool inTransaction() const { return m_transactionDepth > 0; }

    // Runs `body` inside a transaction (a savepoint when one is already open);
    // commits when it returns, rolls back and rethrows when it throws.
    template <typename F>
    auto transaction(F &&body) -> decltype(body())
    {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                commit();
            } else {
                auto result = body();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    sqlite3 *handle() const { return m_db; }
    [[noreturn]] void throwError(int rc, std::string_view sql = {}) const;

private:
    friend class Statement;
    void begin();
    void commit();
    void rollback();

    static void onRowChange(void *self, int op, const char *database, const char *table, long long rowId);
    static int onCommit(void *self);
    static void onRollback(void *self);

    sqlite3 *m_db = nullptr;
    int m_transactionDepth = 0;
    std::set<std::string> m_pendingChanges;
    std::set<std::string> m_committedChanges;
    struct CacheEntry
    {
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
    };
    // Looked up by string_view, so finding a cached statement allocates nothing.
    struct SqlHash : std::hash<std::string_view>
    {
        using is_transparent = void;
    };
    std::unordered_map<std::string, CacheEntry, SqlHash, std::equal_to<>> m_cache;
};

// Quotes an identifier for SQL ("name" with inner quotes doubled).
std::string quoteIdentifier(std::string_view name);

// Key patterns: a LIKE pattern (with "%" and "_" wildcards and "\" as escape
// character) matched case-sensitively. escapeLike makes a text stand for
// itself inside such a pattern; likeToGlob turns the pattern into the GLOB
// pattern that matchesLike binds, so "_" and "%" inside keys stay literal and
// letters compare exactly.
std::string escapeLike(std::string_view text);
std::string likeToGlob(std::string_view likePattern);
// "<column> GLOB ?": bind likeToGlob(pattern) as its parameter.
std::string matchesLike(std::string_view column);

} // namespace zorvan::db
