/*
 * Tests the SQLite wrapper on its own, without the application's schema: nested transactions,
 * statement reuse, bound values and key patterns. Each test opens a connection on a file in a
 * temporary directory and creates the tables it needs. Patterns pass through a chain: escapeLike()
 * protects the literal part, likeToGlob() converts the whole pattern, and matchesLike() supplies
 * the condition it is bound to.
 */
#include "app/database/sqlite_connection.h"

#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

using namespace zorvan::db;

namespace {

class ConnectionTest : public ::testing::Test
{
protected:
    // Declared before the connection, so the directory exists when the file is opened and outlives
    // the connection, as members are destroyed in reverse order.
    zorvan::test::TempDataRoot root;
    zorvan::db::Connection c{root.path() + QStringLiteral("/c.db")};
};

} // namespace

TEST_F(ConnectionTest, TransactionsCommitRollBackAndNest)
{
    c.exec("CREATE TABLE t (x INTEGER)");
    c.transaction([&] { c.execute("INSERT INTO t VALUES (1)"); });
    EXPECT_THROW(c.transaction([&] {
        c.execute("INSERT INTO t VALUES (2)");
        // Catching inside the outer job keeps that job alive. Row 3 is undone here and the count
        // is 2; the outer throw then undoes row 2, leaving 1.
        try {
            c.transaction([&] {
                c.execute("INSERT INTO t VALUES (3)");
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error &) {}
        EXPECT_EQ(c.scalarInt("SELECT COUNT(*) FROM t"), 2); // only the inner part went
        throw std::runtime_error("outer");
    }),
                 std::runtime_error);
    EXPECT_EQ(c.scalarInt("SELECT COUNT(*) FROM t"), 1);
    EXPECT_FALSE(c.inTransaction());
}

TEST_F(ConnectionTest, CachedStatementsCanBeUsedWhileTheSameSqlRuns)
{
    c.exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2)");
    Statement outer = c.prepare("SELECT x FROM t ORDER BY x");
    ASSERT_TRUE(outer.step());
    // The same SQL must yield a second, independent statement while the first is in use. With a
    // shared one, the two would disturb each other's position.
    Statement inner = c.prepare("SELECT x FROM t ORDER BY x");
    ASSERT_TRUE(inner.step());
    EXPECT_EQ(inner.int64(0), 1);
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.int64(0), 2);
}

TEST_F(ConnectionTest, BoundValuesAreParametersNotSql)
{
    c.exec("CREATE TABLE t (k TEXT)");
    const std::string hostile = "x'); DROP TABLE t; --";
    c.execute("INSERT INTO t VALUES (?)", {hostile});
    EXPECT_EQ(std::get<std::string>(c.scalar("SELECT k FROM t")), hostile);
    try {
        c.exec("INSERT INTO missing VALUES (1)");
        ADD_FAILURE();
    } catch (const SqlError &e) {
        // Code 1 is SQLite's general error, so only the message tells what went wrong.
        EXPECT_EQ(e.code(), 1);
        EXPECT_NE(std::string(e.what()).find("no such table: missing"), std::string::npos);
    }
}

TEST_F(ConnectionTest, KeyPatternsMatchLiterallyAndCaseSensitively)
{
    c.exec("CREATE TABLE k (key TEXT)");
    // Near misses for careless matching: srvX1 for an unescaped "_", SRV_1 for ignored case, "u%"
    // for a literal percent sign, and the last key for the special characters of GLOB.
    for (const char *key : {"srv_1:/Users/u/Items/9", "srvX1:/Users/u/Items/9", "SRV_1:/Users/u/Items/9",
                            "srv_1:/Users/u%/Items/9", "srv_1:/Users/ux/Items/9", "s[r]v*?:/x"})
        c.execute("INSERT INTO k VALUES (?)", {std::string(key)});
    auto matches = [&](const std::string &pattern) {
        std::vector<std::string> found;
        Statement s = c.prepare("SELECT key FROM k WHERE " + matchesLike("key") + " ORDER BY key");
        s.bind(1, likeToGlob(pattern));
        while (s.step())
            found.emplace_back(s.textView(0));
        return found;
    };
    // Only the server part is escaped, so the "%" added after it remains a wildcard.
    EXPECT_EQ(
            matches(escapeLike("srv_1") + ":/Users/%/Items/9"),
            (std::vector<std::string>{"srv_1:/Users/u%/Items/9", "srv_1:/Users/u/Items/9", "srv_1:/Users/ux/Items/9"}));
    EXPECT_EQ(matches(escapeLike("srv_1:/Users/u%") + "/Items/9"),
              (std::vector<std::string>{"srv_1:/Users/u%/Items/9"}));
    EXPECT_EQ(matches("srv_1:/Users/_/Items/9"), // unescaped, "_" is a wildcard
              (std::vector<std::string>{"srvX1:/Users/u/Items/9", "srv_1:/Users/u/Items/9"}));
    EXPECT_EQ(matches(escapeLike("srv_1") + ":/Users/_/Items/9"), (std::vector<std::string>{"srv_1:/Users/u/Items/9"}));
    EXPECT_EQ(matches(escapeLike("s[r]v*?") + "%"), (std::vector<std::string>{"s[r]v*?:/x"}));
    // The escape character is escaped too: five characters become eight.
    EXPECT_EQ(escapeLike("a\\b%_"), "a\\\\b\\%\\_");
}
