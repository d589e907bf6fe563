#pragma once

#include "app/database/tables.h"

#include <string>
#include <variant>
#include <vector>

namespace zorvan::db {

inline constexpr int kSchemaVersion = 22;

// An index of the schema, held as nothing but its CREATE INDEX statement.
struct SchemaIndex
{
    std::string name;
    std::string table;
    std::string createSql;
};

// A table or an index, in the order a new database file creates them.
using SchemaEntity = std::variant<const TableInfo *, const SchemaIndex *>;

namespace schema {
const SchemaIndex &idxDownloadedMediaStatus();
const SchemaIndex &idxDownloadedMediaServer();
const SchemaIndex &idxDownloadedMediaParent();
const SchemaIndex &idxDownloadedMediaGrandparent();
const SchemaIndex &idxDownloadOwnersProfile();
const SchemaIndex &idxDownloadOwnersGlobalKey();
const SchemaIndex &idxOfflineWatchProgressServer();
const SchemaIndex &idxOfflineWatchProgressProfile();
const SchemaIndex &idxSyncRulesProfile();
const SchemaIndex &idxSyncRuleDownloadsProfileKey();
const SchemaIndex &idxConnectionsKind();
const SchemaIndex &idxProfilesKind();
const SchemaIndex &idxProfileConnectionsConnectionId();
const SchemaIndex &idxProfileConnectionsProfileId();
const SchemaIndex &idxApiCacheItemId();

// The ten tables, then the fifteen indexes; a fresh list on each call.
std::vector<SchemaEntity> allSchemaEntities();
std::string entityName(const SchemaEntity &entity);
// The statement that creates one entity: CREATE TABLE IF NOT EXISTS, or the
// index statement as it stands.
std::string createSql(const SchemaEntity &entity);
// Runs createSql(entity).
void create(Connection &c, const SchemaEntity &entity);
} // namespace schema

} // namespace zorvan::db
