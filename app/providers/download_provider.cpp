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

} // namespace zorvan
