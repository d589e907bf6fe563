#include "app/downloads/services/transfer/transfer_task_store.h"

#include "app/database/sqlite_connection.h"

#include <QTemporaryDir>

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
        StoredTransferTask next = tasks[0];
        next.record.task.taskId = QStringLiteral("t2");
        next.record.task.knownSize = 4096;
        store.insert(next);
        EXPECT_EQ(store.all().size(), 2);
    }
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
    EXPECT_EQ(db::Connection(path).scalarInt("SELECT count(*) FROM transfer_tasks"), 2);
}

} // namespace
} // namespace zorvan
