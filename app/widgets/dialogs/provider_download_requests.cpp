/*
 * Forwards the download dialogs' requests to the downloads provider and hands rule clean-ups a
 * server adapter built from the manager. It keeps no queue or rule state of its own, so results
 * and failures are the provider's.
 */
#include "app/widgets/dialogs/provider_download_requests.h"

#include "app/downloads/services/download_provider.h"

namespace zorvan {

// The provider is held by reference, while the server adapter is a member built here and lives as
// long as this object.
ProviderDownloadRequests::ProviderDownloadRequests(DownloadProvider &provider, MultiServerManager &servers)
    : m_provider(provider), m_servers(servers)
{}

DownloadSyncRules &ProviderDownloadRequests::syncRules()
{
    return m_provider.syncRules();
}

QCoro::Task<int> ProviderDownloadRequests::queueDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                         DownloadVersionConfig version, DownloadQueueOptions options)
{
    // The provider takes the options before the version, the reverse of this interface's order.
    return m_provider.queueDownload(std::move(item), std::move(client), options, std::move(version));
}

QCoro::Task<int> ProviderDownloadRequests::queueListDownload(QList<MediaItem> items,
                                                             std::shared_ptr<MediaServerClient> client,
                                                             DownloadFilter filter,
                                                             std::optional<db::SyncRuleItem> rule)
{
    // The filter shrinks to a flag: only `unwatched` gives true, so any other value queues without
    // that restriction.
    return m_provider.queueListDownload(std::move(items), std::move(client), filter == DownloadFilter::unwatched,
                                        std::move(rule));
}

} // namespace zorvan
