/*
 * Keeps one SQLite row per transfer task, so that a later run can take up what an earlier one
 * left. Opening checks the file's integrity before the table is made and the schema raised; a
 * damaged file is moved aside, replaced, and its readable rows copied over. After that, every read
 * or write is a single statement on the one connection, keyed by task id or group where it isn't
 * for all rows. Rows are inserted and read through one shared column list, so the list, the
 * inserted values and the read positions have to stay in step.
 */
#include "app/downloads/services/transfer/transfer_task_store.h"

#include "app/database/sqlite_connection.h"
#include "app/database/sqlite_file_upkeep.h"
#include "app/downloads/services/transfer/transfer_log.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace zorvan {

namespace {

// The store's schema versions: 0 for the files written before it had one (the
// shape of version 1), then one step per change, the last being the version
// a new file is made at. A new file is made whole, so each step finds what it
// adds there and keeps it, as it does in the files of the builds that added
// a column without raising the version.
const db::SchemaStep kTransferSchemaSteps[] = {
        {1},
        // The size the server lists for the file, which a finished download is
        // checked against.
        {2, nullptr, {{"transfer_tasks", "known_size", "INTEGER NOT NULL DEFAULT -1"}}},
};

// The order is the contract: insert binds 21 values in it and readStoredTransfer reads positions 0
// to 20. A new column goes at the end, with its value, its position, a schema step and a place in
// CREATE TABLE.
constexpr std::string_view kTransferColumns =
        "task_id, task_group, url, filename, directory, base_directory, updates, requires_wifi, retries, "
        "allow_pause, meta_data, display_name, creation_time, status, progress, expected_size, exception, etag, "
        "last_modified, delivered, known_size";

db::SqlValue transferOptionalText(const std::optional<TransferException> &exception)
{
    return exception ? db::sqlText(exception->description) : db::sqlNull();
}

db::SqlValue transferBytes(const QByteArray &bytes)
{
    return bytes.toStdString();
}

StoredTransferTask readStoredTransfer(db::Statement &s)
{
    StoredTransferTask out;
    TransferTask &task = out.record.task;
    task.taskId = s.text(0);
    task.group = s.text(1);
    task.url = s.text(2);
    task.filename = s.text(3);
    task.directory = s.text(4);
    task.baseDirectory = s.int64(5) == 1 ? TransferBaseDirectory::root : TransferBaseDirectory::applicationSupport;
    // Clamped before the cast, as a stored number may lie outside the enum: 9 is read as 3 and -2
    // as 0.
    task.updates = static_cast<TransferUpdates>(std::clamp<qint64>(s.int64(6), 0, 3));
    task.requiresWiFi = s.int64(7) != 0;
    task.retries = int(s.int64(8));
    task.allowPause = s.int64(9) != 0;
    task.metaData = s.text(10);
    task.displayName = s.text(11);
    task.creationTime = QDateTime::fromMSecsSinceEpoch(s.int64(12));
    out.record.status = static_cast<TransferTaskStatus>(std::clamp<qint64>(s.int64(13), 0, 7));
    out.record.progress = s.real(14);
    out.record.expectedFileSize = s.int64(15);
    if (!s.isNull(16))
        out.record.exception = TransferException{s.text(16)};
    // QByteArray copies the viewed bytes here, so the result doesn't hang on the statement's row.
    out.etag = QByteArray(s.textView(17).data(), qsizetype(s.textView(17).size()));
    out.lastModified = QByteArray(s.textView(18).data(), qsizetype(s.textView(18).size()));
    out.delivered = s.int64(19) != 0;
    task.knownSize = s.int64(20);
    return out;
}

} // namespace

