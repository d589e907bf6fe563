/*
 * Fixture and helpers shared by the database tests. DatabaseTest opens an AppDatabase in a
 * temporary data root under a manual clock, and its helpers hand SQL to the database's run and
 * wait for the result through runTask. The free functions work on a connection inside such a job,
 * while LogCapture gathers log lines for as long as it lives.
 */
#pragma once

#include "app/database/app_database.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zorvan::test {

// Collects what the logger prints while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        setLogConsoleSink([this](const QByteArray &line) {
            std::lock_guard lock(m_lock);
            m_text += line.toStdString();
            m_text += '\n';
        });
    }
    // Puts an empty sink in place, not the earlier one, so nested captures would not resume. The
    // sink holds this object's address and must not outlive it.
    ~LogCapture() { setLogConsoleSink({}); }
    std::string text()
    {
        std::lock_guard lock(m_lock);
        return m_text;
    }
    bool contains(const std::string &needle) { return text().find(needle) != std::string::npos; }

private:
    std::mutex m_lock;
    std::string m_text;
};

// A failed assertion returns from this function only; the caller goes on. An existing file is
// truncated.
inline void touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Names of the named tables or indexes of a database file.
inline std::vector<std::string> schemaNames(db::Connection &c, const char *type)
{
    std::vector<std::string> names;
    db::Statement s = c.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
                                "ORDER BY name");
    s.bind(1, std::string(type));
    while (s.step())
        names.emplace_back(s.textView(0));
    return names;
}

inline std::vector<std::string> columnNames(db::Connection &c, const std::string &table)
{
    std::vector<std::string> names;
    db::Statement s = c.prepareUncached("PRAGMA table_info(" + db::quoteIdentifier(table) + ")");
    while (s.step())
        names.emplace_back(s.textView(1));
    return names;
}

// A database over a file in a fresh data root, on a manual clock.
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        database = std::make_shared<AppDatabase>(AppDatabase::resolveProductionDatabaseFile(root.paths()));
    }
    void TearDown() override { database.reset(); }

    // Runs raw SQL on the worker.
    void exec(const std::string &sql)
    {
        runTask(database->run([sql](db::Connection &c) { c.exec(sql); }));
    }
    qint64 scalar(const std::string &sql)
    {
        return runTask(database->run([sql](db::Connection &c) { return c.scalarInt(sql); }));
    }

    // Order matters: members die in reverse, so the database goes before its directory and
    // scopedClock before the clock it refers to.
    TempDataRoot root;
    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
    std::shared_ptr<AppDatabase> database;
};

} // namespace zorvan::test
