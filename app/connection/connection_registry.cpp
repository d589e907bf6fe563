/*
 * Reads and writes connection rows, with the vault turning stored tokens into plain ones and back.
 * A whole read is answered from the snapshot kept for the current table version, else from a query
 * queued earlier, else from a new one, and its rows are then decoded. Single writes go through an
 * identity mutation, and the table version decides whether kept rows still count. Coroutines that
 * use members after a wait take a lifetime token first and check it on resuming.
 */
#include "app/connection/connection_registry.h"

#include "app/connection/connection_log.h"
#include "app/connection/identity_times.h"
#include "app/database/table_watch.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>

namespace zorvan {

namespace {
constexpr std::string_view kOldestFirst = "created_at ASC";
const QString kRegistryName = QStringLiteral("The connection registry");
} // namespace

// The vault is held by reference and must outlive the registry.
ConnectionRegistry::ConnectionRegistry(AppDatabaseAccess database, TokenVault &vault)
    : m_database(std::move(database)), m_vault(vault)
{}

db::TableVersion ConnectionRegistry::tableVersion()
{
    AppDatabase &database = m_database();
    return database.tableVersion(database.connections());
}

// The row is taken by value so that it lives in the coroutine frame across the waits. A failure in
// the decoding ends in the handler below and gives nullopt, so one bad row does not fail a whole
// listing.
QCoro::Task<std::optional<Connection>> ConnectionRegistry::decodeRow(db::ConnectionRow row)
{
    const RegistryLifetime::Token alive = m_lifetime.token();
    try {
        Json config = parseJson(row.configJson);
        // Valid JSON can also be an array or a number; such a row is refused before the vault sees
        // it.
        if (!config.is_object())
            throw TypeError(QStringLiteral("Connection config is not an object"));
        const MediaBackend backend = mediaBackendFromId(row.kind);
        RevealedConnectionConfig revealed = co_await m_vault.revealConnectionConfig(row.kind, std::move(config));
        RegistryLifetime::ensureAlive(alive, kRegistryName);
        const QDateTime createdAt = identityTimeFromMs(row.createdAt);
        const std::optional<QDateTime> lastAuthenticatedAt = identityTimeFromMs(row.lastAuthenticatedAt);
        // A backend with a dialect is read as a Jellyfin or Emby record; one without is read as a
        // Plex account.
        const std::optional<MediaBrowserDialect> dialect = dialectOf(backend);
        Connection connection = dialect
                ? Connection(JellyfinConnection::fromConfigJson(row.id, createdAt, lastAuthenticatedAt, revealed.config,
                                                                *dialect))
                : Connection(
                        PlexAccountConnection::fromConfigJson(row.id, createdAt, lastAuthenticatedAt, revealed.config));
        // A token stored plain by an older version: store the record again,
        // which protects it.
        if (revealed.migrated)
            co_await upsert(connection);
        co_return connection;
    } catch (...) {
        // Only the frame's own row is used here, no member of the registry.
        appLogger(lcIdentity())
                .error(QStringLiteral("ConnectionRegistry: failed to decode connection ") + row.id,
                       errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<Connection>> ConnectionRegistry::decodeRows(std::vector<db::ConnectionRow> rows)
{
    // Every row decodes at once; the vault's work of each overlaps the others.
    std::vector<QCoro::Task<std::optional<Connection>>> decodes;
    decodes.reserve(rows.size());
    for (db::ConnectionRow &row : rows)
        decodes.push_back(decodeRow(std::move(row)));
    std::vector<Connection> connections;
    connections.reserve(decodes.size());
    // Awaited in row order, so the result keeps the query's order whichever decode ends first. Of
    // rows A, B and C with B undecodable, A and C are returned.
    for (auto &decode : decodes)
        if (std::optional<Connection> connection = co_await std::move(decode))
            connections.push_back(std::move(*connection));
    co_return connections;
}

QCoro::Task<std::vector<Connection>> ConnectionRegistry::list()
{
    // The caller gets its own copy and can change it without touching the shared snapshot.
    const ConnectionsSnapshot connections = co_await listShared();
    co_return std::vector<Connection>(*connections);
}

QCoro::Task<ConnectionRegistry::ConnectionsSnapshot> ConnectionRegistry::listShared()
{
    const RegistryLifetime::Token alive = m_lifetime.token();
    // Taken before the query, so that rows read while a write commits are filed under the older
    // version and not passed off as the new one.
    const db::TableVersion version = tableVersion();
    if (const ConnectionsSnapshot *kept = m_kept.at(version)) {
        // The shared pointer is copied before the wait: m_kept may be replaced meanwhile, and kept
        // points into it.
        ConnectionsSnapshot connections = *kept;
        co_await NextTurn{};
        RegistryLifetime::ensureAlive(alive, kRegistryName);
        co_return connections;
    }
    auto select = [this] { return selectAll(); };
    std::vector<db::ConnectionRow> rows = co_await m_early.takeOr(version, select);
    RegistryLifetime::ensureAlive(alive, kRegistryName);
    // Counted before the rows are moved away. With 3 stored and 2 decoded, the snapshot goes to
    // this caller but is not kept.
    const size_t stored = rows.size();
    std::vector<Connection> decoded = co_await decodeRows(std::move(rows));
    RegistryLifetime::ensureAlive(alive, kRegistryName);
    ConnectionsSnapshot connections = std::make_shared<const std::vector<Connection>>(std::move(decoded));
    // A row left out is read (and logged) again by the next read.
    if (connections->size() == stored)
        m_kept.keep(version, connections);
    co_return connections;
}

QCoro::Task<std::vector<db::ConnectionRow>> ConnectionRegistry::selectAll()
{
    auto select = [](db::Connection &c) { return db::selectRows<db::ConnectionRow>(c, {.orderBy = kOldestFirst}); };
    return m_database().run(select);
}

void ConnectionRegistry::prefetch()
{
    // With a snapshot of this version at hand a query would be wasted, since the next read is
    // answered without one.
    const db::TableVersion version = tableVersion();
    if (!m_kept.at(version))
        m_early.queue(version, selectAll());
}

QCoro::Task<std::vector<PlexAccountConnection>> ConnectionRegistry::listPlexAccounts()
{
    std::vector<PlexAccountConnection> accounts;
    // The local pointer keeps the records alive while the loop looks at them.
    const ConnectionsSnapshot connections = co_await listShared();
    for (const Connection &connection : *connections)
        if (const PlexAccountConnection *account = connection.plexAccount())
            accounts.push_back(*account);
    co_return accounts;
}

QCoro::Task<std::optional<Connection>> ConnectionRegistry::get(QString id)
{
    const RegistryLifetime::Token alive = m_lifetime.token();
    // Only complete reads are kept, so an id not found in the snapshot has no row, and no query is
    // needed to make sure.
    if (const ConnectionsSnapshot *kept = m_kept.at(tableVersion())) {
        const std::vector<Connection> &connections = **kept;
        std::optional<Connection> found;
        const auto match = std::find_if(connections.begin(), connections.end(),
                                        [&id](const Connection &c) { return c.id() == id; });
        if (match != connections.end())
            found = *match;
        // The match was copied out above, because the snapshot may be replaced during this wait.
        co_await NextTurn{};
        RegistryLifetime::ensureAlive(alive, kRegistryName);
        co_return found;
    }
    // The id is captured by reference: it lives in this coroutine's frame, which stays in place
    // while the query is awaited.
    auto select = [&id](db::Connection &c) {
        const db::SqlValue key = db::sqlText(id);
        return db::selectOne<db::ConnectionRow>(c, "id = ?", std::span(&key, 1));
    };
    std::optional<db::ConnectionRow> row = co_await m_database().run(select);
    RegistryLifetime::ensureAlive(alive, kRegistryName);
    if (!row)
        co_return std::nullopt;
    co_return co_await decodeRow(std::move(*row));
}

QCoro::Task<std::optional<PlexAccountConnection>> ConnectionRegistry::getPlexAccount(QString id)
{
    const std::optional<Connection> connection = co_await get(std::move(id));
    if (!connection || !connection->plexAccount())
        co_return std::nullopt;
    co_return *connection->plexAccount();
}

QCoro::Task<void> ConnectionRegistry::upsert(Connection connection)
{
    const QString kind = connection.kindId();
    AppDatabase &database = m_database();
    // The captured references point into this frame, which waits for the mutation to end. writeRow
    // takes the connection by value, so the log line below can still read its id.
    auto mutation = [&]() -> QCoro::Task<void> { return writeRow(database, m_vault, connection); };
    co_await database.runIdentityMutation(mutation);
    appLogger(lcIdentity())
            .debug(QStringLiteral("ConnectionRegistry: upserted ") + kind + QLatin1Char('/') + connection.id());
}

QCoro::Task<void> ConnectionRegistry::writeRow(AppDatabase &database, TokenVault &vault, Connection connection)
{
    // The vault finishes before the database is asked to run anything, so the write itself does
    // not wait for token protection.
    const IdentityRowWrite write = co_await rowWrite(vault, std::move(connection));
    co_await database.run(write);
}

QCoro::Task<IdentityRowWrite> ConnectionRegistry::prepareUpsert(Connection connection)
{
    return rowWrite(m_vault, std::move(connection));
}

// Static, and the returned write holds its own copy of the finished row: it can run later, without
// the connection or the vault.
QCoro::Task<IdentityRowWrite> ConnectionRegistry::rowWrite(TokenVault &vault, Connection connection)
{
    // Protection comes before the JSON is turned into text, so the row is built from the protected
    // configuration only.
    const Json config = co_await vault.protectConnectionConfig(connection.kindId(), connection.toConfigJson());
    db::ConnectionsCompanion row;
    row.id = connection.id();
    row.kind = connection.kindId();
    row.displayName = connection.displayName();
    row.configJson = QString::fromStdString(config.dump());
    row.createdAt = connection.createdAt().toMSecsSinceEpoch();
    row.lastAuthenticatedAt = identityTimeToMs(connection.lastAuthenticatedAt());
    // One statement: a stored row keeps its creation time.
    IdentityRowWrite write = [row](db::Connection &c) {
        // The row's id decides between insert and update. If created_at is stored as 1000 and the
        // new record says 5000, it stays 1000 while the other columns take the new values.
        db::insert(
                c, row,
                {.mode = db::InsertMode::onConflictUpdate, .conflictTarget = {"id"}, .keepOnConflict = {"created_at"}});
    };
    co_return write;
}

IdentityRowWrite ConnectionRegistry::removeWrite(QString id)
{
    // The id is captured by value because the write runs after this function has returned. An id
    // without a row deletes nothing.
    return [id](db::Connection &c) {
        const db::SqlValue key = db::sqlText(id);
        db::deleteWhere(c, db::ConnectionRow::table(), "id = ?", std::span(&key, 1));
    };
}

QCoro::Task<void> ConnectionRegistry::remove(QString id)
{
    AppDatabase &database = m_database();
    auto mutation = [&] { return database.run(removeWrite(id)); };
    co_await database.runIdentityMutation(mutation);
    appLogger(lcIdentity()).debug(QStringLiteral("ConnectionRegistry: removed ") + id);
}

QCoro::Task<void> ConnectionRegistry::clear()
{
    AppDatabase &database = m_database();
    auto mutation = [&] {
        // The condition "1" is true for every row.
        return database.run([](db::Connection &c) { db::deleteWhere(c, db::ConnectionRow::table(), "1"); });
    };
    co_await database.runIdentityMutation(mutation);
}

NotifierSubscription ConnectionRegistry::watchConnections(ConnectionsListener listener)
{
    AppDatabase &database = m_database();
    // The load captures this, so the registry must outlive the watch. Going through listShared
    // lets several watchers of one table version share a kept snapshot.
    auto load = [this] { return listShared(); };
    auto deliver = [listener = std::move(listener)](const ConnectionsSnapshot &connections) { listener(*connections); };
    return db::TableWatch<ConnectionsSnapshot>::start(
            database.tableChanges(), {QString::fromStdString(database.connections().name())}, std::move(load),
            std::move(deliver), QStringLiteral("ConnectionRegistry: reading the connections failed"));
}

} // namespace zorvan