namespace {

std::unique_ptr<db::Connection> openTransferFile(const QString &path)
{
    // SQLite takes an empty file for a new database, which would hide that the records were lost.
    // Reporting it as no database sends it down the constructor's damage path.
    if (db::isEmptyLeftover(path))
        throw db::SqlError(SQLITE_NOTADB, SQLITE_NOTADB, "the file is empty");
    auto connection = std::make_unique<db::Connection>(path);
    // Read before the table is made, so that upgradeSchema gets the version the file came with.
    const int stored = int(connection->scalarInt("PRAGMA user_version"));
    db::checkIntegrity(*connection);
    // With a write-ahead log, NORMAL may lose the last commits in a power cut but leaves the file
    // consistent.
    connection->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    // Leaves an existing table as it is, so an older file gets known_size from the schema step and
    // not from here. UNIQUE on task_id is what lets insert replace a row, and the growing id gives
    // the order of all and records.
    connection->exec(
            "CREATE TABLE IF NOT EXISTS transfer_tasks ("
            "id INTEGER PRIMARY KEY AUTOINCREMENT, task_id TEXT NOT NULL UNIQUE, task_group TEXT NOT NULL, "
            "url TEXT NOT NULL, filename TEXT NOT NULL, directory TEXT NOT NULL, base_directory INTEGER NOT NULL, "
            "updates INTEGER NOT NULL, requires_wifi INTEGER NOT NULL, retries INTEGER NOT NULL, "
            "allow_pause INTEGER NOT NULL, meta_data TEXT NOT NULL, display_name TEXT NOT NULL, "
            "creation_time INTEGER NOT NULL, status INTEGER NOT NULL, progress REAL NOT NULL, "
            "expected_size INTEGER NOT NULL, exception TEXT, etag TEXT NOT NULL, last_modified TEXT NOT NULL, "
            "delivered INTEGER NOT NULL, known_size INTEGER NOT NULL DEFAULT -1)");
    connection->exec("CREATE INDEX IF NOT EXISTS transfer_tasks_group ON transfer_tasks(task_group)");
    db::upgradeSchema(*connection, stored, kTransferSchemaSteps, QStringLiteral("transfer_tasks.db"));
    return connection;
}

bool transferFileIsDamaged(const db::SqlError &error)
{
    // These two codes mean the content is bad. A locked file gives another code and is thrown on,
    // so intact records aren't set aside for a passing fault.
    return error.code() == SQLITE_CORRUPT || error.code() == SQLITE_NOTADB;
}

} // namespace

TransferTaskStore::TransferTaskStore(const QString &path)
{
    try {
        // When this throws, its connection is already closed by unwinding, so the file can be
        // moved below.
        m_db = openTransferFile(path);
        return;
    } catch (const db::SqlError &error) {
        if (!transferFileIsDamaged(error))
            throw;
        appLogger(lcTransfers())
                .warning(QStringLiteral("The transfer records are damaged"), errorText(std::current_exception()));
    }
    qint64 stamp = appClock().nowMs();
    // Counts up until the name is free, so an earlier damaged file isn't overwritten: with
    // ".bad-1000" taken, ".bad-1001" is used.
    while (QFileInfo::exists(path + QStringLiteral(".bad-%1").arg(stamp)))
        ++stamp;
    const QString aside = path + QStringLiteral(".bad-%1").arg(stamp);
    if (!db::moveDatabaseAside(path, aside))
        throw db::SqlError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, "the damaged transfer records could not be set aside");
    // Outside the try block: a failure of the new file leaves the constructor, and no second file
    // is set aside.
    m_db = openTransferFile(path);
    const std::optional<int> kept = db::salvageRows(*m_db, aside, "transfer_tasks");
    m_keptAside = QFileInfo(aside).fileName();
    appLogger(lcTransfers())
            .warning(QStringLiteral("The damaged transfer records were set aside as %1; %2 tasks kept")
                             .arg(*m_keptAside)
                             .arg(kept.value_or(0)));
}

// Defined here because the header only declares db::Connection, and unique_ptr needs the whole
// type to delete it.
TransferTaskStore::~TransferTaskStore() = default;

