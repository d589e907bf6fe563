/*
 * Stores which profile uses which connection, and with which token, in the `profile_connections`
 * table. A read selects rows, then `decodeRow` reveals each stored token through the vault and
 * writes back one found plain or lost. The full list is kept as a shared snapshot tied to the
 * table's version, and `get` looks there first. Writes go through `runIdentityMutation`; those
 * that move the default flag run in a transaction, so a profile with links does not lose its
 * default halfway. Reads take a lifetime token before they wait and check it before using the
 * registry again.
 */
#include "app/connection/profile_connection_registry.h"

#include "app/connection/connection_log.h"
#include "app/connection/identity_times.h"
#include "app/database/table_watch.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>

namespace zorvan {

namespace {

using db::ProfileConnectionRow;
using db::SqlValue;

const QString kProfileRegistryName = QStringLiteral("The profile connection registry");

constexpr std::string_view kPair = "profile_id = ? AND connection_id = ?";
// The flag is 0 or 1, so descending order puts the default link first; the connection id gives the
// others a stable order.
constexpr std::string_view kDefaultFirst = "is_default DESC, connection_id ASC";

std::vector<SqlValue> pairParams(const QString &profileId, const QString &connectionId)
{
    return {db::sqlText(profileId), db::sqlText(connectionId)};
}

std::vector<ProfileConnectionRow> selectWhere(db::Connection &c, std::string_view where, std::vector<SqlValue> params,
                                              std::string_view orderBy = {})
{
    return db::selectRows<ProfileConnectionRow>(c, {.where = where, .params = params, .orderBy = orderBy});
}

// Gives the profile a default link when it has links but none is default:
// the one whose connection id is smallest (compared as text, unit by unit).
void promoteDefaultIfMissing(db::Connection &c, const QString &profileId)
{
    const auto links = selectWhere(c, "profile_id = ?", {db::sqlText(profileId)});
    // Leaving early on an empty list also protects the step below, where the smallest element of
    // no links could not be dereferenced.
    if (links.empty() || std::any_of(links.begin(), links.end(), [](const auto &l) { return l.isDefault; }))
        return;
    // The select above asks for no order, so the smallest id is searched for here. Ids compare as
    // text, not as numbers: "10" comes before "9".
    const auto smallest = std::min_element(
            links.begin(), links.end(), [](const auto &a, const auto &b) { return a.connectionId < b.connectionId; });
    const auto params = pairParams(profileId, smallest->connectionId);
    c.execute("UPDATE profile_connections SET is_default = 1 WHERE profile_id = ? AND connection_id = ?", params);
}

void promoteAllMissingDefaults(db::Connection &c)
{
    // Each profile is collected once, however many links it has, and is then checked on its own.
    // The callers run this in a transaction, so the links read here and the flags set afterwards
    // belong to one state of the table.
    std::vector<QString> profiles;
    for (const ProfileConnectionRow &link : db::selectRows<ProfileConnectionRow>(c))
        if (std::find(profiles.begin(), profiles.end(), link.profileId) == profiles.end())
            profiles.push_back(link.profileId);
    for (const QString &profileId : profiles)
        promoteDefaultIfMissing(c, profileId);
}

} // namespace

// Keeps the accessor rather than a database: each operation calls `m_database()` when it runs, so
// building the registry touches no database.
ProfileConnectionRegistry::ProfileConnectionRegistry(AppDatabaseAccess database, TokenVault &vault)
    : m_database(std::move(database)), m_vault(vault)
{}

db::TableVersion ProfileConnectionRegistry::tableVersion()
{
    AppDatabase &database = m_database();
    return database.tableVersion(database.profileConnections());
}

QCoro::Task<ProfileConnection> ProfileConnectionRegistry::decodeRow(ProfileConnectionRow row)
{
    // Held in the coroutine's own frame, so it can still be checked after a wait during which the
    // registry itself may have been destroyed. A new `co_await` followed by use of a member needs
    // the same check.
    const RegistryLifetime::Token alive = m_lifetime.token();
    std::optional<QString> token;
    if (!row.userToken.isEmpty()) {
        token = co_await m_vault.reveal(row.userToken);
        RegistryLifetime::ensureAlive(alive, kProfileRegistryName);
        if (!m_vault.holdsProtectedForm(row.userToken)) {
            // Stored plain by an older version: store it protected, unawaited;
            // a failure leaves it plain for the next read to try again.
            runDetached(recordToken(row.profileId, row.connectionId, *token),
                        QStringLiteral("ProfileConnectionRegistry: protecting a stored token failed"));
        } else if (!token) {
            // The link survives without its token. Emptying the stored text means the next read
            // skips the vault for this row instead of failing on it again. This write is awaited,
            // unlike the one above, so its exception reaches the reader.
            appLogger(lcIdentity())
                    .warning(QStringLiteral("ProfileConnectionRegistry: clearing undecryptable token for ")
                             + row.profileId + QLatin1Char('/') + row.connectionId);
            co_await clearToken(row.profileId, row.connectionId);
        }
    }
    co_return ProfileConnection{.profileId = row.profileId,
                                .connectionId = row.connectionId,
                                .userToken = token,
                                .userIdentifier = row.userIdentifier,
                                .isDefault = row.isDefault,
                                .tokenAcquiredAt = identityTimeFromMs(row.tokenAcquiredAt),
                                .lastUsedAt = identityTimeFromMs(row.lastUsedAt)};
}

QCoro::Task<std::vector<ProfileConnection>>
ProfileConnectionRegistry::decodeRows(std::vector<ProfileConnectionRow> rows)
{
    std::vector<QCoro::Task<ProfileConnection>> decodes;
    decodes.reserve(rows.size());
    // QCoro tasks start when they are called, so all decodes are under way before the first is
    // awaited and their waits overlap. Awaiting them in row order keeps result i matched to row i,
    // which `listAllShared` relies on.
    for (ProfileConnectionRow &row : rows)
        decodes.push_back(decodeRow(std::move(row)));
    std::vector<ProfileConnection> links;
    links.reserve(decodes.size());
    for (auto &decode : decodes)
        links.push_back(co_await std::move(decode));
    co_return links;
}

QCoro::Task<std::optional<ProfileConnection>> ProfileConnectionRegistry::get(QString profileId, QString connectionId)
{
    const RegistryLifetime::Token alive = m_lifetime.token();
    if (const LinksSnapshot *kept = m_kept.at(tableVersion())) {
        const std::vector<ProfileConnection> &links = **kept;
        std::optional<ProfileConnection> found;
        const auto match = std::find_if(links.begin(), links.end(), [&](const ProfileConnection &link) {
            return link.profileId == profileId && link.connectionId == connectionId;
        });
        // Copied out before the wait below, because `links` refers into the kept snapshot, which
        // another read may replace meanwhile.
        if (match != links.end())
            found = *match;
        // Without a wait here, a hit would run to its end inside the caller's own call, as QCoro
        // tasks start at once.
        co_await NextTurn{};
        RegistryLifetime::ensureAlive(alive, kProfileRegistryName);
        co_return found;
    }
    // Captures by reference work because the lambda and both ids live in the coroutine's frame
    // until the awaited query has finished.
    auto select = [&](db::Connection &c) {
        const auto params = pairParams(profileId, connectionId);
        return db::selectOne<ProfileConnectionRow>(c, kPair, params);
    };
    std::optional<ProfileConnectionRow> row = co_await m_database().run(select);
    RegistryLifetime::ensureAlive(alive, kProfileRegistryName);
    if (!row)
        co_return std::nullopt;
    co_return co_await decodeRow(std::move(*row));
}

QCoro::Task<std::vector<ProfileConnection>> ProfileConnectionRegistry::listForProfile(QString profileId)
{
    auto select = [&](db::Connection &c) {
        return selectWhere(c, "profile_id = ?", {db::sqlText(profileId)}, kDefaultFirst);
    };
    const RegistryLifetime::Token alive = m_lifetime.token();
    std::vector<ProfileConnectionRow> rows = co_await m_database().run(select);
    RegistryLifetime::ensureAlive(alive, kProfileRegistryName);
    co_return co_await decodeRows(std::move(rows));
}

QCoro::Task<std::vector<ProfileConnection>> ProfileConnectionRegistry::listForConnection(QString connectionId)
{
    auto select = [&](db::Connection &c) {
        return selectWhere(c, "connection_id = ?", {db::sqlText(connectionId)}, "profile_id ASC");
    };
    const RegistryLifetime::Token alive = m_lifetime.token();
    std::vector<ProfileConnectionRow> rows = co_await m_database().run(select);
    RegistryLifetime::ensureAlive(alive, kProfileRegistryName);
    co_return co_await decodeRows(std::move(rows));
}

QCoro::Task<std::vector<ProfileConnection>> ProfileConnectionRegistry::listAll()
{
    const LinksSnapshot links = co_await listAllShared();
    // Copies the list, so the caller may change its own; `listAllShared` avoids that cost for
    // those who only read.
    co_return std::vector<ProfileConnection>(*links);
}

QCoro::Task<ProfileConnectionRegistry::LinksSnapshot> ProfileConnectionRegistry::listAllShared()
{
    const RegistryLifetime::Token alive = m_lifetime.token();
    // Taken before the select, not after it: a write that lands while the rows are being read then
    // leaves this result filed under the older version, and it is not served for the newer one.
    const db::TableVersion version = tableVersion();
    if (const LinksSnapshot *kept = m_kept.at(version)) {
        // Holds its own share of the list across the wait, so the list stays alive even if the
        // kept one is replaced.
        LinksSnapshot links = *kept;
        co_await NextTurn{};
        RegistryLifetime::ensureAlive(alive, kProfileRegistryName);
        co_return links;
    }
    auto select = [this] { return selectAll(); };
    // Uses the select that `prefetch` queued for this version if there is one, else starts a new
    // one.
    std::vector<ProfileConnectionRow> rows = co_await m_early.takeOr(version, select);
    RegistryLifetime::ensureAlive(alive, kProfileRegistryName);
    // A read that met a token stored plain or lost is not kept: the write
    // that deals with it may fail, and the next read tries again.
    bool keep = true;
    // Noted now because the rows are moved away for decoding. A row that had a stored token but
    // decodes to none marks a lost token, so the list is not kept; a row that never had one does
    // not prevent keeping.
    std::vector<bool> hasToken;
    hasToken.reserve(rows.size());
    for (const ProfileConnectionRow &row : rows) {
        hasToken.push_back(!row.userToken.isEmpty());
        keep = keep && (row.userToken.isEmpty() || m_vault.holdsProtectedForm(row.userToken));
    }
    std::vector<ProfileConnection> decoded = co_await decodeRows(std::move(rows));
    RegistryLifetime::ensureAlive(alive, kProfileRegistryName);
    for (size_t i = 0; i < decoded.size(); ++i)
        keep = keep && (!hasToken[i] || decoded[i].userToken);
    // The list is const, so several readers and the kept snapshot can share it without seeing
    // changes by one another.
    LinksSnapshot links = std::make_shared<const std::vector<ProfileConnection>>(std::move(decoded));
    if (keep)
        m_kept.keep(version, links);
    co_return links;
}

QCoro::Task<std::vector<ProfileConnectionRow>> ProfileConnectionRegistry::selectAll()
{
    auto select = [](db::Connection &c) { return db::selectRows<ProfileConnectionRow>(c); };
    return m_database().run(select);
}

void ProfileConnectionRegistry::prefetch()
{
    // Only the raw rows are fetched ahead; revealing the tokens is left to `listAllShared`.
    // Nothing is queued when a snapshot for this version already exists.
    const db::TableVersion version = tableVersion();
    if (!m_kept.at(version))
        m_early.queue(version, selectAll());
}

// Splits the upsert in two: the vault is awaited here, and the returned write is plain synchronous
// work that can run inside a transaction, alone or beside other writes.
QCoro::Task<IdentityRowWrite> ProfileConnectionRegistry::prepareUpsert(ProfileConnection link)
{
    const QString token = co_await m_vault.protect(link.userToken.value_or(QString()));
    db::ProfileConnectionsCompanion row;
    row.profileId = link.profileId;
    row.connectionId = link.connectionId;
    // Set even when the link carries no token, so an upsert replaces the stored one. A caller that
    // wants to keep the token must pass it in.
    row.userToken = token;
    row.userIdentifier = link.userIdentifier;
    row.tokenAcquiredAt = identityTimeToMs(link.tokenAcquiredAt);
    row.lastUsedAt = identityTimeToMs(link.lastUsedAt);
    const bool isDefault = link.isDefault;
    const QString profileId = link.profileId;
    const QString connectionId = link.connectionId;
    // Captures by value, since the write runs after this coroutine and its frame have ended. It
    // has to run in a transaction: between clearing the old default and inserting the row the
    // profile has none.
    IdentityRowWrite write = [row, isDefault, profileId, connectionId](db::Connection &c) mutable {
        const db::InsertOptions upsertAll{.mode = db::InsertMode::onConflictUpdate,
                                          .conflictTarget = {"profile_id", "connection_id"}};
        if (isDefault) {
            c.execute("UPDATE profile_connections SET is_default = 0 WHERE profile_id = ?", {db::sqlText(profileId)});
            row.isDefault = true;
        } else {
            // An existing link keeps its flag; a profile's first link is its default.
            const auto existing = db::selectOne<ProfileConnectionRow>(c, kPair, pairParams(profileId, connectionId));
            // With links A (default) and B, upserting A without the flag leaves it default, and a
            // new C is not default as EXISTS gives 1. For a profile without links EXISTS gives 0,
            // so its first link becomes default. An upsert can thus move the default to its link
            // but not take it away.
            row.isDefault = existing ? existing->isDefault
                                     : c.scalarInt("SELECT EXISTS (SELECT 1 FROM profile_connections "
                                                   "WHERE profile_id = ?)",
                                                   {db::sqlText(profileId)})
                            == 0;
        }
        db::insert(c, row, upsertAll);
    };
    co_return write;
}

QCoro::Task<void> ProfileConnectionRegistry::upsert(ProfileConnection link)
{
    const IdentityRowWrite write = co_await prepareUpsert(link);
    AppDatabase &database = m_database();
    auto mutation = [&] { return database.transaction(write); };
    co_await database.runIdentityMutation(mutation);
    appLogger(lcIdentity())
            .debug(QStringLiteral("ProfileConnectionRegistry: upserted ") + link.profileId + QLatin1Char('/')
                   + link.connectionId + (link.isDefault ? QStringLiteral(" (default)") : QString()));
}

// The parameters are by value because `decodeRow` starts this detached and its own strings may be
// gone before it ends. A link removed in the meantime is not recreated, as an UPDATE without a
// match changes nothing.
QCoro::Task<void> ProfileConnectionRegistry::recordToken(QString profileId, QString connectionId, QString token)
{
    const QString stored = co_await m_vault.protect(token);
    const qint64 now = appClock().nowMs();
    AppDatabase &database = m_database();
    auto mutation = [&] {
        return database.run([&](db::Connection &c) {
            c.execute("UPDATE profile_connections SET user_token = ?, token_acquired_at = ? "
                      "WHERE profile_id = ? AND connection_id = ?",
                      {db::sqlText(stored), now, db::sqlText(profileId), db::sqlText(connectionId)});
        });
    };
    co_await database.runIdentityMutation(mutation);
}

QCoro::Task<void> ProfileConnectionRegistry::clearToken(QString profileId, QString connectionId)
{
    AppDatabase &database = m_database();
    auto mutation = [&] {
        return database.run([&](db::Connection &c) {
            // The empty text is the form `decodeRow` reads as no token, and the time goes with the
            // token it described.
            c.execute("UPDATE profile_connections SET user_token = '', token_acquired_at = NULL "
                      "WHERE profile_id = ? AND connection_id = ?",
                      {db::sqlText(profileId), db::sqlText(connectionId)});
        });
    };
    co_await database.runIdentityMutation(mutation);
}

QCoro::Task<void> ProfileConnectionRegistry::markUsed(QString profileId, QString connectionId)
{
    const qint64 now = appClock().nowMs();
    AppDatabase &database = m_database();
    auto mutation = [&] {
        return database.run([&](db::Connection &c) {
            // Writes this one column only, so it cannot undo a token or default set by another
            // write, as saving a whole link read earlier could.
            c.execute("UPDATE profile_connections SET last_used_at = ? WHERE profile_id = ? AND connection_id = ?",
                      {now, db::sqlText(profileId), db::sqlText(connectionId)});
        });
    };
    co_await database.runIdentityMutation(mutation);
}

QCoro::Task<void> ProfileConnectionRegistry::setDefault(QString profileId, QString connectionId)
{
    AppDatabase &database = m_database();
    auto mutation = [&] {
        return database.transaction([&](db::Connection &c) {
            // A missing link changes nothing: clearing the flag alone would
            // leave the profile without a default.
            if (!db::selectOne<ProfileConnectionRow>(c, kPair, pairParams(profileId, connectionId)))
                return;
            // Clears the flag on all of the profile's links, the chosen one included, before
            // setting it on one. That leaves exactly one default whatever the flags were before.
            c.execute("UPDATE profile_connections SET is_default = 0 WHERE profile_id = ?", {db::sqlText(profileId)});
            c.execute("UPDATE profile_connections SET is_default = 1 WHERE profile_id = ? AND connection_id = ?",
                      {db::sqlText(profileId), db::sqlText(connectionId)});
        });
    };
    co_await database.runIdentityMutation(mutation);
}

IdentityRowWrite ProfileConnectionRegistry::removeWrite(QString profileId, QString connectionId)
{
    // The delete must come first, so the promotion sees only the links that remain. With "a"
    // (default), "b" and "c", removing "a" makes "b" the default, while removing "c" leaves "a".
    // Both steps belong in one transaction, which the caller provides.
    return [profileId, connectionId](db::Connection &c) {
        db::deleteWhere(c, ProfileConnectionRow::table(), kPair, pairParams(profileId, connectionId));
        promoteDefaultIfMissing(c, profileId);
    };
}

QCoro::Task<void> ProfileConnectionRegistry::remove(QString profileId, QString connectionId)
{
    AppDatabase &database = m_database();
    auto mutation = [&] { return database.transaction(removeWrite(profileId, connectionId)); };
    co_await database.runIdentityMutation(mutation);
}

QCoro::Task<int> ProfileConnectionRegistry::removeAllForConnection(QString connectionId)
{
    AppDatabase &database = m_database();
    auto mutation = [&] {
        return database.transaction([&](db::Connection &c) {
            const int deleted = db::deleteWhere(c, ProfileConnectionRow::table(), "connection_id = ?",
                                                std::vector<SqlValue>{db::sqlText(connectionId)});
            // The deleted links may have been defaults of several profiles, so every profile still
            // linked is checked. If P has X (default) and Y, and Q has only X, removing X returns
            // 2, makes Y the default of P and leaves Q without links. Promotions are not counted.
            promoteAllMissingDefaults(c);
            return deleted;
        });
    };
    co_return co_await database.runIdentityMutation(mutation);
}

QCoro::Task<void> ProfileConnectionRegistry::promoteMissingDefaults()
{
    AppDatabase &database = m_database();
    // Can be repeated freely: a profile that already has a default is left as it is.
    auto mutation = [&] { return database.transaction([](db::Connection &c) { promoteAllMissingDefaults(c); }); };
    co_await database.runIdentityMutation(mutation);
}

QCoro::Task<void> ProfileConnectionRegistry::clear()
{
    AppDatabase &database = m_database();
    // A WHERE keeps the delete row by row, so the change is reported.
    auto mutation = [&] {
        // No link remains, so unlike the other removals there is no default to promote, and the
        // single statement needs no transaction.
        return database.run([](db::Connection &c) { db::deleteWhere(c, ProfileConnectionRow::table(), "1"); });
    };
    co_await database.runIdentityMutation(mutation);
}

NotifierSubscription ProfileConnectionRegistry::watchForProfile(QString profileId, LinksListener listener)
{
    AppDatabase &database = m_database();
    // The watch is on the whole table, so a change to another profile's links also runs this query
    // again. The callback uses the registry, which therefore has to outlive the watch.
    auto load = [this, profileId] { return listForProfile(profileId); };
    return db::TableWatch<std::vector<ProfileConnection>>::start(
            database.tableChanges(), {QString::fromStdString(database.profileConnections().name())}, std::move(load),
            std::move(listener), QStringLiteral("ProfileConnectionRegistry: reading the links failed"));
}

NotifierSubscription ProfileConnectionRegistry::watchAll(LinksListener listener)
{
    AppDatabase &database = m_database();
    auto load = [this] { return listAllShared(); };
    // The watch passes snapshots around and the listener gets a reference into one, so loading an
    // unchanged version copies no links. A listener that needs the list after it returns must copy
    // it.
    auto deliver = [listener = std::move(listener)](const LinksSnapshot &links) { listener(*links); };
    return db::TableWatch<LinksSnapshot>::start(
            database.tableChanges(), {QString::fromStdString(database.profileConnections().name())}, std::move(load),
            std::move(deliver), QStringLiteral("ProfileConnectionRegistry: reading the links failed"));
}

} // namespace zorvan
