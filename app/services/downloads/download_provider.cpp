#include "app/services/downloads/download_provider.h"

#include "app/database/table_queries.h"
#include "app/media/media_backend.h"
#include "app/models/download_status.h"
#include "app/services/downloads/download_storage_service.h"
#include "app/services/downloads/downloaded_video_source.h"
#include "app/services/playback/playback_log.h"
#include "app/services/servers/api_cache.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QCoro::Task<DownloadProvider::OwnedDownload> DownloadProvider::findCompletedDownload(QString globalKey)
{
    if (!m_database || !m_activeProfileId || m_activeProfileId->isEmpty())
        co_return OwnedDownload{};
    const QString profileId = *m_activeProfileId;
    auto job = [&](db::Connection &c) {
        const db::SqlValue params[] = {db::sqlText(globalKey), qint64(toIndex(DownloadStatus::completed))};
        OwnedDownload found{.row = db::selectOne<db::DownloadedMediaItem>(c, "global_key = ? AND status = ?", params)};
        if (found.row) {
            const db::SqlValue owner[] = {db::sqlText(globalKey), db::sqlText(profileId)};
            found.owned =
                    db::selectOne<db::DownloadOwnerItem>(c, "global_key = ? AND profile_id = ?", owner).has_value();
        }
        return found;
    };
    co_return co_await m_database().run(job);
}

QCoro::Task<std::optional<db::DownloadedMediaItem>> DownloadProvider::getCompletedDownload(QString globalKey)
{
    OwnedDownload found = co_await findCompletedDownload(globalKey);
    if (!found.owned)
        co_return std::nullopt;
    co_return std::move(found.row);
}

QCoro::Task<std::optional<QString>> DownloadProvider::getVideoFilePath(QString globalKey, int mediaIndex,
                                                                       std::optional<QString> mediaSourceId)
{
    const OwnedDownload found = co_await findCompletedDownload(globalKey);
    if (!found.row) {
        appLogger(lcPlayback()).debug(QStringLiteral("No downloaded item found for globalKey: ") + globalKey);
        co_return std::nullopt;
    }
    if (!found.owned) {
        appLogger(lcPlayback()).debug(QStringLiteral("Profile does not own downloaded item: ") + globalKey);
        co_return std::nullopt;
    }
    if (!m_storage) {
        appLogger(lcPlayback()).debug(QStringLiteral("No download storage to find the file of ") + globalKey);
        co_return std::nullopt;
    }
    const std::optional<DownloadedVideoSource> source =
            resolveDownloadedVideoSource(*m_storage, *found.row, mediaIndex, mediaSourceId, true);
    if (!source)
        co_return std::nullopt;
    co_return QString(source->path);
}

QCoro::Task<QList<MediaItem>> DownloadProvider::getDownloadedEpisodesForShow(QString showId)
{
    QList<MediaItem> episodes;
    if (!m_database || !m_caches || !m_activeProfileId || m_activeProfileId->isEmpty())
        co_return episodes;
    const QString profileId = *m_activeProfileId;
    struct Found
    {
        db::DownloadedMediaItem row;
        std::optional<QString> backend;
    };
    auto job = [&](db::Connection &c) {
        const db::SqlValue params[] = {db::sqlText(showId), qint64(toIndex(DownloadStatus::completed))};
        std::vector<Found> found;
        for (db::DownloadedMediaItem &row : db::selectRows<db::DownloadedMediaItem>(
                     c, {.where = "type = 'episode' AND grandparent_rating_key = ? AND status = ?", .params = params}))
            found.push_back({std::move(row), std::nullopt});
        for (Found &f : found) {
            const db::SqlValue owner[] = {db::sqlText(f.row.globalKey), db::sqlText(profileId)};
            if (const auto o = db::selectOne<db::DownloadOwnerItem>(c, "global_key = ? AND profile_id = ?", owner))
                f.backend = o->backend.value_or(QString());
        }
        return found;
    };
    const std::vector<Found> rows = co_await m_database().run(job);
    for (const Found &f : rows) {
        if (!f.backend)
            continue; // another profile's
        const MediaBackend backend = enumFromName<MediaBackend>(*f.backend).value_or(MediaBackend::plex);
        const QString scope = f.row.clientScopeId.value_or(QString()).isEmpty() ? f.row.serverId : *f.row.clientScopeId;
        try {
            const std::shared_ptr<ApiCache> cache = m_caches->forBackend(backend);
            const std::optional<MediaItem> item = co_await cache->getMetadata(scope, f.row.ratingKey);
            if (item)
                episodes.append(*item);
        } catch (...) {
            appLogger(lcPlayback())
                    .debug(QStringLiteral("No cached metadata for downloaded episode ") + f.row.globalKey,
                           errorText(std::current_exception()));
        }
    }
    co_return episodes;
}

QCoro::Task<void> DownloadProvider::deleteDownloadsForProfile(QString)
{
    co_return;
}

QCoro::Task<void> DownloadProvider::detachDownloadsForLogout()
{
    co_return;
}

QCoro::Task<void> DownloadProvider::releaseDownloadsForProfileServers(QString, QSet<QString>)
{
    co_return;
}

void DownloadProvider::setActiveProfileId(std::optional<QString> profileId)
{
    m_activeProfileId = std::move(profileId);
}

QCoro::Task<void> DownloadProvider::ensureLoaded()
{
    co_return;
}

QCoro::Task<void> DownloadProvider::refreshMetadataFromCache()
{
    co_return;
}

QCoro::Task<QStringList> DownloadProvider::autoDeleteWatchedDownloads(std::optional<QString>)
{
    co_return QStringList();
}

QStringList DownloadProvider::syncRuleKeysForWatchEvent(const WatchStateEvent &)
{
    return {};
}

std::optional<QString> DownloadProvider::syncRuleTitle(const QString &)
{
    return std::nullopt;
}

QCoro::Task<SyncRuleRunResult> DownloadProvider::executeSyncRuleFor(QString, MultiServerManager &)
{
    co_return SyncRuleRunResult{};
}

QCoro::Task<QStringList> DownloadProvider::executeSyncRules(MultiServerManager &, bool)
{
    co_return QStringList();
}

} // namespace zorvan