void TransferTaskStore::insert(const StoredTransferTask &stored)
{
    const TransferTask &t = stored.record.task;
    // A row with the same task id is deleted and made anew, so it gets a new id and moves to the
    // end of the order.
    m_db->execute(std::string("INSERT OR REPLACE INTO transfer_tasks (") + std::string(kTransferColumns)
                          + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {db::sqlText(t.taskId),
                   db::sqlText(t.group),
                   db::sqlText(t.url),
                   db::sqlText(t.filename),
                   db::sqlText(t.directory),
                   qint64(t.baseDirectory == TransferBaseDirectory::root ? 1 : 0),
                   qint64(t.updates),
                   qint64(t.requiresWiFi),
                   qint64(t.retries),
                   qint64(t.allowPause),
                   db::sqlText(t.metaData),
                   db::sqlText(t.displayName),
                   qint64(t.creationTime.toMSecsSinceEpoch()),
                   qint64(stored.record.status),
                   stored.record.progress,
                   stored.record.expectedFileSize,
                   transferOptionalText(stored.record.exception),
                   transferBytes(stored.etag),
                   transferBytes(stored.lastModified),
                   qint64(stored.delivered),
                   t.knownSize});
}

void TransferTaskStore::updateStatus(const QString &taskId, TransferTaskStatus status, double progress,
                                     qint64 expectedFileSize, const std::optional<TransferException> &exception,
                                     bool delivered)
{
    // A task without a row changes nothing, so a transfer still under way can't bring back its
    // deleted record. No exception writes NULL and clears an earlier failure.
    m_db->execute("UPDATE transfer_tasks SET status = ?, progress = ?, expected_size = ?, exception = ?, "
                  "delivered = ? WHERE task_id = ?",
                  {qint64(status), progress, expectedFileSize, transferOptionalText(exception), qint64(delivered),
                   db::sqlText(taskId)});
}

void TransferTaskStore::updateValidators(const QString &taskId, qint64 expectedFileSize, const QByteArray &etag,
                                         const QByteArray &lastModified)
{
    m_db->execute("UPDATE transfer_tasks SET expected_size = ?, etag = ?, last_modified = ? WHERE task_id = ?",
                  {expectedFileSize, transferBytes(etag), transferBytes(lastModified), db::sqlText(taskId)});
}

void TransferTaskStore::markDelivered(const QString &taskId, TransferTaskStatus status)
{
    // The status in the condition guards against a late report: if the task was enqueued again
    // after "failed" was sent, marking "failed" matches no row.
    m_db->execute("UPDATE transfer_tasks SET delivered = 1 WHERE task_id = ? AND status = ?",
                  {db::sqlText(taskId), qint64(status)});
}

QList<StoredTransferTask> TransferTaskStore::all()
{
    QList<StoredTransferTask> out;
    db::Statement s =
            m_db->prepare(std::string("SELECT ") + std::string(kTransferColumns) + " FROM transfer_tasks ORDER BY id");
    while (s.step())
        out.append(readStoredTransfer(s));
    return out;
}

QList<TransferTaskRecord> TransferTaskStore::records(const QString &group)
{
    QList<TransferTaskRecord> out;
    db::Statement s = m_db->prepare(std::string("SELECT ") + std::string(kTransferColumns)
                                    + " FROM transfer_tasks WHERE task_group = ? ORDER BY id");
    s.bind(1, db::sqlText(group));
    while (s.step())
        out.append(readStoredTransfer(s).record);
    return out;
}

void TransferTaskStore::remove(const QString &taskId)
{
    m_db->execute("DELETE FROM transfer_tasks WHERE task_id = ?", {db::sqlText(taskId)});
}

void TransferTaskStore::removeGroup(const QString &group)
{
    m_db->execute("DELETE FROM transfer_tasks WHERE task_group = ?", {db::sqlText(group)});
}

} // namespace zorvan
