#include "app/downloads/services/engine/download_logout_transfer.h"

#include "app/database/app_database.h"
#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/download_scope_writes.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/media/items/server_id.h"
#include "app/services/plex/plex_api_cache_rows.h"
#include "app/utils/clock.h"
#include "app/utils/http/active_client_scope.h"

#include <map>
#include <vector>

namespace zorvan {

namespace {

// Appends `scope` unless it is already there.
void addScopeOnce(QStringList &scopes, const QString &scope)
{
    if (!scopes.contains(scope))
        scopes.append(scope);
}

// The scope when it is a Plex profile scope of `serverId`.
std::optional<QString> profileScopeOfServer(const std::optional<QString> &scope, const QString &serverId)
{
    if (!scope)
        return std::nullopt;
    const std::optional<QString> server = PlexProfileScopeId::publicServerId(*scope);
    if (!server || *server != serverId)
        return std::nullopt;
    return scope;
}

std::optional<QString> transferScopeOf(const std::optional<QString> &scope)
{
    return scope ? PlexTransferScopeId::tryParse(*scope) : std::nullopt;
}

} // namespace

QStringList DownloadLogoutTransfer::downloadKeysOf(const db::DownloadedMediaItem &record)
{
    QStringList keys;
    for (const std::optional<QString> &key :
         {std::optional<QString>(record.ratingKey), record.parentRatingKey, record.grandparentRatingKey}) {
        if (key && !key->isEmpty() && !keys.contains(*key))
            keys.append(*key);
    }
    return keys;
}

QCoro::Task<void> DownloadLogoutTransfer::preparePlexMetadataForLogoutTransfer()
{
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadDatabaseOperations &records = m_engine.records();
    const std::vector<db::DownloadedMediaItem> downloads = co_await life.guard(records.getAllDownloads());
    for (const db::DownloadedMediaItem &record : downloads) {
        const ServerId serverId(record.serverId);
        const std::vector<db::DownloadOwnerItem> owners =
                co_await life.guard(records._validDownloadOwnerRows(record.globalKey));
        const std::optional<QString> recordScope =
                record.clientScopeId ? PlexProfileScopeId::tryParse(*record.clientScopeId) : std::nullopt;

        bool plex = recordScope.has_value();
        for (const db::DownloadOwnerItem &owner : owners) {
            plex = plex || owner.backend == QLatin1String("plex")
                    || (owner.clientScopeId && isPlexProfileScopeId(*owner.clientScopeId));
        }
        if (!plex) {
            const std::optional<MediaBackend> backend =
                    co_await life.guard(m_engine.metadata()._backendForServer(serverId));
            plex = backend == MediaBackend::plex;
        }
        if (!plex)
            continue;

        // Where each key's metadata may lie, the owners' own scopes first.
        QStringList sources;
        for (const db::DownloadOwnerItem &owner : owners) {
            if (const std::optional<QString> scope = profileScopeOfServer(owner.clientScopeId, serverId))
                addScopeOnce(sources, *scope);
            if (!owner.profileId.isEmpty())
                addScopeOnce(sources, PlexProfileScopeId(serverId, owner.profileId).value());
        }
        if (const std::optional<QString> scope = profileScopeOfServer(recordScope, serverId))
            addScopeOnce(sources, *scope);

        const QString target = PlexTransferScopeId(serverId).value();
        const QStringList keys = downloadKeysOf(record);
        const QString globalKey = record.globalKey;
        const QDateTime now = m_engine.clock().now();
        auto job = [&](db::Connection &c) {
            for (const QString &key : keys) {
                for (const QString &source : std::as_const(sources)) {
                    if (copyPinnedPlexMetadataOn(c, target, key, source, true, now))
                        break;
                }
            }
            writeDownloadedMediaClientScope(c, globalKey, target);
            for (const QString &key : keys)
                deleteAllPlexProfileRowsForItemOn(c, serverId, key);
        };
        co_await life.guard(m_engine.database().transaction(job));
    }
}

QCoro::Task<void> DownloadLogoutTransfer::adoptTransferredPlexMetadataForProfile(QString profileId,
                                                                                 std::function<bool()> isStillActive)
{
    auto stillActive = [&isStillActive] { return !isStillActive || isStillActive(); };
    if (profileId.isEmpty() || !stillActive())
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadDatabaseOperations &records = m_engine.records();
    const std::vector<db::DownloadOwnerItem> ownerRows =
            co_await life.guard(records.getDownloadOwnersForProfile(profileId));
    std::map<QString, db::DownloadOwnerItem> owners;
    for (const db::DownloadOwnerItem &owner : ownerRows)
        owners.emplace(owner.globalKey, owner);
    // The scopes alone first: only a download left under a transfer scope is
    // read whole.
    const std::vector<DownloadScopeRow> scopes = co_await life.guard(records.getDownloadScopes());
    for (const DownloadScopeRow &scoped : scopes) {
        if (!stillActive())
            co_return;
        const auto owner = owners.find(scoped.globalKey);
        if (owner == owners.end())
            continue;
        std::optional<QString> transferScope = transferScopeOf(scoped.clientScopeId);
        if (!transferScope)
            transferScope = transferScopeOf(owner->second.clientScopeId);
        if (!transferScope)
            continue;
        const std::optional<db::DownloadedMediaItem> found =
                co_await life.guard(records.getDownloadedMedia(scoped.globalKey));
        if (!found)
            continue;
        const db::DownloadedMediaItem &record = *found;
        const ServerId serverId(record.serverId);
        if (PlexTransferScopeId::publicServerId(*transferScope) != serverId.value())
            continue;

        const QString target = PlexProfileScopeId(serverId, profileId).value();
        const QStringList keys = downloadKeysOf(record);
        const QString globalKey = record.globalKey;
        const QString source = *transferScope;
        const QDateTime now = m_engine.clock().now();
        auto job = [&](db::Connection &c) {
            for (const QString &key : keys)
                copyPinnedPlexMetadataOn(c, target, key, source, false, now);
            writeDownloadedMediaClientScope(c, globalKey, target);
            writeDownloadOwnerScope(c, QStringLiteral("plex"), target, globalKey, profileId);
            for (const QString &key : keys)
                deletePlexItemRowsOn(c, source, key);
        };
        co_await life.guard(m_engine.database().transaction(job));
    }
}

} // namespace zorvan
