/*
 * Gives each operation a body that touches no state and finishes with an empty result, so a caller
 * that awaits one carries on without waiting.
 */
#include "app/providers/download_provider.h"

namespace zorvan {

QCoro::Task<void> DownloadProvider::deleteDownloadsForProfile(QString)
{
    co_return;
}

QCoro::Task<void> DownloadProvider::releaseDownloadsForProfileServers(QString, QSet<QString>)
{
    co_return;
}

void DownloadProvider::setActiveProfileId(std::optional<QString>) {}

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
    // An empty list reads as no title removed.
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
    // newDownloads keeps its default of 0, so the run reports that it brought nothing.
    co_return SyncRuleRunResult{};
}

QCoro::Task<QStringList> DownloadProvider::executeSyncRules(MultiServerManager &, bool)
{
    co_return QStringList();
}

} // namespace zorvan
