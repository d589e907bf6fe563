#pragma once

#include "app/database/schema.h"
#include "app/utils/errors.h"

#include <QString>

#include <functional>

namespace zorvan::db {

// What happens when the worker opens the file, after the connection settings.
struct MigrationStrategy
{
    std::function<void(Connection &)> onCreate;
    std::function<void(Connection &, int from, int to)> onUpgrade;
    std::function<void(Connection &)> beforeOpen;
};

// The application database's strategy: create all entities on a new file,
// run the upgrade steps 7 to 21 above the stored version, enforce foreign keys.
const MigrationStrategy &appMigrationStrategy();

// "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys = ON".
void applyConnectionSettings(Connection &c);

// A file of a newer schema version whose tables this build cannot read.
class NewerSchemaError : public Error
{
public:
    NewerSchemaError(int storedVersion, int supportedVersion, const QString &detail);
    ZORVAN_ERROR_KIND(NewerSchemaError)
    int storedVersion() const { return m_storedVersion; }

private:
    int m_storedVersion;
};

// Reads the stored user version and creates, upgrades or leaves the schema,
// then stores `targetVersion`. Each statement commits on its own. A file of a
// newer version keeps its version and runs no step: it is opened when every
// table and column of this build's schema can be read in it, and refused with
// NewerSchemaError otherwise.
void runOpeningDecision(Connection &c, const MigrationStrategy &strategy, int targetVersion = kSchemaVersion);

// Runs one schema step; a step that was already applied ("already exists",
// "duplicate column name") is logged as a warning and counts as done.
void ignoreAlreadyExists(const QString &label, const std::function<void()> &step);

// Rebuilds `table` into its current shape (the descriptor's columns), keeping
// every row, index, trigger and view of it, without cascading into tables that
// reference it.
void rebuildTable(Connection &c, const TableInfo &table);

} // namespace zorvan::db
