/*
 * Opens TransferTaskStore on real SQLite files in temporary directories and checks which records
 * survive when the file is older than the schema, lacks its version number or is damaged. Each
 * test prepares a file with a raw db::Connection, an earlier store or overwritten bytes, opens a
 * store on it, and reads the result through the store or plain SQL. A store that fills a file goes
 * out of scope before that file is inspected or altered from outside, so the checks see what
 * reached the disk.
 */
#include "app/downloads/services/transfer/transfer_task_store.h"

#include "app/database/sqlite_connection.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// A store written before it had a schema version (no listed sizes) opens
// with its tasks, takes the listed size from then on, and is at the current
// version; a new store starts there.
TEST(TransferTaskStoreSchema, AnOlderStoreKeepsItsTasksAndTakesTheNewColumn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("transfers.db"));
    {
        db::Connection old(path);
        // The table lacks known_size, and user_version stays at 0, SQLite's default for a new
        // file. Since expected_size is 100, the -1 expected below also shows that this figure is
        // not taken for the listed size.
        old.exec("CREATE TABLE transfer_tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, task_id TEXT NOT NULL UNIQUE, "
                 "task_group TEXT NOT NULL, url TEXT NOT NULL, filename TEXT NOT NULL, directory TEXT NOT NULL, "
                 "base_directory INTEGER NOT NULL, updates INTEGER NOT NULL, requires_wifi INTEGER NOT NULL, "
                 "retries INTEGER NOT NULL, allow_pause INTEGER NOT NULL, meta_data TEXT NOT NULL, "
                 "display_name TEXT NOT NULL, creation_time INTEGER NOT NULL, status INTEGER NOT NULL, "
                 "progress REAL NOT NULL, expected_size INTEGER NOT NULL, exception TEXT, etag TEXT NOT NULL, "
                 "last_modified TEXT NOT NULL, delivered INTEGER NOT NULL);"
                 "INSERT INTO transfer_tasks (task_id, task_group, url, filename, directory, base_directory, "
                 "updates, requires_wifi, retries, allow_pause, meta_data, display_name, creation_time, status, "
                 "progress, expected_size, exception, etag, last_modified, delivered) VALUES ('t1', 'g', "
                 "'http://127.0.0.1/f', 'f.mkv', 'd', 0, 0, 0, 0, 1, '', 'F', 0, 0, 0.5, 100, NULL, '', '', 0);");
    }
    {
        TransferTaskStore store(path);
        const QList<StoredTransferTask> tasks = store.all();
        ASSERT_EQ(tasks.size(), 1);
        EXPECT_EQ(tasks[0].record.task.taskId, QStringLiteral("t1"));
        EXPECT_EQ(tasks[0].record.task.knownSize, -1) << "an older task's listed size is unknown";
        // The copy needs an id of its own because task_id is UNIQUE in the old table.
        StoredTransferTask next = tasks[0];
        next.record.task.taskId = QStringLiteral("t2");
        next.record.task.knownSize = 4096;
        store.insert(next);
        EXPECT_EQ(store.all().size(), 2);
    }
    // Plain SQL reads the version and the column themselves, so a value the store merely held in
    // memory would not pass.
    db::Connection reopened(path);
    EXPECT_EQ(reopened.scalarInt("PRAGMA user_version"), 2);
    EXPECT_EQ(reopened.scalarInt("SELECT known_size FROM transfer_tasks WHERE task_id = 't2'"), 4096);

    const QString freshPath = dir.filePath(QStringLiteral("fresh.db"));
    {
        TransferTaskStore fresh(freshPath);
    }
    EXPECT_EQ(db::Connection(freshPath).scalarInt("PRAGMA user_version"), 2);
    // Opening again runs no step twice.
    {
        TransferTaskStore again(freshPath);
    }
    {
        TransferTaskStore again(path);
    }
    // The count is still t1 and t2; a repeated step that dropped or copied rows would change it.
    EXPECT_EQ(db::Connection(path).scalarInt("SELECT count(*) FROM transfer_tasks"), 2);
}

