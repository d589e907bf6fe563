#pragma once

#include "app/connection/identity_row_write.h"
#include "app/connection/profile_connection.h"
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

// The only reader and writer of the profile_connections table: the links
// between profiles (local or Plex Home) and connections, each with the token
// the profile uses there, kept protected by the vault. Keeps the default rule:
// a profile has at most one default link, its first link becomes the default
// by itself, and a removal gives a profile left without a default the link
// with the smallest connection id. The links of a whole read are kept until
// the table changes, so the readers of one start share one decoding; a read
// answered from them still answers in a later turn. Created once with the
// context; UI thread only.
class ProfileConnectionRegistry
{
public:
    using LinksListener = std::function<void(const std::vector<ProfileConnection> &)>;
    // The links of one whole read, shared by every reader of that version.
    using LinksSnapshot = std::shared_ptr<const std::vector<ProfileConnection>>;

    ProfileConnectionRegistry(AppDatabaseAccess database, TokenVault &vault);
    ProfileConnectionRegistry(const ProfileConnectionRegistry &) = delete;
    ProfileConnectionRegistry &operator=(const ProfileConnectionRegistry &) = delete;

    QCoro::Task<std::optional<ProfileConnection>> get(QString profileId, QString connectionId);
    // The profile's links, default first, then by connection id.
    QCoro::Task<std::vector<ProfileConnection>> listForProfile(QString profileId);
    QCoro::Task<std::vector<ProfileConnection>> listForConnection(QString connectionId);
    // Every link, in the table's order.
    QCoro::Task<std::vector<ProfileConnection>> listAll();
    // The same links without a copy, for a reader that only looks at them.
    QCoro::Task<LinksSnapshot> listAllShared();
    // Queues the query of the whole table now, for the next `listAll()`: it
    // decodes those rows when no change committed in between, so a caller
    // with other work first has the query run meanwhile.
    void prefetch();

    // Inserts or updates one link. With `isDefault` the profile's other links
    // lose the flag in the same transaction; without it an existing link
    // keeps its flag and a profile's first link becomes its default.
    QCoro::Task<void> upsert(ProfileConnection link);
    // Stores a new token (and now as its acquisition time) for an existing link.
    QCoro::Task<void> recordToken(QString profileId, QString connectionId, QString token);
    // Sets an existing link's last use to now.
    QCoro::Task<void> markUsed(QString profileId, QString connectionId);
    // Makes that link the profile's only default, in one transaction.
    QCoro::Task<void> setDefault(QString profileId, QString connectionId);
    // Deletes one link, then gives the profile a default when it has none.
    QCoro::Task<void> remove(QString profileId, QString connectionId);
    // Deletes every link of the connection, promotes missing defaults and
    // returns the number of links deleted.
    QCoro::Task<int> removeAllForConnection(QString connectionId);
    // Gives every profile with links but no default the link with the
    // smallest connection id.
    QCoro::Task<void> promoteMissingDefaults();
    // Deletes every link.
    QCoro::Task<void> clear();

    // The writes of `upsert` and `remove` (default rule included), for a
    // caller that runs them in its own transaction inside one identity
    // mutation (nothing is logged).
    QCoro::Task<IdentityRowWrite> prepareUpsert(ProfileConnection link);
    static IdentityRowWrite removeWrite(QString profileId, QString connectionId);

    // `listener` gets `listForProfile(profileId)` now and again after every
    // committed change of the table, until the subscription ends.
    [[nodiscard]] NotifierSubscription watchForProfile(QString profileId, LinksListener listener);
    // The same for `listAll()`.
    [[nodiscard]] NotifierSubscription watchAll(LinksListener listener);

private:
    db::TableVersion tableVersion();
    QCoro::Task<ProfileConnection> decodeRow(db::ProfileConnectionRow row);
    QCoro::Task<std::vector<ProfileConnection>> decodeRows(std::vector<db::ProfileConnectionRow> rows);
    QCoro::Task<void> clearToken(QString profileId, QString connectionId);
    QCoro::Task<std::vector<db::ProfileConnectionRow>> selectAll();

    AppDatabaseAccess m_database;
    TokenVault &m_vault;
    RegistryLifetime m_lifetime;
    // The last whole read in which every token was stored protected and
    // could be revealed.
    db::TableSnapshot<LinksSnapshot> m_kept;
    db::EarlyRead<std::vector<db::ProfileConnectionRow>> m_early;
};

} // namespace zorvan
