/*
 * Keeps database files usable across schema changes and damage. Schema steps are applied in
 * ascending order, each committed together with its version number before the next begins. The
 * other functions deal with files that may be broken: they detect damage, recognise a file with
 * nothing in it, rename a file with its journals, and attach a damaged file to a new database to
 * copy what still reads.
 */
#include "app/database/sqlite_file_upkeep.h"

#include "app/database/database_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

namespace zorvan::db {

bool hasColumn(Connection &connection, std::string_view table, std::string_view column, std::string_view database)
{
    return connection.scalarInt("SELECT count(*) FROM pragma_table_info(?, ?) WHERE name = ?",
                                {std::string(table), std::string(database), std::string(column)})
            > 0;
}

void upgradeSchema(Connection &connection, int stored, std::span<const SchemaStep> steps, const QString &label)
{
    int version = stored;
    for (const SchemaStep &step : steps) {
        // With stored = 3 and steps 3, 4 and 5, step 3 is skipped and 4 and 5 run; with steps 3
        // and 5 the gap throws. The list must ascend, since a lower number after a higher one is
        // skipped.
        if (step.version <= version)
            continue;
        if (step.version != version + 1)
            throw StateError(
                    QStringLiteral("%1 has no step from schema %2 to %3").arg(label).arg(version).arg(step.version));
        bool changes = step.sql != nullptr;
        connection.transaction([&] {
            for (const AddedColumn &column : step.columns) {
                if (hasColumn(connection, column.table, column.name)) {
                    appLogger(lcDatabase())
                            .debug(QStringLiteral("%1 already has %2.%3; the step to schema %4 keeps it")
                                           .arg(label, QString::fromLatin1(column.table),
                                                QString::fromLatin1(column.name))
                                           .arg(step.version));
                    continue;
                }
                connection.exec("ALTER TABLE " + quoteIdentifier(column.table) + " ADD COLUMN "
                                + quoteIdentifier(column.name) + ' ' + column.definition);
                changes = true;
            }
            if (step.sql)
                connection.exec(step.sql);
            connection.exec("PRAGMA user_version = " + std::to_string(step.version));
        });
        // A step that found everything in place (a new file made whole) only
        // stores its version.
        const QString done = QStringLiteral("%1 upgraded to schema %2").arg(label).arg(step.version);
        if (changes)
            appLogger(lcDatabase()).info(done);
        else
            appLogger(lcDatabase()).debug(done);
        version = step.version;
    }
}

void checkIntegrity(Connection &connection)
{
    const SqlValue result = connection.scalar("PRAGMA quick_check(1)");
    // No row, or a value that is not text, leaves this null; that counts as damage and is reported
    // as "no answer".
    const auto *text = std::get_if<std::string>(&result);
    if (text && *text == "ok")
        return;
    throw SqlError(SQLITE_CORRUPT, SQLITE_CORRUPT,
                   "the integrity check reports \"" + (text ? *text : std::string("no answer")) + '"',
                   "PRAGMA quick_check(1)");
}

bool isEmptyLeftover(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile() || file.size() != 0)
        return false;
    // An empty main file beside a log with content is not a leftover, because the data may still
    // be in the log.
    const QFileInfo log(path + QStringLiteral("-wal"));
    return !log.exists() || log.size() == 0;
}

bool moveDatabaseAside(const QString &path, const QString &aside)
{
    // The main file goes first: if it cannot move, for instance because `aside` already exists,
    // nothing has been touched. A false from the loop below comes after it has moved.
    if (!QFile::rename(path, aside))
        return false;
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = path + QLatin1String(suffix);
        if (!QFileInfo::exists(companion))
            continue;
        if (QFile::rename(companion, aside + QLatin1String(suffix)))
            continue;
        appLogger(lcDatabase())
                .warning(QStringLiteral("Could not move %1 aside; it is removed").arg(QFileInfo(companion).fileName()));
        if (!QFile::remove(companion))
            return false;
    }
    return true;
}

std::optional<int> salvageRows(Connection &into, const QString &from, std::string_view table)
{
    const QString name = QString::fromUtf8(table.data(), qsizetype(table.size()));
    try {
        into.execute("ATTACH DATABASE ? AS salvage", {from.toStdString()});
    } catch (const SqlError &) {
        appLogger(lcDatabase())
                .warning(QStringLiteral("The damaged file does not open; nothing of %1 is kept").arg(name),
                         errorText(std::current_exception()));
        return std::nullopt;
    }
    // Declared before the statements, so they are destroyed first; DETACH fails while one of them
    // still reads the file. Errors are caught because an exception leaving the guard's destructor
    // would end the program.
    const auto detach = qScopeGuard([&into] {
        try {
            into.exec("DETACH DATABASE salvage");
        } catch (const SqlError &) {
            appLogger(lcDatabase()).debug(QStringLiteral("The damaged file stayed attached"));
        }
    });

    std::string columns;
    std::string places;
    int copied = 0;
    try {
        Statement names = into.prepareUncached("SELECT name FROM pragma_table_info(?, 'main')");
        names.bind(1, std::string(table));
        while (names.step()) {
            const std::string column(names.textView(0));
            if (!hasColumn(into, table, column, "salvage"))
                continue;
            // Both lists grow together: for the shared columns id and name they are "id", "name"
            // and ?, ?. Result column i therefore fits parameter i + 1.
            columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column);
            places += places.empty() ? "?" : ", ?";
        }
        if (columns.empty())
            return std::nullopt;
        Statement read = into.prepareUncached("SELECT " + columns + " FROM salvage." + quoteIdentifier(table));
        Statement write = into.prepareUncached("INSERT OR IGNORE INTO main." + quoteIdentifier(table) + " (" + columns
                                               + ") VALUES (" + places + ')');
        const int count = read.columnCount();
        into.transaction([&] {
            while (true) {
                try {
                    // Only read errors are caught here, so the rows copied so far are committed.
                    // An error from the write leaves the lambda, rolls back all the rows and ends
                    // in the outer catch.
                    if (!read.step())
                        break;
                } catch (const SqlError &) {
                    appLogger(lcDatabase())
                            .warning(QStringLiteral("A damaged page ends what is kept of %1").arg(name),
                                     errorText(std::current_exception()));
                    break;
                }
                // A statement that has run must be reset before it takes new bindings. bind()
                // copies, which is needed because read.value() gives a temporary.
                write.reset();
                for (int i = 0; i < count; ++i)
                    write.bind(i + 1, read.value(i));
                write.run();
                ++copied;
            }
        });
    } catch (const SqlError &) {
        appLogger(lcDatabase())
                .warning(QStringLiteral("Nothing of %1 could be kept").arg(name), errorText(std::current_exception()));
        return std::nullopt;
    }
    return copied;
}

} // namespace zorvan::db
