/*
 * Hands out neutral answers for download requests: nothing in progress, no sync rule, zero items
 * queued, and the resume and delete tasks end at once. Two methods do more:
 * getDownloadedEpisodesForShow forwards to the provider when one is set, and syncRuleKeyFor builds
 * a key from its arguments and the active profile. Both queue methods call ensureQueueAllowed
 * before they return their count.
 */
#include "app/services/downloads/download_provider_actions.h"

#include "app/services/downloads/download_provider.h"

namespace zorvan {

QCoro::Task<QList<MediaItem>> DownloadProviderActions::getDownloadedEpisodesForShow(QString showId)
{
    // Without a provider the caller gets the same empty list as for a show with no downloads, so
    // it cannot tell the two apart.
    if (!m_provider)
        co_return QList<MediaItem>();
    QList<MediaItem> episodes = co_await m_provider->getDownloadedEpisodesForShow(std::move(showId));
    co_return episodes;
}

std::optional<DownloadProgress> DownloadProviderActions::getProgress(const QString &) const
{
    return std::nullopt;
}

bool DownloadProviderActions::isQueueing(const QString &) const
{
    return false;
}

std::optional<QString> DownloadProviderActions::getArtworkLocalPath(const QString &, const QString &) const
{
    return std::nullopt;
}

QString DownloadProviderActions::syncRuleKeyFor(const QString &serverId, const QString &itemId,
                                                const std::optional<QString> &profileId) const
{
    // A given profile wins over the active one, even when it is an empty string, which then yields
    // the key without a prefix. Server "s1" and item "42" give "p|s1:42" for profile "p" and
    // "s1:42" for an empty one.
    const std::optional<QString> profile = profileId ? profileId : m_activeProfileId;
    const QString plain = serverId + QLatin1Char(':') + itemId;
    if (profile && !profile->isEmpty())
        return *profile + QLatin1Char('|') + plain;
    return plain;
}

bool DownloadProviderActions::hasSyncRule(const QString &) const
{
    return false;
}

std::optional<SyncRuleSummary> DownloadProviderActions::syncRule(const QString &) const
{
    return std::nullopt;
}

void DownloadProviderActions::ensureQueueAllowed() const {}

QCoro::Task<int> DownloadProviderActions::queueDownload(MediaItem, std::shared_ptr<MediaServerClient>,
                                                        DownloadVersionConfig, DownloadQueueOptions)
{
    ensureQueueAllowed();
    co_return 0;
}

QCoro::Task<int> DownloadProviderActions::queueMissingEpisodes(MediaItem item, std::shared_ptr<MediaServerClient>,
                                                               DownloadVersionConfig)
{
    // The kind is checked ahead of ensureQueueAllowed. As this is a coroutine, the error reaches
    // the caller when it awaits the task.
    if (!item.isShow() && !item.isSeason())
        throw ArgumentError(QStringLiteral("queueMissingEpisodes only supports shows/seasons"));
    ensureQueueAllowed();
    co_return 0;
}

QCoro::Task<void> DownloadProviderActions::resumeDownload(QString, std::shared_ptr<MediaServerClient>)
{
    co_return;
}

QCoro::Task<void> DownloadProviderActions::deleteDownload(QString)
{
    co_return;
}

std::optional<DeletionProgress> DownloadProviderActions::getDeletionProgress(const QString &) const
{
    return std::nullopt;
}

QCoro::Task<void> DownloadProviderActions::deleteSyncRule(QString)
{
    co_return;
}

} // namespace zorvan
