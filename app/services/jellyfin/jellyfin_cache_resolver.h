#pragma once

#include "app/database/app_database.h"
#include "app/database/sqlite_connection.h"
#include "app/database/tables.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvan {

// The parts of a Jellyfin or Emby item row's cache key
// "<scope>:/Users/<userId>/Items/<itemId>", each exactly as written (ids are
// compared in that form, never URI-decoded).
struct JellyfinItemKey
{
    QString itemId;
    QString machineId; // the scope's machine part
    QString scopeId; // the whole scope: "<machine>/<user>" or the bare machine id
    QString userId;

    friend bool operator==(const JellyfinItemKey &, const JellyfinItemKey &) = default;
};

// A scope split at its first "/": the machine part and the user part, if any.
struct JellyfinScope
{
    QString machine;
    std::optional<QString> user;

    friend bool operator==(const JellyfinScope &, const JellyfinScope &) = default;
};

// A SQL condition on a key column with its bound values.
struct SqlCondition
{
    std::string sql;
    std::vector<db::SqlValue> params;
};

struct JellyfinFoundItem
{
    db::ApiCacheData row;
    JellyfinItemKey key;
};

struct JellyfinResolvedItem
{
    db::ApiCacheData row;
    db::ConnectionRow connection;
    JellyfinItemKey key;
};

// Answers from the application database alone, with no live client: which
// cached item rows belong to a scope and an item, which stored connection
// serves a server id and user, and which cache scope a profile uses for a
// server. Holds nothing but the database: make one wherever it is needed.
//
// Item keys are matched literally and case-sensitively: an item "AbC" never
// reaches the rows of "abc", and "%" or "_" in an id stand for themselves.
class JellyfinCacheResolver
{
public:
    explicit JellyfinCacheResolver(std::shared_ptr<AppDatabase> database) : m_database(std::move(database)) {}

    // The parts of an item row's key, or none for any other key (or one whose
    // scope names another user than its path).
    static std::optional<JellyfinItemKey> parseItemKey(const QString &cacheKey);
    // No "/", or one first or last: the whole text with no user part.
    static JellyfinScope splitScope(const QString &scope);
    // The rows of `itemId` that `serverId` reaches: a bare machine id reaches
    // the item's rows of every user, bare or user-scoped; "<machine>/<user>"
    // its own rows and the bare rows of that user.
    static SqlCondition itemKeyPredicate(std::string_view column, const QString &serverId, const QString &itemId);

    // Matching rows whose keys parse to exactly this item, machine and user
    // (when serverId names one), cache_key order, a user-scoped row first.
    QCoro::Task<std::vector<JellyfinFoundItem>> findItems(QString serverId, QString itemId) const;
    QCoro::Task<std::optional<JellyfinFoundItem>> findItem(QString serverId, QString itemId) const;
    // The first found row that a connection serves, with that connection.
    QCoro::Task<std::optional<JellyfinResolvedItem>> findResolvedItem(QString serverId, QString itemId) const;
    // Every pinned item row with the connection that serves it, cache_key
    // order, in three queries whatever the number of rows.
    QCoro::Task<std::vector<JellyfinResolvedItem>> findPinnedItems() const;
    // The connection serving serverId (and userId, which must agree with the
    // user part of serverId when both are given); a Plex account serving the
    // machine counts for a lookup without a user.
    QCoro::Task<std::optional<db::ConnectionRow>> findConnection(QString serverId,
                                                                 std::optional<QString> userId = std::nullopt) const;
    // "<machine>/<user>" under which the profile's connection to that server
    // caches, preferring its default binding, then the most recently used.
    QCoro::Task<std::optional<QString>> findProfileScopeId(QString serverId, QString profileId) const;

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace zorvan
