#pragma once

#include "app/connection/connection.h"
#include "app/connection/identity_row_write.h"
#include "app/connection/registry_lifetime.h"
#include "app/connection/token_vault.h"
#include "app/database/app_database.h"
#include "app/database/early_read.h"
#include "app/utils/base_notifier.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

// The only reader and writer of the connections table. Rows become
// `Connection` records with plain tokens; written configurations hold every
// token protected by the vault, and a token an older version stored plain is
// rewritten protected the first time its row is read. A row that cannot be
// decoded is logged and left out, never repaired or deleted. The rows of a
// whole read are kept until the table changes, so the readers of one start
// share one decoding; a read answered from them still answers in a later turn.
// Created once with the context; UI thread only.
class ConnectionRegistry
{
public:
    using ConnectionsListener = std::function<void(const std::vector<Connection> &)>;
    // The rows of one whole read, shared by every reader of that version.
    using ConnectionsSnapshot = std::shared_ptr<const std::vector<Connection>>;

    ConnectionRegistry(AppDatabaseAccess database, TokenVault &vault);
    ConnectionRegistry(const ConnectionRegistry &) = delete;
    ConnectionRegistry &operator=(const ConnectionRegistry &) = delete;

    // Every decodable row, oldest `created_at` first.
    QCoro::Task<std::vector<Connection>> list();
    // The same rows without a copy, for a reader that only looks at them.
    QCoro::Task<ConnectionsSnapshot> listShared();
    QCoro::Task<std::vector<PlexAccountConnection>> listPlexAccounts();
    // None when there is no such row or it cannot be decoded.
    QCoro::Task<std::optional<Connection>> get(QString id);
    // None as well when the row is not a Plex account.
    QCoro::Task<std::optional<PlexAccountConnection>> getPlexAccount(QString id);
    // Inserts the row or updates it; a stored `created_at` is kept.
    QCoro::Task<void> upsert(Connection connection);
    // Deletes one row (its links go with it).
    QCoro::Task<void> remove(QString id);
    // Deletes every row.
    QCoro::Task<void> clear();
    // Queues the query of the whole table now, for the next `list()`: it
    // decodes those rows when no change committed in between, so a caller
    // with other work first has the query run meanwhile.
    void prefetch();

    // The writes of `upsert` and `remove`, for a caller that runs them in its
    // own transaction inside one identity mutation (nothing is logged).
    QCoro::Task<IdentityRowWrite> prepareUpsert(Connection connection);
    static IdentityRowWrite removeWrite(QString id);

    // `listener` gets `list()` now and again after every committed change of
    // the table, until the subscription ends.
    [[nodiscard]] NotifierSubscription watchConnections(ConnectionsListener listener);

private:
    db::TableVersion tableVersion();
    QCoro::Task<std::optional<Connection>> decodeRow(db::ConnectionRow row);
    QCoro::Task<std::vector<Connection>> decodeRows(std::vector<db::ConnectionRow> rows);
    QCoro::Task<std::vector<db::ConnectionRow>> selectAll();
    static QCoro::Task<void> writeRow(AppDatabase &database, TokenVault &vault, Connection connection);
    static QCoro::Task<IdentityRowWrite> rowWrite(TokenVault &vault, Connection connection);

    AppDatabaseAccess m_database;
    TokenVault &m_vault;
    RegistryLifetime m_lifetime;
    // The last whole read in which every row decoded.
    db::TableSnapshot<ConnectionsSnapshot> m_kept;
    db::EarlyRead<std::vector<db::ConnectionRow>> m_early;
};

} // namespace zorvan
