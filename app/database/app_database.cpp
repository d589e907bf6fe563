/*
 * Brings the SQLite file into place at start-up, opens it and passes its change reports on. open()
 * first has a legacy database moved, by rename or else by copy, then runs a first job that opens
 * and checks the file, and turns SQLite's damage codes into DamagedDatabaseError. The move reports
 * file errors only to the log, so open() judges it by which files exist afterwards. Moves into
 * place happen under a file lock and test the target again there. After opening, commits on the
 * worker advance the table versions at once and notify listeners later on the creating thread.
 */
#include "app/database/app_database.h"

#include "app/database/database_log.h"
#include "app/database/migrations.h"
#include "app/database/sqlite_file_upkeep.h"
#include "app/utils/app_paths.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/durable_file.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorvan {

namespace {

// Callers use constData() of the returned temporary within the same expression; keeping that
// pointer beyond the statement would leave it dangling.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// true when the path exists; a failure of the test itself raises FileSystemError.
bool fileExists(const QString &path)
{
    struct stat info
    {};
    if (::stat(native(path).constData(), &info) == 0)
        return true;
    // ENOTDIR means that a parent of the path is a plain file, so the path cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throw FileSystemError(errno, QStringLiteral("Cannot test ") + path);
}

// Unlike fileExists, a failed stat counts as "no" here instead of throwing.
bool nonEmptyFile(const QString &path)
{
    struct stat info
    {};
    return ::stat(native(path).constData(), &info) == 0 && info.st_size > 0;
}

void renameOrThrow(const db::LegacyMoveHooks &h, const QString &from, const QString &to)
{
    int error = 0;
    // A hook replaces the system call completely and returns its error itself, so errno is read
    // only after the real rename.
    if (h.rename)
        error = h.rename(from, to);
    else if (::rename(native(from).constData(), native(to).constData()) != 0)
        error = errno;
    if (error != 0)
        throw FileSystemError(error, QStringLiteral("Cannot rename ") + from + QStringLiteral(" to ") + to);
}

// Deletes a file when it exists; FileSystemError when it cannot.
void removeIfExists(const QString &path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        throw FileSystemError(errno, QStringLiteral("Cannot delete ") + path);
}

void removeQuietly(const QString &path)
{
    ::unlink(native(path).constData());
}

const QString kWal = QStringLiteral("-wal");
const QString kShm = QStringLiteral("-shm");

// Runs `action` holding the exclusive lock of the legacy move in target's folder.
template <typename F>
auto withLegacyDatabasePublishLock(const QString &target, F action) -> decltype(action())
{
    const QFileInfo info(target);
    // The lock file stays behind after use: deleting it would let one process lock the old file
    // while another locks a new one of the same name.
    const QString lockPath =
            info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".legacy-migration.lock");
    // O_NOFOLLOW makes the open fail when the lock path is a symbolic link; O_CLOEXEC keeps
    // started programs from inheriting the descriptor and, with it, the lock.
    const int fd = ::open(native(lockPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FileSystemError(errno, QStringLiteral("Cannot open ") + lockPath);
    int rc;
    do {
        // Waits without a time limit for another holder; a signal only interrupts the wait, so it
        // starts again.
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw FileSystemError(error, QStringLiteral("Cannot lock ") + lockPath);
    }
    auto release = [&] {
        if (::flock(fd, LOCK_UN) != 0) {
            const int error = errno;
            ::close(fd);
            throw FileSystemError(error, QStringLiteral("Cannot unlock ") + lockPath);
        }
        ::close(fd);
    };
    try {
        // The result is kept across the release, so action has to return a value; a void action
        // does not compile.
        auto result = action();
        release();
        return result;
    } catch (...) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
        throw;
    }
}

// Copies `source` into `destination` through one 64 KiB buffer, durably: the
// destination is the whole copy or nothing.
void copyFileAndSync(const QString &source, const QString &destination)
{
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw FileSystemError(errno, QStringLiteral("Cannot open ") + source);
    try {
        // Declared inside the try block, so a failed read or write destroys the writer before its
        // commit.
        DurableFileWriter out(destination);
        std::vector<char> buffer(65536);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw FileSystemError(errno, QStringLiteral("Cannot read ") + source);
            if (n == 0)
                break;
            // Writes just the n bytes read: a file of 70000 bytes read in full buffers gives
            // 65536, then 4464, then 0, which ends the loop.
            out.write(QByteArrayView(buffer.data(), n));
        }
        out.commit();
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

// Folds the legacy database's write-ahead log into the file (rolling back a hot
// journal on the way), so the file moves alone. Answers whether a non-empty
// log is still there and has to move with it.
bool checkpointLegacyDatabase(const QString &legacy)
{
    sqlite3 *handle = nullptr;
    // Without SQLITE_OPEN_CREATE a legacy file that has vanished is not created anew.
    if (sqlite3_open_v2(native(legacy).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        char *error = nullptr;
        // The SELECT makes SQLite really read the file, which is when it recovers a hot journal;
        // opening alone does not. TRUNCATE then cuts the log to zero bytes, which the size test
        // below recognises.
        if (sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master; PRAGMA wal_checkpoint(TRUNCATE);", nullptr,
                         nullptr, &error)
            != SQLITE_OK) {
            appLogger(lcDatabase())
                    .warning(QStringLiteral("Legacy DB checkpoint failed; moving its log with it"),
                             QString::fromUtf8(error ? error : "unknown error"));
        }
        sqlite3_free(error);
    }
    // SQLite usually returns a handle even when opening fails, so it is closed on both paths; a
    // null handle is ignored.
    sqlite3_close_v2(handle);
    // Asks the file rather than the result code, because a checkpoint blocked by another
    // connection still ends with SQLITE_OK and reports the block only in its result row.
    return nonEmptyFile(legacy + kWal);
}

// Under the move lock with `target` absent: deletes journal files of an older
// database at target's place, so none is applied to the moved one, and puts
// the moved database's own log (when `wal` names one) in place before it.
void publishDatabase(const db::LegacyMoveHooks &h, const QString &file, const QString &wal, const QString &target)
{
    // The shared-memory file is only an index of the log, which SQLite rebuilds, so it is deleted
    // and never moved along.
    removeIfExists(target + kShm);
    if (wal.isEmpty())
        removeIfExists(target + kWal);
    else
        renameOrThrow(h, wal, target + kWal);
    try {
        // Comes last, because the existence of target is what tells other processes, and the next
        // start, that the move is done.
        renameOrThrow(h, file, target);
    } catch (...) {
        if (!wal.isEmpty())
            renameOrThrow(h, target + kWal, wal); // put the log back with its database
        // The caller still sees the failure: after the rename attempt it leads to the copy, after
        // the copy it ends the migration.
        throw;
    }
}

enum class MoveResult { moved, skipped };

void logSkip(const QString &target)
{
    appLogger(lcDatabase()).warning(QStringLiteral("Legacy DB migration skipped because %1 now exists").arg(target));
}

// Tries a rename and, on a file error, a copy. File errors are logged and not passed on. Runs on a
// pool thread, since the lock and the copy can block.
void migrateLegacyDatabaseNow(const AppDatabaseLocation &location)
{
    const QString &target = location.file;
    const QString &legacy = location.legacyFile;
    const db::LegacyMoveHooks &hooks = location.moveHooks;
    try {
        if (legacy.isEmpty() || !fileExists(legacy))
            return;
    } catch (const std::exception &) {
        appLogger(lcDatabase())
                .warning(QStringLiteral("Legacy DB migration skipped before source lookup completed"),
                         errorText(std::current_exception()));
        return;
    }

    // Move by renaming.
    try {
        const MoveResult result = withLegacyDatabasePublishLock(target, [&] {
            // Tested under the lock, because another process may have finished the same move while
            // this one waited; renaming now would replace its database.
            if (fileExists(target)) {
                logSkip(target);
                return MoveResult::skipped;
            }
            const bool walRemains = checkpointLegacyDatabase(legacy);
            publishDatabase(hooks, legacy, walRemains ? legacy + kWal : QString(), target);
            removeQuietly(legacy + kShm);
            return MoveResult::moved;
        });
        if (result == MoveResult::moved)
            appLogger(lcDatabase()).info(QStringLiteral("Moved legacy DB from %1 → %2").arg(legacy, target));
        // Moved and skipped both end here; only a FileSystemError goes on to the copy.
        return;
    } catch (const FileSystemError &e) {
        // The typical case is EXDEV, when the two folders are on different file systems: a rename
        // cannot cross them, a copy can.
        appLogger(lcDatabase())
                .warning(QStringLiteral("Legacy DB rename failed (osError=%1); falling back to copy")
                                 .arg(e.osError() ? QString::number(*e.osError()) : QStringLiteral("null")),
                         errorText(std::current_exception()));
    }

    // Move by copying.
    const QFileInfo targetInfo(target);
    // Lies in target's folder, so that publishing it is a rename within one file system. Process
    // id and microseconds keep attempts apart, as in
    // ".quilby_downloads.db.legacy-migration-4711-<microseconds>.tmp".
    const QString temporary = targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
            + QStringLiteral(".legacy-migration-") + QString::number(QCoreApplication::applicationPid())
            + QLatin1Char('-')
            + QString::number(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count())
            + QStringLiteral(".tmp");
    try {
        // Looked up afresh: the failed attempt may have emptied the log, or put it back beside its
        // database.
        const bool withWal = nonEmptyFile(legacy + kWal);
        copyFileAndSync(legacy, temporary);
        if (withWal)
            copyFileAndSync(legacy + kWal, temporary + kWal);
        if (hooks.afterCopy)
            hooks.afterCopy();
        // The copy is made without the lock, which is held only for the publication; hence the
        // second test of target inside.
        const bool published = withLegacyDatabasePublishLock(target, [&] {
            if (fileExists(target)) {
                logSkip(target);
                return false;
            }
            publishDatabase(hooks, temporary, withWal ? temporary + kWal : QString(), target);
            return true;
        });
        // The source is deleted only once the copy is in place, so any earlier failure leaves the
        // legacy database where it was.
        if (published) {
            try {
                // The database goes first: when it cannot be deleted, the exception skips the next
                // two lines and its log stays with it.
                removeIfExists(legacy);
                removeQuietly(legacy + kWal);
                removeQuietly(legacy + kShm);
            } catch (const std::exception &) {
                appLogger(lcDatabase())
                        .warning(QStringLiteral("Legacy DB copied but old file delete failed: ")
                                 + errorText(std::current_exception()));
            }
            appLogger(lcDatabase()).info(QStringLiteral("Copied legacy DB from %1 → %2").arg(legacy, target));
        }
    } catch (const std::exception &) {
        appLogger(lcDatabase())
                .error(QStringLiteral("Legacy DB migration failed entirely"), errorText(std::current_exception()));
    }
    try {
        // Reached after success, skip and failure alike. After a publication the names are already
        // gone, which removeIfExists accepts.
        removeIfExists(temporary);
        removeIfExists(temporary + kWal);
    } catch (const std::exception &) {
        appLogger(lcDatabase())
                .warning(QStringLiteral("Failed to clean legacy DB migration temporary file"),
                         errorText(std::current_exception()));
    }
}

} // namespace

AppDatabaseLocation AppDatabaseLocation::of(const AppPaths &paths)
{
    return {AppDatabase::resolveProductionDatabaseFile(paths), AppDatabase::legacyDatabaseFile(paths), {}};
}

// Construct this on a thread with an event loop: m_changeContext belongs to the constructing
// thread, and change reports are delivered there. A missing store is replaced by one built with
// false, so m_recoveryStore is not null.
AppDatabase::AppDatabase(QString file, std::shared_ptr<TvosDatabaseRecoveryStore> recoveryStore)
    : m_recoveryStore(recoveryStore ? std::move(recoveryStore) : std::make_shared<TvosDatabaseRecoveryStore>(false)),
      m_changeContext(std::make_unique<QObject>()),
      m_worker(
              std::move(file),
              [](db::Connection &c) {
                  // The settings come before the schema decision, so that creation or upgrade
                  // already runs under them.
                  db::applyConnectionSettings(c);
                  db::runOpeningDecision(c, db::appMigrationStrategy());
              },
              [this](std::set<std::string> tables) { postTableChanges(std::move(tables)); })
{}

void AppDatabase::postTableChanges(std::set<std::string> tables)
{
    // Advanced here on the worker, not in the queued call, so a caller resuming after its write
    // sees the new version even while the notification is still waiting.
    m_tableVersions.advance(tables);
    db::TableChange change;
    for (const std::string &table : tables)
        change.tables.insert(QString::fromStdString(table));
    auto deliver = [this, change = std::move(change)]() mutable { m_tableChanges.notify(std::move(change)); };
    // Destroying m_changeContext discards the calls still queued for it, which is why they may
    // capture `this`.
    QMetaObject::invokeMethod(m_changeContext.get(), std::move(deliver), Qt::QueuedConnection);
}

AppDatabase::~AppDatabase() = default;

const db::MigrationStrategy &AppDatabase::migration() const
{
    return db::appMigrationStrategy();
}

QString AppDatabase::resolveProductionDatabaseFile(const AppPaths &paths)
{
    return paths.dataRoot() + QLatin1Char('/') + QLatin1String(databaseFileName);
}

QString AppDatabase::legacyDatabaseFile(const AppPaths &paths)
{
    const QString documents = paths.documentsDir();
    // Otherwise an empty folder would give "/quilby_downloads.db", a path in the root folder.
    if (documents.isEmpty())
        return {};
    return documents + QLatin1Char('/') + QLatin1String(databaseFileName);
}

// Call it only when the database file is absent, as open() does: beside an existing database the
// log can hold committed data. Each file is tried on its own, and a failure is only logged.
void AppDatabase::removeOrphanedDatabaseSidecars(const QString &databaseFile)
{
    for (const QString &suffix : {kWal, kShm}) {
        const QString path = databaseFile + suffix;
        try {
            removeIfExists(path);
        } catch (const FileSystemError &) {
            appLogger(lcDatabase())
                    .warning(QStringLiteral("Unable to remove orphaned database sidecar ") + path,
                             errorText(std::current_exception()));
        }
    }
}

QCoro::Task<void> AppDatabase::migrateLegacyDesktopDatabase(AppDatabaseLocation location)
{
    // The job holds its own copy of the location, so it does not depend on the coroutine's
    // parameter.
    auto move = runInPool([location] { migrateLegacyDatabaseNow(location); });
    co_await move;
}

LegacyDatabaseMoveError::LegacyDatabaseMoveError(const QString &legacyFile)
    : Error(QStringLiteral("The database at %1 could not be moved into place; the move is tried again on the next "
                           "start")
                    .arg(legacyFile)),
      m_legacyFile(legacyFile)
{}

// Takes over all codes and texts of the cause, so code that handles db::SqlError still sees the
// original error.
DamagedDatabaseError::DamagedDatabaseError(const QString &file, const db::SqlError &cause)
    : db::SqlError(cause.code(), cause.extendedCode(), cause.sqliteMessage(), cause.sql()), m_file(file)
{}

QString AppDatabase::setAsideDamagedFile(const QString &databaseFile)
{
    const QFileInfo info(databaseFile);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss-zzz")) + u'Z';
    QString base = info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".corrupt-") + stamp;
    QString target = base + QStringLiteral(".db");
    // Two moves within one millisecond get the same stamp; the later one then becomes
    // "<base>-1.db", the next "<base>-2.db".
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + u'-' + QString::number(n) + QStringLiteral(".db");
    if (!db::moveDatabaseAside(databaseFile, target))
        throw FileSystemError(errno, QStringLiteral("Could not move the damaged database aside: ") + databaseFile);
    appLogger(lcDatabase()).warning(QStringLiteral("Damaged database moved aside to ") + target);
    return target;
}