// Builds between the two versions wrote files that have the listed size but
// no version: the step that adds it finds it there and keeps it.
TEST(TransferTaskStoreSchema, AFileThatHasTheListedSizeButNoVersionOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("transfers.db"));
    {
        TransferTaskStore store(path);
        StoredTransferTask task;
        task.record.task.taskId = QStringLiteral("t1");
        task.record.task.knownSize = 4096;
        store.insert(task);
    }
    // The first store left version 2 and the known_size column. Resetting the number alone makes
    // the upgrade meet a column that exists, and SQLite rejects adding a column under a name
    // already in use.
    db::Connection(path).exec("PRAGMA user_version = 0");
    {
        TransferTaskStore store(path);
        ASSERT_EQ(store.all().size(), 1);
        EXPECT_EQ(store.all()[0].record.task.knownSize, 4096);
        // Salvaging into a new file could also give back t1 with 4096; an empty keptAside() shows
        // that the file was upgraded in place.
        EXPECT_EQ(store.keptAside(), std::nullopt);
    }
    EXPECT_EQ(db::Connection(path).scalarInt("PRAGMA user_version"), 2);
}

// A file that is no database, or has a damaged page, is set aside whole and
// the new file keeps the records that still read.
TEST(TransferTaskStoreDamage, ADamagedFileIsSetAsideAndWhatReadsIsKept)
{
    const auto storeTasks = [](const QString &path, int count) {
        TransferTaskStore store(path);
        for (int i = 0; i < count; ++i) {
            StoredTransferTask task;
            task.record.task.taskId = QStringLiteral("t%1").arg(i);
            task.record.task.group = QStringLiteral("downloads");
            // Forty rows of 600 characters hold at least 24,000 bytes of text, so with 4096-byte
            // pages the records span several pages.
            task.record.task.metaData = QString(600, QLatin1Char('m'));
            task.record.status = TransferTaskStatus::running;
            store.insert(task);
        }
    };
    struct Case
    {
        const char *name;
        // Returns void because the ASSERT macros need that. A failed ASSERT leaves the damage
        // function, not the test around it.
        std::function<void(const QString &path)> damage;
        int kept;
    };
    const Case cases[] = {
            {"garbage",
             [](const QString &path) {
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                 file.write(QByteArray(8192, 'x'));
             },
             0},
            {"an empty leftover",
             [](const QString &path) {
                 // SQLite opens a zero-length file as a new, empty database without an error, so
                 // this case needs more than a failed open to be noticed.
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             },
             0},
            {"a damaged index page",
             [](const QString &path) {
                 qint64 pageSize = 0;
                 qint64 page = 0;
                 {
                     // The checkpoint moves pending pages from the write-ahead log into the main
                     // file, so no newer copy in the log can hide the damage. The block closes the
                     // connection before the bytes are overwritten.
                     db::Connection raw(path);
                     raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
                     pageSize = raw.scalarInt("PRAGMA page_size");
                     page = raw.scalarInt("SELECT rootpage FROM sqlite_master WHERE name = 'transfer_tasks_group'");
                 }
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                 // SQLite counts pages from 1: page 5 of 4096 bytes starts at 4 * 4096 = 16384.
                 // Only an index page is hit, so the 40 table rows can still be read.
                 ASSERT_TRUE(file.seek((page - 1) * pageSize));
                 file.write(QByteArray(int(pageSize), '\x5a'));
             },
             40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("transfer_tasks.db"));
        storeTasks(path, 40);
        c.damage(path);
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Measured before the store opens, because opening moves the damaged file away from this
        // path.
        const qint64 damagedSize = original.size();
        original.close();

        TransferTaskStore store(path);
        ASSERT_TRUE(store.keptAside());
        EXPECT_TRUE(store.keptAside()->startsWith(u"transfer_tasks.db.bad-"));
        // keptAside() holds a bare file name, which is resolved against the directory. Equal sizes
        // show that the file was set aside at full length, including 0 for the empty one.
        EXPECT_EQ(QFileInfo(dir.filePath(*store.keptAside())).size(), damagedSize);
        EXPECT_EQ(store.all().size(), c.kept);
        // The new file takes records.
        StoredTransferTask next;
        next.record.task.taskId = QStringLiteral("new");
        store.insert(next);
        EXPECT_EQ(store.all().size(), c.kept + 1);
    }
}

} // namespace
} // namespace zorvan
