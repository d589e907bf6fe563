/*
 * Turns server and item ids into cache keys, and keys back into their parts, so that cached rows
 * can be matched with stored connections. Each public lookup wraps its queries in one job and
 * awaits that job on the database, so the steps of a lookup share one db::Connection. Item
 * searches let SQL narrow the rows and then parse each key again, because a pattern can match keys
 * that are not exactly the item asked for. A connection without profile bindings serves any user;
 * one with bindings serves only the users they name.
 */
#include "app/services/jellyfin/jellyfin_cache_resolver.h"

#include "app/database/table_queries.h"
#include "app/utils/json.h"
#include "app/utils/json/json_utils.h"

#include <QHash>

#include <algorithm>

namespace zorvan {

namespace {

// parseItemKey cuts keys at these two markers and findItemIn builds a key from them.
// itemKeyPredicate spells the same texts out in its patterns, so a change to the key format has to
// reach all three.
const QString kUsersMarker = QStringLiteral(":/Users/");
const QString kItemsMarker = QStringLiteral("/Items/");

// Whether a LIKE pattern holds a wildcard that is not escaped.
bool hasWildcard(std::string_view likePattern)
{
    // An escape and the character after it are skipped as a pair. In "a\_b%" the "_" is passed
    // over and the "%" answers true; "a\_b" alone answers false.
    for (size_t i = 0; i < likePattern.size(); ++i) {
        if (likePattern[i] == '\\')
            ++i;
        else if (likePattern[i] == '%' || likePattern[i] == '_')
            return true;
    }
    return false;
}

// What a LIKE pattern with "\" escapes stands for when it has no wildcard.
std::string unescapeLike(std::string_view likePattern)
{
    std::string out;
    out.reserve(likePattern.size());
    for (size_t i = 0; i < likePattern.size(); ++i) {
        // Drops the backslash and keeps the character after it, so "a\_b" becomes "a_b". A
        // backslash at the very end has nothing to escape and is kept.
        if (likePattern[i] == '\\' && i + 1 < likePattern.size())
            ++i;
        out += likePattern[i];
    }
    return out;
}

// `column` against LIKE patterns, matched case-sensitively and literally:
// patterns without wildcards become one IN list the primary key serves, any
// other a GLOB whose literal prefix the key's index narrows.
SqlCondition keyMatches(std::string_view column, const std::vector<std::string> &likePatterns)
{
    std::vector<std::string> parts;
    std::vector<db::SqlValue> literals;
    std::vector<db::SqlValue> globs;
    // Sorting the patterns into two groups fixes the order of the placeholders: the IN list comes
    // first in the SQL, then one comparison per glob. The values in params have to follow that
    // same order.
    for (const std::string &pattern : likePatterns) {
        if (hasWildcard(pattern))
            globs.emplace_back(db::likeToGlob(pattern));
        else
            literals.emplace_back(unescapeLike(pattern));
    }
    SqlCondition condition;
    if (!literals.empty()) {
        std::string marks;
        for (size_t i = 0; i < literals.size(); ++i)
            marks += i ? ", ?" : "?";
        parts.push_back(std::string(column) + " IN (" + marks + ")");
        condition.params = std::move(literals);
    }
    for (db::SqlValue &glob : globs) {
        parts.push_back(db::matchesLike(column));
        condition.params.push_back(std::move(glob));
    }
    // The parentheses hold the OR group together, so a caller can put another condition and AND in
    // front of it, as forEachFoundItem does. Two literal keys give "(cache_key IN (?, ?))".
    for (const std::string &part : parts)
        condition.sql += (condition.sql.empty() ? "(" : " OR ") + part;
    condition.sql += ")";
    return condition;
}

// Makes "%" and "_" inside an id literal before the id goes into a pattern. Without it an id
// holding "_" would count as a wildcard pattern and could reach the rows of other ids.
std::string escaped(const QString &text)
{
    return db::escapeLike(text.toStdString());
}

constexpr std::string_view kMediaBrowserKind = "kind IN ('jellyfin', 'emby')";

// The span points into the initializer list's own array, which lives until the caller's full
// expression ends and so outlasts the query.
std::optional<db::ConnectionRow> connectionWhere(db::Connection &c, std::string_view where,
                                                 std::initializer_list<db::SqlValue> params)
{
    return db::selectOne<db::ConnectionRow>(c, where, std::span<const db::SqlValue>(params.begin(), params.size()));
}

// Whether the connection may serve this user. With no bindings at all the answer is true; as soon
// as one exists, some binding has to name exactly this user.
bool matchesProfileBinding(db::Connection &c, const QString &connectionId, const QString &userId)
{
    const db::SqlValue id = db::sqlText(connectionId);
    const auto bindings = db::selectRows<db::ProfileConnectionRow>(
            c, {.where = "connection_id = ?", .params = std::span<const db::SqlValue>(&id, 1)});
    if (bindings.empty())
        return true;
    return std::any_of(bindings.begin(), bindings.end(),
                       [&](const db::ProfileConnectionRow &b) { return b.userIdentifier == userId; });
}

// The parsed configuration of a stored connection; none when it is not JSON.
// Errors other than a malformed text reach the caller.
std::optional<Json> configOf(const db::ConnectionRow &connection)
{
    try {
        return parseJson(connection.configJson);
    } catch (const FormatException &) {
        return std::nullopt;
    }
}

// Walks the Plex connections and looks in each configuration's "servers" array for an entry whose
// "clientIdentifier" equals the machine id. Configurations or entries of another shape are passed
// over, so one malformed row does not stop the search.
std::optional<db::ConnectionRow> plexConnectionForServer(db::Connection &c, const QString &machineId)
{
    const auto plex = db::selectRows<db::ConnectionRow>(c, {.where = "kind = 'plex'"});
    for (const db::ConnectionRow &connection : plex) {
        const std::optional<Json> config = configOf(connection);
        if (!config || !config->is_object())
            continue;
        const auto servers = config->find("servers");
        if (servers == config->end() || !servers->is_array())
            continue;
        for (const Json &server : *servers) {
            if (!server.is_object())
                continue;
            const auto identifier = server.find("clientIdentifier");
            if (identifier != server.end() && identifier->is_string()
                && fromStd(identifier->get_ref<const std::string &>()) == machineId)
                return connection;
        }
    }
    return std::nullopt;
}

// Picks a connection in one of two ways. Without a user, the order is the exact id, a Plex account
// listing the machine, then a user-scoped Jellyfin or Emby connection. With a user, from either
// argument, only Jellyfin and Emby connections count and the profile bindings are checked.
std::optional<db::ConnectionRow> findConnectionIn(db::Connection &c, const QString &serverId,
                                                  const std::optional<QString> &userId)
{
    const JellyfinScope scope = JellyfinCacheResolver::splitScope(serverId);
    // Two different users can't both be served, so "m1/u1" asked for with user "u2" finds nothing
    // instead of letting one of them win.
    if (scope.user && userId && *scope.user != *userId)
        return std::nullopt;
    const std::optional<QString> user = userId ? userId : scope.user;
    if (!user) {
        // This lookup has no kind condition, so a connection of any kind stored under exactly this
        // id is taken.
        if (auto own = connectionWhere(c, "id = ?", {db::sqlText(scope.machine)}))
            return own;
        if (auto plex = plexConnectionForServer(c, scope.machine))
            return plex;
        // The trailing "/" keeps machine "m1" from matching a connection "m10/u1". Comparing with
        // substr instead of a pattern leaves "%" and "_" in the id without special meaning; the
        // prefix is bound twice, once for its length and once for the comparison. Of "m1/u1" and
        // "m1/u2", the ascending order picks "m1/u1".
        const QString prefix = scope.machine + QLatin1Char('/');
        const db::SqlValue prefixValue = db::sqlText(prefix);
        const std::array<db::SqlValue, 2> params = {prefixValue, prefixValue};
        auto rows = db::selectRows<db::ConnectionRow>(
                c,
                {.where = "kind IN ('jellyfin', 'emby') AND substr(id, 1, length(?)) = ?",
                 .params = params,
                 .orderBy = "id ASC",
                 .limit = 1});
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    }
    const std::string where = "id = ? AND " + std::string(kMediaBrowserKind);
    // The user's own connection is tried before the one stored under the bare machine id: for "m1"
    // and "u1" that is "m1/u1", then "m1". A candidate whose bindings name other users does not
    // end the search, so the second id still gets its turn.
    for (const QString &id : {scope.machine + QLatin1Char('/') + *user, scope.machine}) {
        auto connection = connectionWhere(c, where, {db::sqlText(id)});
        if (connection && matchesProfileBinding(c, connection->id, *user))
            return connection;
    }
    return std::nullopt;
}

// The item's matching rows in cache_key order, each handed to `take` until it
// answers false: the rows whose keys parse to exactly this item, machine and
// user (when serverId names one).
template <typename Take>
void forEachFoundItem(db::Connection &c, const QString &serverId, const QString &itemId, Take take)
{
    // The item's rows of every scope through the item id's index (a bare
    // machine id would otherwise walk all of its users' rows), then narrowed
    // by the key patterns.
    SqlCondition condition = JellyfinCacheResolver::itemKeyPredicate("cache_key", serverId, itemId);
    condition.sql = "item_id = ? AND " + condition.sql;
    // "item_id = ?" now stands first in the SQL, so its value has to go in front of the key
    // values.
    condition.params.insert(condition.params.begin(), db::sqlText(itemId));
    db::Statement stmt =
            c.prepare(db::selectSql(db::ApiCacheData::table(), {.where = condition.sql, .orderBy = "cache_key ASC"}));
    stmt.bindAllRef(condition.params);
    if (!stmt.step())
        return;
    const JellyfinScope scope = JellyfinCacheResolver::splitScope(serverId);
    const db::RowReader reader(stmt, db::ApiCacheData::table());
    // The first row was already stepped to above, so the loop reads before it steps again; a plain
    // while loop would lose that row.
    do {
        db::ApiCacheData row = db::ApiCacheData::read(reader);
        std::optional<JellyfinItemKey> key = JellyfinCacheResolver::parseItemKey(row.cacheKey);
        // "%" in a pattern also spans "/", so a key such as "m1:/Users/u1/Items/x/Items/42" fits
        // the pattern for item "42" on "m1". Parsing rejects it, because everything after the
        // first "/Items/" is "x/Items/42", which is not a plain item id.
        if (!key || key->itemId != itemId || key->machineId != scope.machine
            || (scope.user && key->userId != *scope.user))
            continue;
        if (!take(JellyfinFoundItem{std::move(row), std::move(*key)}))
            return;
    } while (stmt.step());
}

std::vector<JellyfinFoundItem> findItemsIn(db::Connection &c, const QString &serverId, const QString &itemId)
{
    std::vector<JellyfinFoundItem> found;
    forEachFoundItem(c, serverId, itemId, [&](JellyfinFoundItem item) {
        found.push_back(std::move(item));
        return true;
    });
    // The partition is stable, so the cache_key order holds within each of the two groups.
    // findItemIn and findResolvedItem rely on this order, since both favour the front of the list.
    if (JellyfinCacheResolver::splitScope(serverId).user) {
        // The user-scoped row before the bare one.
        std::stable_partition(found.begin(), found.end(),
                              [&](const JellyfinFoundItem &f) { return f.key.scopeId == serverId; });
    }
    return found;
}

// The first of findItemsIn. For a user scope that is the user's own row when
// it is there, so that row is asked for alone by its key first; only without
// it are the other candidates read. Without a user it is the first matching
// row in key order, and the walk stops there.
std::optional<JellyfinFoundItem> findItemIn(db::Connection &c, const QString &serverId, const QString &itemId)
{
    const JellyfinScope scope = JellyfinCacheResolver::splitScope(serverId);
    if (scope.user) {
        // For "m1/u1" and item "42" this gives "m1/u1:/Users/u1/Items/42", the form that
        // itemKeyPredicate uses as its first pattern for a user scope.
        const QString ownKey = serverId + kUsersMarker + *scope.user + kItemsMarker + itemId;
        // The statement's text is made once: this lookup runs for every cached read.
        static const std::string byKey =
                db::selectSql(db::ApiCacheData::table(), {.where = "cache_key = ?", .limit = 1});
        db::Statement stmt = c.prepare(byKey);
        stmt.bind(1, db::sqlText(ownKey));
        if (stmt.step()) {
            db::ApiCacheData row = db::ApiCacheData::read(db::RowReader(stmt, db::ApiCacheData::table()));
            std::optional<JellyfinItemKey> parsed = JellyfinCacheResolver::parseItemKey(row.cacheKey);
            // The row was found by its whole key, but its parts still have to agree with the
            // request. An item id with "/" or "?" in it, for one, does not parse and falls through
            // to the wider search.
            if (parsed && parsed->itemId == itemId && parsed->machineId == scope.machine
                && parsed->userId == *scope.user && parsed->scopeId == serverId)
                return JellyfinFoundItem{std::move(row), std::move(*parsed)};
        }
        std::vector<JellyfinFoundItem> found = findItemsIn(c, serverId, itemId);
        if (found.empty())
            return std::nullopt;
        return std::move(found.front());
    }
    // Without a user the cache_key order stands: the first matching row is
    // the answer, and the rows after it are never read.
    std::optional<JellyfinFoundItem> first;
    forEachFoundItem(c, serverId, itemId, [&](JellyfinFoundItem item) {
        first = std::move(item);
        return false;
    });
    return first;
}

} // namespace

// Finds the two markers and takes what lies between them. In "m1/u1:/Users/u1/Items/42" the first
// marker is at 5, so the user starts at 13; the second is at 15, so the item starts at 22.
std::optional<JellyfinItemKey> JellyfinCacheResolver::parseItemKey(const QString &cacheKey)
{
    const qsizetype users = cacheKey.indexOf(kUsersMarker);
    // Covers both a missing marker (-1) and an empty scope (0). The test on `items` below does the
    // same for a missing second marker and an empty user.
    if (users <= 0)
        return std::nullopt;
    const qsizetype userStart = users + kUsersMarker.size();
    const qsizetype items = cacheKey.indexOf(kItemsMarker, userStart);
    if (items <= userStart)
        return std::nullopt;
    JellyfinItemKey key;
    key.scopeId = cacheKey.left(users);
    key.userId = cacheKey.mid(userStart, items - userStart);
    key.itemId = cacheKey.mid(items + kItemsMarker.size());
    // A "/" or "?" after the item id means a path below the item or a query on it, so such a key
    // does not belong to an item row.
    if (key.itemId.isEmpty() || key.itemId.contains(QLatin1Char('/')) || key.itemId.contains(QLatin1Char('?')))
        return std::nullopt;
    JellyfinScope scope = splitScope(key.scopeId);
    if (scope.user && *scope.user != key.userId)
        return std::nullopt;
    key.machineId = std::move(scope.machine);
    return key;
}

JellyfinScope JellyfinCacheResolver::splitScope(const QString &scope)
{
    const qsizetype slash = scope.indexOf(QLatin1Char('/'));
    // Only the first "/" splits: "m1/u1" gives "m1" and "u1", while "m1/u1/x" gives "m1" and
    // "u1/x". In "m1/" the slash is at 2, the last position, so the text stays whole and neither
    // part can come out empty.
    if (slash <= 0 || slash == scope.size() - 1)
        return {scope, std::nullopt};
    return {scope.left(slash), scope.mid(slash + 1)};
}

SqlCondition JellyfinCacheResolver::itemKeyPredicate(std::string_view column, const QString &serverId,
                                                     const QString &itemId)
{
    const JellyfinScope scope = splitScope(serverId);
    const std::string item = escaped(itemId);
    const std::string user = scope.user ? escaped(*scope.user) : std::string("%");
    // For "m1/u1" and "42" the patterns are "m1/u1:/Users/u1/Items/42" and
    // "m1:/Users/u1/Items/42", both without wildcards, so keyMatches makes an IN list. For bare
    // "m1" they are "m1:/Users/%/Items/42" and "m1/%:/Users/%/Items/42", which become two globs.
    std::vector<std::string> patterns = {escaped(serverId) + ":/Users/" + user + "/Items/" + item};
    if (scope.user)
        patterns.push_back(escaped(scope.machine) + ":/Users/" + user + "/Items/" + item);
    else
        patterns.push_back(escaped(scope.machine) + "/%:/Users/%/Items/" + item);
    return keyMatches(column, patterns);
}

QCoro::Task<std::vector<JellyfinFoundItem>> JellyfinCacheResolver::findItems(QString serverId, QString itemId) const
{
    // The job refers to serverId and itemId by reference. They are taken by value, so they live in
    // the coroutine's frame until the awaited run is over; reference parameters would not give
    // that guarantee.
    auto job = [&](db::Connection &c) { return findItemsIn(c, serverId, itemId); };
    co_return co_await m_database->run(job);
}

QCoro::Task<std::optional<JellyfinFoundItem>> JellyfinCacheResolver::findItem(QString serverId, QString itemId) const
{
    auto job = [&](db::Connection &c) { return findItemIn(c, serverId, itemId); };
    co_return co_await m_database->run(job);
}

QCoro::Task<std::optional<JellyfinResolvedItem>> JellyfinCacheResolver::findResolvedItem(QString serverId,
                                                                                         QString itemId) const
{
    auto job = [&](db::Connection &c) -> std::optional<JellyfinResolvedItem> {
        for (JellyfinFoundItem &found : findItemsIn(c, serverId, itemId)) {
            // Asks with the scope and user from the row's own key, not with serverId. A bare
            // machine id therefore still leads to the connection of the user who cached the row,
            // and a row without a connection gives way to the next.
            if (auto connection = findConnectionIn(c, found.key.scopeId, found.key.userId))
                return JellyfinResolvedItem{std::move(found.row), std::move(*connection), std::move(found.key)};
        }
        return std::nullopt;
    };
    co_return co_await m_database->run(job);
}

QCoro::Task<std::vector<JellyfinResolvedItem>> JellyfinCacheResolver::findPinnedItems() const
{
    auto job = [](db::Connection &c) {
        std::vector<JellyfinResolvedItem> resolved;
        // Rows are read first so that nothing else is queried when there are none. After that, all
        // connections and bindings are loaded into hashes, which replaces the per-row queries that
        // findConnectionIn would make.
        auto pinned = db::selectRows<db::ApiCacheData>(c, {.where = "pinned = 1", .orderBy = "cache_key ASC"});
        if (pinned.empty())
            return resolved;
        QHash<QString, db::ConnectionRow> connections;
        for (db::ConnectionRow &row : db::selectRows<db::ConnectionRow>(c, {.where = kMediaBrowserKind}))
            connections.insert(row.id, std::move(row));
        QHash<QString, QList<QString>> bindingUsers;
        for (const db::ProfileConnectionRow &row : db::selectRows<db::ProfileConnectionRow>(c))
            bindingUsers[row.connectionId].append(row.userIdentifier);
        // Taken when the connection exists and none of its bindings is for another user only.
        auto serving = [&](const QString &id, const QString &userId) -> const db::ConnectionRow * {
            // The returned pointer refers into `connections`, which must not change while rows are
            // being matched.
            const auto connection = connections.constFind(id);
            if (connection == connections.cend())
                return nullptr;
            const auto users = bindingUsers.constFind(id);
            if (users != bindingUsers.cend() && !users->contains(userId))
                return nullptr;
            return &*connection;
        };
        for (db::ApiCacheData &row : pinned) {
            std::optional<JellyfinItemKey> key = parseItemKey(row.cacheKey);
            if (!key)
                continue;
            // Same order as findConnectionIn with a user: the id "<machine>/<user>", then the bare
            // machine id. The two have to stay in step, or a pinned item could resolve to another
            // connection than a single lookup gives.
            const db::ConnectionRow *connection = serving(key->machineId + QLatin1Char('/') + key->userId, key->userId);
            if (!connection)
                connection = serving(key->machineId, key->userId);
            // The connection is copied, not moved, because several pinned rows can share it.
            if (connection)
                resolved.push_back({std::move(row), *connection, std::move(*key)});
        }
        return resolved;
    };
    co_return co_await m_database->run(job);
}

QCoro::Task<std::optional<db::ConnectionRow>> JellyfinCacheResolver::findConnection(QString serverId,
                                                                                    std::optional<QString> userId) const
{
    auto job = [&](db::Connection &c) { return findConnectionIn(c, serverId, userId); };
    co_return co_await m_database->run(job);
}

QCoro::Task<std::optional<QString>> JellyfinCacheResolver::findProfileScopeId(QString serverId, QString profileId) const
{
    if (profileId.isEmpty())
        co_return std::nullopt;
    // Only the machine part counts here; a user named in serverId is ignored, since the user comes
    // from the profile's binding.
    const QString machine = splitScope(serverId).machine;
    auto job = [&](db::Connection &c) -> std::optional<QString> {
        const db::SqlValue profile = db::sqlText(profileId);
        const auto bindings = db::selectRows<db::ProfileConnectionRow>(
                c,
                {.where = "profile_id = ?",
                 .params = std::span<const db::SqlValue>(&profile, 1),
                 .orderBy = "is_default DESC, last_used_at DESC, connection_id ASC"});
        const std::string where = "id = ? AND " + std::string(kMediaBrowserKind);
        for (const db::ProfileConnectionRow &binding : bindings) {
            if (binding.userIdentifier.isEmpty())
                continue;
            const auto connection = connectionWhere(c, where, {db::sqlText(binding.connectionId)});
            if (!connection)
                continue;
            // The id gives the first reading of machine and user, and non-empty "serverMachineId"
            // and "userId" texts in the configuration override it. A connection "c7" configured
            // with "m1" and "u1" thus answers for server "m1" when its binding names "u1", with
            // the result "m1/u1".
            JellyfinScope scope = splitScope(connection->id);
            if (const std::optional<Json> config = configOf(*connection); config && config->is_object()) {
                const auto textMember = [&](const char *name) -> std::optional<QString> {
                    const auto it = config->find(name);
                    if (it == config->end() || !it->is_string() || it->get_ref<const std::string &>().empty())
                        return std::nullopt;
                    return fromStd(it->get_ref<const std::string &>());
                };
                if (auto machineId = textMember("serverMachineId"))
                    scope.machine = *machineId;
                if (auto userId = textMember("userId"))
                    scope.user = *userId;
            }
            // When neither the id nor the configuration names a user, the binding alone decides. A
            // named user has to agree with it, or the next binding is tried.
            if (scope.machine != machine || (scope.user && *scope.user != binding.userIdentifier))
                continue;
            return scope.machine + QLatin1Char('/') + binding.userIdentifier;
        }
        return std::nullopt;
    };
    co_return co_await m_database->run(job);
}

} // namespace zorvan
