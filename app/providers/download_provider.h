#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>

namespace zorvan {

// The downloads state of the running application. The download engine is not
// part of this build yet: there is nothing to release, so both operations
// complete at once; the identity teardown already calls them in their place.
class DownloadProvider
{
public:
    virtual ~DownloadProvider() = default;
    // Releases every download `profileId` owns: one another profile owns too
    // stays for it, any other is deleted. An empty id does nothing.
    virtual QCoro::Task<void> deleteDownloadsForProfile(QString profileId);
    // The same for the downloads from the servers in `serverIds`; an empty set
    // does nothing.
    virtual QCoro::Task<void> releaseDownloadsForProfileServers(QString profileId, QSet<QString> serverIds);
};

} // namespace zorvan
