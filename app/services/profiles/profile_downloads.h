#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>

namespace zorvan {

// What the teardown of profiles asks of the downloads (DownloadProvider in
// app/downloads/services/), which it reaches through this.
class ProfileDownloads
{
public:
    virtual ~ProfileDownloads() = default;

    // Releases every download `profileId` owns: one another profile owns too
    // stays for it, any other is deleted. An empty id does nothing.
    virtual QCoro::Task<void> deleteDownloadsForProfile(QString profileId) = 0;
    // The same for the downloads from the servers in `serverIds`; an empty set
    // does nothing.
    virtual QCoro::Task<void> releaseDownloadsForProfileServers(QString profileId, QSet<QString> serverIds) = 0;
    // Sign-out: forgets the active profile and every owner of a download; the
    // files stay for a profile that signs in later.
    virtual QCoro::Task<void> detachDownloadsForLogout() = 0;
};

} // namespace zorvan