QCoro::Task<AppDatabaseBootstrap> AppDatabase::open(AppDatabaseLocation location, bool isAppleTV,
                                                    LegacyDatabase legacyChoice)
{
    const QString file = location.file;
    // The folder has to exist before the move, which creates its lock file and temporary copy
    // there.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!QFileInfo::exists(file)) {
        const QString legacy = location.legacyFile;
        if (legacyChoice == LegacyDatabase::keepAndStartFresh) {
            if (!legacy.isEmpty() && QFileInfo::exists(legacy))
                appLogger(lcDatabase())
                        .warning(QStringLiteral("Starting with a new database by the user's choice; the legacy "
                                                "database is kept at ")
                                 + legacy);
        } else {
            co_await migrateLegacyDesktopDatabase(location);
            // A legacy database that could not be moved stays where it is and the
            // move is tried again next time, rather than starting on an empty one.
            if (!QFileInfo::exists(file) && !legacy.isEmpty() && QFileInfo::exists(legacy)) {
                appLogger(lcDatabase())
                        .error(QStringLiteral("Legacy DB could not be moved into place; it is kept at ") + legacy);
                throw LegacyDatabaseMoveError(legacy);
            }
        }
    }
    // Asked after the move, so a database just moved into place counts as existing and gets the
    // same checks as an old one.
    const bool databaseFileExisted = QFileInfo::exists(file);
    if (!databaseFileExisted)
        removeOrphanedDatabaseSidecars(file);

    auto store = std::make_shared<TvosDatabaseRecoveryStore>(isAppleTV, TvosDatabaseRecoveryStore::kPreferenceBudget);
    auto database = std::make_shared<AppDatabase>(file, store);
    // The failure is carried out of the handler, because C++ forbids co_await inside a catch block
    // and the database has to be closed first.
    std::exception_ptr failure;
    TvosDatabaseRecoveryOutcome outcome = TvosDatabaseRecoveryOutcome::notApplicable;
    try {
        // SQLite accepts a zero-byte file as a new database, so without the test below an emptied
        // file would pass as a fresh start; raised as SQLITE_NOTADB, it is reported as damage.
        if (!isAppleTV) {
            // Damage inside pages reads fine until a query reaches them: the
            // quick check walks every page once, here rather than mid-session.
            if (databaseFileExisted && db::isEmptyLeftover(file))
                throw db::SqlError(SQLITE_NOTADB, SQLITE_NOTADB, "the database file is empty");
            auto probe = [](db::Connection &c) {
                // Being the first job, this one also brings the opening with it, so errors of the
                // settings or of a schema upgrade surface at the co_await below.
                c.scalar("SELECT 1");
                db::checkIntegrity(c);
            };
            co_await database->run(probe);
        }
        const TvosRecoveryCallbacks callbacks; // the readers of an enabled mirror; unused here
        outcome = co_await store->reconcile(databaseFileExisted, callbacks);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Closed before anything is thrown, so the caller can move the file aside without this
        // connection still holding it.
        co_await database->close();
        // SQLite's own word that the file is no database, or a broken one.
        std::optional<DamagedDatabaseError> damaged;
        // Only these two codes mean damage. Others, such as SQLITE_BUSY or SQLITE_FULL, are
        // rethrown as they are, so an intact file is not reported as damaged.
        visitError<db::SqlError>(failure, [&](const db::SqlError &e) {
            if (e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB)
                damaged.emplace(file, e);
        });
        if (damaged)
            throw *damaged;
        std::rethrow_exception(failure);
    }
    co_return AppDatabaseBootstrap{std::move(database), outcome};
}

QCoro::Task<void> AppDatabase::acknowledgeTvosDatabaseRecoveryRequired()
{
    const TvosRecoveryCallbacks callbacks;
    co_await m_recoveryStore->acknowledgeRecoveryRequired(callbacks);
}

} // namespace zorvan
