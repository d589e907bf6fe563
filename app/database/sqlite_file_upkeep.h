#pragma once

#include "app/database/sqlite_connection.h"

#include <QString>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorvan::db {

// The upkeep every SQLite file of the program shares (the IPTV engine's, the
// transfers', the app database's): numbered schema steps that look at what a
// file already has, the integrity check at open, and a damaged file set aside
// with what still reads of it carried into the new one.

// A column a schema step adds. A file that already has it (written by a build
// that added the column without raising the version) keeps it as it is.
struct AddedColumn
{
    const char *table;
    const char *name;
    const char *definition; // what follows the name in ADD COLUMN
};

// One numbered step of a file's schema: the columns it adds, then its
// statements (none when null).
struct SchemaStep
{
    int version;
    const char *sql = nullptr;
    std::vector<AddedColumn> columns = {};
};

// Whether the table (of the schema `database`, "main" by default) has the column.
bool hasColumn(Connection &connection, std::string_view table, std::string_view column,
               std::string_view database = "main");

// Brings a file of schema version `stored` up to the last step's version, one
// step at a time, each in a transaction of its own that also stores the
// step's version in `PRAGMA user_version`; a step that fails leaves the file
// at the version before it and raises its error (StateError for a version no
// step leads from). `label` names the file in the log.
void upgradeSchema(Connection &connection, int stored, std::span<const SchemaStep> steps, const QString &label);

// Reads every page once (`PRAGMA quick_check(1)`): damage inside a page reads
// fine until a query reaches it. Throws SqlError (SQLITE_CORRUPT) naming what
// the check found.
void checkIntegrity(Connection &connection);

// Whether the file at `path` is an empty leftover, not a database: zero bytes
// with no write-ahead log to replay. SQLite would take it as a new database,
// and whatever the file held would be gone without a word.
bool isEmptyLeftover(const QString &path);

// Moves the file and its "-wal", "-shm" and "-journal" companions to `aside`
// (each companion beside it with its suffix). A companion that cannot move is
// removed, since SQLite would read it into a new file at `path`. False when
// the file itself or a companion could be neither moved nor removed.
bool moveDatabaseAside(const QString &path, const QString &aside);

// Copies the rows of `table` that still read in the database file `from` into
// the same table of `into`, the columns both have, row by row (a row whose key
// is already there is left out); a damaged page ends the copy with the rows
// read before it. Answers the rows copied; none when `from` or its table does
// not read at all.
std::optional<int> salvageRows(Connection &into, const QString &from, std::string_view table);

} // namespace zorvan::db
