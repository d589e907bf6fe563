#pragma once

#include "app/database/app_database.h"
#include "app/database/download_operations.h"
#include "app/models/download_models.h"
#include "app/services/profiles/profile_activation.h"

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace zorvan {

// The download engine's operations on the application database: the records
// and the queue (DownloadRecordOperations) and who owns each download
// (download_owners). A download is stored once and shared by the profiles that
// own it; each owner row keeps the backend and client scope through which its
// profile reaches the item's server.
//
// An owner row is valid when its profile id is a profiles row; else, for a
// Plex Home profile id, when that id's account connection is a connections
// row; else only while the profiles table is empty.
//
// Keeps no state; UI thread. Database errors reach the caller; a transaction
// that fails writes nothing.
class DownloadDatabaseOperations final : public DownloadRecordOperations, public DownloadOwnership
{
public:
    explicit DownloadDatabaseOperations(AppDatabaseAccess database) : DownloadRecordOperations(std::move(database)) {}

    // Claims the download for the profile (nothing for an empty id). A repeated
    // claim fills in a missing backend or scope, replaces a given one, never
    // clears one and keeps the first claim's time.
    QCoro::Task<void> addDownloadOwner(std::optional<QString> backend, std::optional<QString> clientScopeId,
                                       QString globalKey, QString profileId);
    QCoro::Task<std::optional<db::DownloadOwnerItem>> getDownloadOwner(QString globalKey, QString profileId);
    // Every row of the profile, valid or not; nothing read for an empty id.
    QCoro::Task<std::vector<db::DownloadOwnerItem>> getDownloadOwnersForProfile(QString profileId);
    // The global keys the profile has owner rows for; nothing read for an empty id.
    QCoro::Task<std::set<QString>> getDownloadOwnerKeysForProfile(const QString &profileId) override;
    // The valid owner rows of the key, in the order read, without the row of
    // `excludingProfileId` (when given and not empty).
    QCoro::Task<std::vector<db::DownloadOwnerItem>>
    _validDownloadOwnerRows(QString globalKey, std::optional<QString> excludingProfileId = std::nullopt);
    // Whether a valid owner of the key has exactly this backend and scope.
    QCoro::Task<bool> hasDownloadOwnerForCacheScope(QString globalKey, QString backend, QString clientScopeId);
    // One transaction: the profile's sync-rule links to the key, then its owner row.
    QCoro::Task<void> removeDownloadOwner(QString globalKey, QString profileId);
    // One transaction. With no other valid owner nothing is written and the
    // answer is (false, none): the caller removes the download as a whole.
    // Otherwise an unfinished record queued through the leaving owner's scope
    // is rebound to the scope of the owner that stays (owners with a scope
    // first, then the earliest claim, then by profile id), and the profile's
    // row goes: (true, the row removed, or none when it had none).
    QCoro::Task<DownloadOwnerRemoval> removeSharedDownloadOwnerAndRebindIncompleteMedia(QString globalKey,
                                                                                        QString profileId);
    // Writes backend and client_scope_id of the (profile, key) row, none as
    // NULL; the number of rows changed.
    QCoro::Task<int> updateDownloadOwnerScope(std::optional<QString> backend, std::optional<QString> clientScopeId,
                                              QString globalKey, QString profileId);
    QCoro::Task<int> updateDownloadedMediaClientScope(QString globalKey, std::optional<QString> clientScopeId);
    // One transaction (sign-out): every sync-rule link and owner row goes and
    // every rule is marked as not linked yet; the records stay.
    QCoro::Task<void> clearAllDownloadOwners();
    // The profile takes the downloads without a valid owner that belong to it:
    // records in its own Plex profile scope, records in a Plex transfer scope,
    // Jellyfin and Emby records of a server where it has exactly one user
    // (their scope rebound to that user), and records of other servers that
    // carry no user scope. Each adoption is written on its own: a stop or an
    // error keeps those made. `isStillActive` (UI thread) is asked before
    // anything is read, before each record and right before each rebinding;
    // once it answers false the adoption stops.
    QCoro::Task<void> adoptLegacyDownloadsForProfile(QString profileId, std::function<bool()> isStillActive = {});

    // The validity rule above, given the ids of every connections and profiles row.
    static bool _isValidDownloadOwner(const db::DownloadOwnerItem &owner, const std::set<QString> &connectionIds,
                                      const std::set<QString> &profileIds);
    // The server and user a Jellyfin or Emby connection reaches: its id up to
    // the first "/" and the rest, unless its configuration names
    // "serverMachineId" or "userId". A configuration that is no JSON is ignored.
    static MediaBrowserConnectionIdentity _mediaBrowserConnectionIdentity(const db::ConnectionRow &connection);
};

} // namespace zorvan
