#pragma once

#include "app/downloads/services/sync_rule_executor.h"
#include "app/widgets/dialogs/download_options_dialogs.h"

namespace zorvan {

class DownloadProvider;
class MultiServerManager;

// The download dialogs' requests as the running application answers them:
// queueing and the sync rules of the downloads provider, rule clean-ups
// checked through the application's servers. A screen makes one when it
// opens a dialog; the provider and the manager must outlive it. UI thread only.
class ProviderDownloadRequests final : public DownloadRequests
{
public:
    ProviderDownloadRequests(DownloadProvider &provider, MultiServerManager &servers);

    DownloadSyncRules &syncRules() override;
    const SyncRuleServers &servers() const override { return m_servers; }
    QCoro::Task<int> queueDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                   DownloadVersionConfig version, DownloadQueueOptions options) override;
    QCoro::Task<int> queueListDownload(QList<MediaItem> items, std::shared_ptr<MediaServerClient> client,
                                       DownloadFilter filter, std::optional<db::SyncRuleItem> rule) override;

private:
    DownloadProvider &m_provider;
    MultiServerSyncRuleServers m_servers;
};

} // namespace zorvan
