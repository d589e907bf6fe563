/*
 * Reads and writes the rows that tie downloads to the profiles owning them, and moves ownership
 * when a profile leaves a shared download or takes over records without an owner. Shared SQL sits
 * in plain functions that take a connection, so the same statement can run alone through run() or
 * join others inside one transaction(). Whether an owner counts is decided by
 * _isValidDownloadOwner, for which the callers first collect the ids of profiles and connections.
 * Adoption has two phases: one read takes a snapshot, then the records are walked and each claim
 * is written separately.
 */
#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_scope_writes.h"

#include "app/database/sqlite_connection.h"
#include "app/profiles/profile_scope.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/http/active_client_scope.h"
#include "app/utils/json.h"

#include <QUrl>

#include <algorithm>
#include <map>

namespace zorvan {

using db::DownloadOwnerItem;

namespace {

// Only none is mapped to NULL; an empty text is passed on as text. The COALESCE in
// insertDownloadOwner depends on this to tell "not given" from "given".
db::SqlValue ownerOptionalText(const std::optional<QString> &text)
{
    return text ? db::sqlText(*text) : db::sqlNull();
}

bool ownerHasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// `sql` has to select the id as its first column; repeated ids collapse in the set.
std::set<QString> ownerIdColumn(db::Connection &c, const char *sql)
{
    std::set<QString> ids;
    db::Statement stmt = c.prepare(sql);
    while (stmt.step())
        ids.insert(stmt.text(0));
    return ids;
}

std::vector<DownloadOwnerItem> ownerRowsOfKey(db::Connection &c, const QString &globalKey)
{
    // The query parameters refer to this local by address, so it has to stay in scope until
    // selectRows returns.
    const db::SqlValue key = db::sqlText(globalKey);
    return db::selectRows<DownloadOwnerItem>(c, {.where = "global_key = ?", .params = {&key, 1}});
}

// The statement of addDownloadOwner: a stored backend or scope is replaced only
// by a given one; created_at stays that of the first claim.
void insertDownloadOwner(db::Connection &c, const std::optional<QString> &backend,
                         const std::optional<QString> &clientScopeId, const QString &globalKey,
                         const QString &profileId, qint64 now)
{
    // `excluded` is the row the INSERT offered, and a NULL in it falls through to the stored
    // value. A stored ("plex", NULL) claimed again with (none, "s1") becomes ("plex", "s1").
    c.execute("INSERT INTO download_owners (profile_id, global_key, backend, client_scope_id, created_at) "
              "VALUES (?, ?, ?, ?, ?) ON CONFLICT (profile_id, global_key) DO UPDATE SET "
              "backend = COALESCE(excluded.backend, download_owners.backend), "
              "client_scope_id = COALESCE(excluded.client_scope_id, download_owners.client_scope_id)",
              {db::sqlText(profileId), db::sqlText(globalKey), ownerOptionalText(backend),
               ownerOptionalText(clientScopeId), now});
}

std::vector<DownloadOwnerItem> validOwnerRows(db::Connection &c, const QString &globalKey,
                                              const std::optional<QString> &excludingProfileId)
{
    std::vector<DownloadOwnerItem> rows = ownerRowsOfKey(c, globalKey);
    if (ownerHasText(excludingProfileId))
        std::erase_if(rows, [&](const DownloadOwnerItem &row) { return row.profileId == *excludingProfileId; });
    // With no row left to judge, the two id queries below are spared.
    if (rows.empty())
        return rows;
    // The ids are read on the same connection as the rows, so inside a transaction the owners are
    // judged against the state they were read from.
    const std::set<QString> profileIds = ownerIdColumn(c, "SELECT id FROM profiles");
    const std::set<QString> connectionIds = ownerIdColumn(c, "SELECT id FROM connections");
    std::erase_if(rows, [&](const DownloadOwnerItem &row) {
        return !DownloadDatabaseOperations::_isValidDownloadOwner(row, connectionIds, profileIds);
    });
    return rows;
}

// Run this inside transaction(), as both callers do: between the two deletes the sync-rule links
// are gone while the owner row still stands.
void deleteDownloadOwner(db::Connection &c, const QString &globalKey, const QString &profileId)
{
    const db::SqlValue profile = db::sqlText(profileId);
    const db::SqlValue key = db::sqlText(globalKey);
    c.execute("DELETE FROM sync_rule_downloads WHERE profile_id = ? AND download_global_key = ?", {profile, key});
    c.execute("DELETE FROM download_owners WHERE profile_id = ? AND global_key = ?", {profile, key});
}

// What adoption reads before it walks the records.
struct OwnerAdoptionSnapshot
{
    std::vector<DownloadScopeRow> records;
    std::vector<DownloadOwnerItem> owners;
    std::set<QString> profileIds;
    std::vector<db::ConnectionRow> connections;
    std::vector<db::ProfileConnectionRow> profileConnections;
};

} // namespace

bool DownloadDatabaseOperations::_isValidDownloadOwner(const DownloadOwnerItem &owner,
                                                       const std::set<QString> &connectionIds,
                                                       const std::set<QString> &profileIds)
{
    if (profileIds.contains(owner.profileId))
        return true;
    // An id that parses as a Plex Home profile is settled here and doesn't reach the last rule. So
    // even while the profiles table is empty, such an owner is invalid once its account connection
    // is gone, whereas an unknown plain id would be valid.
    if (const std::optional<PlexHomeProfileIdParts> home = parsePlexHomeProfileId(owner.profileId))
        return connectionIds.contains(home->accountConnectionId);
    return profileIds.empty();
}

MediaBrowserConnectionIdentity
DownloadDatabaseOperations::_mediaBrowserConnectionIdentity(const db::ConnectionRow &connection)
{
    MediaBrowserConnectionIdentity identity{.backendId = connection.kind};
    // The id "srv/u1" gives machine "srv" and user "u1". Both "srv" and "srv/" give machine "srv"
    // without a user, and "srv/a/b" gives user "a/b", since only the first slash splits.
    const qsizetype slash = connection.id.indexOf(QLatin1Char('/'));
    identity.machineId = slash < 0 ? connection.id : connection.id.left(slash);
    if (slash >= 0 && slash + 1 < connection.id.size())
        identity.userId = connection.id.mid(slash + 1);
    try {
        const Json config = parseJson(connection.configJson);
        if (config.is_object()) {
            const auto text = [&](const char *name) -> std::optional<QString> {
                const auto member = config.find(name);
                // A missing, non-string or empty member counts as absent, so it can't blank out
                // what the id gave. Each member replaces its part alone: for "srv/u1", a
                // configuration with only "userId" set to "u2" gives machine "srv" and user "u2".
                if (member == config.end() || !member->is_string() || member->get<std::string>().empty())
                    return std::nullopt;
                return QString::fromStdString(member->get<std::string>());
            };
            if (std::optional<QString> machine = text("serverMachineId"))
                identity.machineId = std::move(*machine);
            if (std::optional<QString> user = text("userId"))
                identity.userId = std::move(user);
        }
    } catch (const FormatException &) {
        // Not JSON: the identity read from the id stands.
    }
    return identity;
}

QCoro::Task<void> DownloadDatabaseOperations::addDownloadOwner(std::optional<QString> backend,
                                                               std::optional<QString> clientScopeId, QString globalKey,
                                                               QString profileId)
{
    if (profileId.isEmpty())
        co_return;
    // This time ends up in the row only when the claim is the profile's first for the key; on a
    // conflict the stored one stays.
    const qint64 now = appClock().nowMs();
    // Capturing by reference works because the parameters are taken by value: they live in the
    // coroutine's frame, which lasts while run() is awaited. The other jobs here that capture by
    // reference rely on the same.
    auto job = [&](db::Connection &c) { insertDownloadOwner(c, backend, clientScopeId, globalKey, profileId, now); };
    co_await database().run(job);
}

// The row comes back without the validity check, so an owner whose profile is gone can still be
// found here; none when no row matches.
QCoro::Task<std::optional<DownloadOwnerItem>> DownloadDatabaseOperations::getDownloadOwner(QString globalKey,
                                                                                           QString profileId)
{
    auto job = [&](db::Connection &c) {
        const db::SqlValue params[] = {db::sqlText(profileId), db::sqlText(globalKey)};
        return db::selectOne<DownloadOwnerItem>(c, "profile_id = ? AND global_key = ?", params);
    };
    co_return co_await database().run(job);
}

QCoro::Task<std::vector<DownloadOwnerItem>> DownloadDatabaseOperations::getDownloadOwnersForProfile(QString profileId)
{
    if (profileId.isEmpty())
        co_return std::vector<DownloadOwnerItem>();
    auto job = [&](db::Connection &c) {
        const db::SqlValue profile = db::sqlText(profileId);
        return db::selectRows<DownloadOwnerItem>(c, {.where = "profile_id = ?", .params = {&profile, 1}});
    };
    co_return co_await database().run(job);
}

QCoro::Task<std::set<QString>> DownloadDatabaseOperations::getDownloadOwnerKeysForProfile(const QString &profileId)
{
    if (profileId.isEmpty())
        co_return std::set<QString>();
    // `profileId` is a reference parameter here, unlike in the neighbouring methods, and the
    // caller's string may be gone once the coroutine suspends. The job therefore holds its own
    // copy.
    auto job = [profileId](db::Connection &c) {
        std::set<QString> keys;
        db::Statement statement = c.prepare("SELECT global_key FROM download_owners WHERE profile_id = ?");
        statement.bind(1, db::sqlText(profileId));
        while (statement.step())
            keys.insert(statement.text(0));
        return keys;
    };
    co_return co_await database().run(std::move(job));
}

QCoro::Task<std::vector<DownloadOwnerItem>>
DownloadDatabaseOperations::_validDownloadOwnerRows(QString globalKey, std::optional<QString> excludingProfileId)
{
    auto job = [&](db::Connection &c) { return validOwnerRows(c, globalKey, excludingProfileId); };
    co_return co_await database().run(job);
}

QCoro::Task<bool> DownloadDatabaseOperations::hasDownloadOwnerForCacheScope(QString globalKey, QString backend,
                                                                            QString clientScopeId)
{
    auto job = [&](db::Connection &c) {
        const std::vector<DownloadOwnerItem> owners = validOwnerRows(c, globalKey, std::nullopt);
        return std::any_of(owners.begin(), owners.end(), [&](const DownloadOwnerItem &owner) {
            // An optional without a value never equals a string, so an owner row lacking its
            // backend or scope doesn't match, not even when the argument is empty.
            return owner.backend == backend && owner.clientScopeId == clientScopeId;
        });
    };
    co_return co_await database().run(job);
}

QCoro::Task<void> DownloadDatabaseOperations::removeDownloadOwner(QString globalKey, QString profileId)
{
    auto job = [&](db::Connection &c) { deleteDownloadOwner(c, globalKey, profileId); };
    co_await database().transaction(job);
}

QCoro::Task<DownloadOwnerRemoval>
DownloadDatabaseOperations::removeSharedDownloadOwnerAndRebindIncompleteMedia(QString globalKey, QString profileId)
{
    // The check for remaining owners and the writes that depend on it share one transaction, so
    // the decision and its result can't be separated by another write.
    auto job = [&](db::Connection &c) -> DownloadOwnerRemoval {
        const db::SqlValue ownerKey[] = {db::sqlText(profileId), db::sqlText(globalKey)};
        // Read before the delete, because this row is part of the answer and its scope is compared
        // with the record's below. A missing row doesn't end the job: the other owners are still
        // looked for.
        std::optional<DownloadOwnerItem> leaving =
                db::selectOne<DownloadOwnerItem>(c, "profile_id = ? AND global_key = ?", ownerKey);
        std::vector<DownloadOwnerItem> remaining = validOwnerRows(c, globalKey, profileId);
        // Rows that fail the validity rule don't keep a download alive: if only those are left
        // beside the leaving owner, this is the empty answer.
        if (remaining.empty())
            return {};
        // The front row becomes the one whose scope the record may take. With A (no scope, created
        // at 10), B (scope, 30) and C (scope, 20) the order is C, B, A: having a scope outweighs
        // an earlier claim.
        std::stable_sort(remaining.begin(), remaining.end(),
                         [](const DownloadOwnerItem &a, const DownloadOwnerItem &b) {
                             const bool aScoped = ownerHasText(a.clientScopeId);
                             const bool bScoped = ownerHasText(b.clientScopeId);
                             if (aScoped != bScoped)
                                 return aScoped;
                             if (a.createdAt != b.createdAt)
                                 return a.createdAt < b.createdAt;
                             return a.profileId < b.profileId; // UTF-16 code units
                         });
        if (leaving) {
            const std::optional<db::DownloadedMediaItem> record = db::selectDownloadedMedia(c, globalKey);
            // A completed record keeps its scope, and so does one that was queued through some
            // other scope than the leaving owner's. For an unfinished record with "srv/u1", left
            // by the owner with "srv/u1" while "srv/u2" is in front, the record moves to "srv/u2".
            // If the front owner's scope is none, NULL is written. The last test skips an update
            // that would change nothing.
            if (record && record->status != toIndex(DownloadStatus::completed) && ownerHasText(leaving->clientScopeId)
                && leaving->clientScopeId == record->clientScopeId
                && remaining.front().clientScopeId != record->clientScopeId) {
                c.execute("UPDATE downloaded_media SET client_scope_id = ? WHERE global_key = ?",
                          {ownerOptionalText(remaining.front().clientScopeId), db::sqlText(globalKey)});
            }
            deleteDownloadOwner(c, globalKey, profileId);
        }
        return {.hasRemainingOwner = true, .removedOwner = std::move(leaving)};
    };
    co_return co_await database().transaction(job);
}

QCoro::Task<int> DownloadDatabaseOperations::updateDownloadOwnerScope(std::optional<QString> backend,
                                                                      std::optional<QString> clientScopeId,
                                                                      QString globalKey, QString profileId)
{
    auto job = [&](db::Connection &c) {
        return writeDownloadOwnerScope(c, backend, clientScopeId, globalKey, profileId);
    };
    co_return co_await database().run(job);
}

// Unlike insertDownloadOwner, a none given here clears the stored value, and a missing row isn't
// created: the result is then 0. Taking an open connection lets a caller include the write in a
// job or transaction of its own.
int writeDownloadOwnerScope(db::Connection &c, const std::optional<QString> &backend,
                            const std::optional<QString> &clientScopeId, const QString &globalKey,
                            const QString &profileId)
{
    return c.execute("UPDATE download_owners SET backend = ?, client_scope_id = ? "
                     "WHERE profile_id = ? AND global_key = ?",
                     {ownerOptionalText(backend), ownerOptionalText(clientScopeId), db::sqlText(profileId),
                      db::sqlText(globalKey)});
}

QCoro::Task<int> DownloadDatabaseOperations::updateDownloadedMediaClientScope(QString globalKey,
                                                                              std::optional<QString> clientScopeId)
{
    auto job = [&](db::Connection &c) { return writeDownloadedMediaClientScope(c, globalKey, clientScopeId); };
    co_return co_await database().run(job);
}

// Changes the record alone; the scopes kept in the owner rows stay as they are. None writes NULL,
// and a key without a record gives 0.
int writeDownloadedMediaClientScope(db::Connection &c, const QString &globalKey,
                                    const std::optional<QString> &clientScopeId)
{
    return c.execute("UPDATE downloaded_media SET client_scope_id = ? WHERE global_key = ?",
                     {ownerOptionalText(clientScopeId), db::sqlText(globalKey)});
}

QCoro::Task<void> DownloadDatabaseOperations::clearAllDownloadOwners()
{
    // Each DELETE carries a WHERE, so the change report sees its rows.
    auto job = [](db::Connection &c) {
        // The flag is reset in the same transaction that deletes the links, so a failure between
        // the statements can't leave a rule marked as linked without its links.
        c.exec("DELETE FROM sync_rule_downloads WHERE 1; "
               "UPDATE sync_rules SET download_links_initialized = 0; "
               "DELETE FROM download_owners WHERE 1;");
    };
    co_await database().transaction(job);
}

// Each record without a valid owner goes through a chain of cases, and the first that applies
// decides: a Plex profile scope, a Plex transfer scope, a server with a single candidate user, a
// scope below the record's server, a Jellyfin or Emby server, and last everything else. The order
// matters, since the later cases rely on the earlier ones having ended the turn with `continue`.
QCoro::Task<void> DownloadDatabaseOperations::adoptLegacyDownloadsForProfile(QString profileId,
                                                                             std::function<bool()> isStillActive)
{
    // An empty callback counts as a yes, so a call with the default argument runs through to the
    // end.
    const auto stillActive = [&] { return !isStillActive || isStillActive(); };
    if (profileId.isEmpty() || !stillActive())
        co_return;
    auto read = [](db::Connection &c) {
        OwnerAdoptionSnapshot snapshot;
        // Only the columns the adoption reads: it runs at every load, over
        // every record.
        snapshot.records = readDownloadScopes(c);
        // Without records there is nothing to adopt, so the owner, profile and connection queries
        // are skipped; the coroutine makes the same test after the read.
        if (snapshot.records.empty())
            return snapshot;
        db::Statement owners = c.prepare("SELECT global_key, profile_id FROM download_owners");
        while (owners.step()) {
            // Only the key and the profile id are filled in, which is all that the validity check
            // and `ownedKeys` use. Don't read the backend or scope of these rows.
            DownloadOwnerItem owner;
            owner.globalKey = owners.text(0);
            owner.profileId = owners.text(1);
            snapshot.owners.push_back(std::move(owner));
        }
        snapshot.profileIds = ownerIdColumn(c, "SELECT id FROM profiles");
        snapshot.connections = db::selectRows<db::ConnectionRow>(c);
        snapshot.profileConnections = db::selectRows<db::ProfileConnectionRow>(c);
        return snapshot;
    };
    const OwnerAdoptionSnapshot snapshot = co_await database().run(read);
    if (snapshot.records.empty())
        co_return;

    std::set<QString> connectionIds;
    std::map<QString, QString> kindByConnection;
    std::map<QString, MediaBrowserConnectionIdentity> identities; // by connection id
    std::set<QString> mediaBrowserMachineIds;
    for (const db::ConnectionRow &connection : snapshot.connections) {
        connectionIds.insert(connection.id);
        kindByConnection[connection.id] = connection.kind;
        // Other kinds are still needed for the validity check and the backend lookup, but have no
        // server and user identity to match bindings against.
        if (connection.kind != QLatin1String("jellyfin") && connection.kind != QLatin1String("emby"))
            continue;
        MediaBrowserConnectionIdentity identity = _mediaBrowserConnectionIdentity(connection);
        mediaBrowserMachineIds.insert(identity.machineId);
        identities.emplace(connection.id, std::move(identity));
    }
    // This profile's scopes by machine id: one per user it has on that server.
    std::map<QString, std::set<DownloadCandidateScope>> candidatesByMachine;
    for (const db::ProfileConnectionRow &binding : snapshot.profileConnections) {
        if (binding.profileId != profileId || binding.userIdentifier.isEmpty())
            continue;
        const auto identity = identities.find(binding.connectionId);
        if (identity == identities.end())
            continue;
        // A connection that names a user accepts only the binding of that user; one without a user
        // accepts the binding's own.
        if (identity->second.userId && *identity->second.userId != binding.userIdentifier)
            continue;
        // Bindings with the same backend, server and user collapse into one entry, so two
        // connections for the same user still count as one candidate. Users "u1" and "u2" on
        // server "srv" give "srv/u1" and "srv/u2", which is no longer a single choice.
        candidatesByMachine[identity->second.machineId].insert(
                {.backendId = identity->second.backendId,
                 .scopeId = identity->second.machineId + QLatin1Char('/') + binding.userIdentifier});
    }
    std::set<QString> ownedKeys;
    for (const DownloadOwnerItem &owner : snapshot.owners) {
        // A record whose owner rows are all invalid isn't entered, and so can be adopted like one
        // without any row.
        if (_isValidDownloadOwner(owner, connectionIds, snapshot.profileIds))
            ownedKeys.insert(owner.globalKey);
    }

    for (const DownloadScopeRow &record : snapshot.records) {
        if (ownedKeys.contains(record.globalKey))
            continue;
        // Asked again for each record, because the awaited writes of earlier ones gave control
        // back and the active profile may have changed meanwhile.
        if (!stillActive())
            co_return;
        const std::optional<QString> &scope = record.clientScopeId;
        if (scope && PlexProfileScopeId::tryParse(*scope)) {
            const qsizetype marker = scope->indexOf(PlexProfileScopeId::marker);
            // What follows the marker is the profile id, percent-encoded. It is decoded before the
            // comparison, so a tail of "a%2Fb" matches the profile "a/b".
            const QString owner =
                    QUrl::fromPercentEncoding(scope->mid(marker + PlexProfileScopeId::marker.size()).toUtf8());
            if (owner == profileId)
                co_await addDownloadOwner(QStringLiteral("plex"), scope, record.globalKey, profileId);
            // A scope of another Plex profile ends here too, and so can't be taken through one of
            // the more general cases below.
            continue;
        }
        // This scope isn't compared with the profile: the profile being adopted for takes the
        // record.
        if (scope && PlexTransferScopeId::tryParse(*scope)) {
            co_await addDownloadOwner(QStringLiteral("plex"), scope, record.globalKey, profileId);
            continue;
        }
        const auto candidates = candidatesByMachine.find(record.serverId);
        // Exactly one candidate is required, as with two users nothing here tells whose record it
        // is. For server "srv" with the one candidate "srv/u1", both the record and the new owner
        // row get the scope "srv/u1".
        if (candidates != candidatesByMachine.end() && candidates->second.size() == 1) {
            // The last moment before the rebinding the profile is asked about.
            if (!stillActive())
                co_return;
            const DownloadCandidateScope candidate = *candidates->second.begin();
            const qint64 now = appClock().nowMs();
            // The record's scope and the owner row change in one transaction, so a failed write
            // can't leave them disagreeing. The insert is called directly because addDownloadOwner
            // would start a database job of its own.
            auto rebind = [&](db::Connection &c) {
                c.execute("UPDATE downloaded_media SET client_scope_id = ? WHERE global_key = ?",
                          {db::sqlText(candidate.scopeId), db::sqlText(record.globalKey)});
                insertDownloadOwner(c, candidate.backendId, candidate.scopeId, record.globalKey, profileId, now);
            };
            co_await database().transaction(rebind);
            continue;
        }
        // Reached only when the profile has no single candidate on this server, so a scope below
        // the server id can't be assigned to it.
        if (scope && scope->startsWith(record.serverId + QLatin1Char('/')))
            continue; // another user's scope on that server
        if (mediaBrowserMachineIds.contains(record.serverId))
            continue; // a Jellyfin or Emby server without one user of this profile
        // In the remaining case the scope may be a plain connection id. With scope "c1" and a
        // connection "c1" of kind "plex" the backend is "plex"; without a match it stays none, and
        // the claim then leaves a backend already stored untouched.
        std::optional<QString> backend;
        if (scope) {
            const auto kind = kindByConnection.find(*scope);
            if (kind != kindByConnection.end())
                backend = kind->second;
        }
        co_await addDownloadOwner(std::move(backend), scope, record.globalKey, profileId);
    }
}

} // namespace zorvan
