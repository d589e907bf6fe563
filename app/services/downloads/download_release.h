#pragma once

#include "app/database/tables.h"
#include "app/media/items/media_item.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvan {

class DownloadProvider;

// How the downloads provider takes a download away from a profile: the
// profile's ownership is released, and the files and rows go only when no
// other profile owns the download any more. Serves the user's delete (of one
// download or a whole show, season, album or artist), the cancel, the
// clean-up when a profile or connection goes, the sign-out detach and the
// automatic removal of watched downloads. A member of DownloadProvider, which
// it must not outlive; UI thread only.
class DownloadRelease
{
public:
    explicit DownloadRelease(DownloadProvider &provider) : m_provider(provider) {}

    QCoro::Task<void> deleteDownload(QString globalKey, bool notify);
    QCoro::Task<void> deleteOwnedContainerDownloads(MediaItem container);
    QCoro::Task<bool> releaseDownloadForProfile(QString globalKey, QString profileId, bool onlyIfShared,
                                                std::optional<db::DownloadOwnerItem> ownerHint);
    QCoro::Task<void> releaseDownloadsForProfileWhere(QString profileId, std::function<bool(const QString &)> test);
    QCoro::Task<void> cancelDownload(QString globalKey);
    QCoro::Task<QStringList> autoDeleteWatchedDownloads(std::optional<QString> keepGlobalKey);
    QCoro::Task<std::optional<QString>> deleteWatchedDownloadCandidate(QString globalKey, QString reason);

private:
    // Has the engine delete the download and the profile's share, and drops
    // the key from the provider's maps.
    QCoro::Task<void> deleteAsLastOwner(QString globalKey, QString profileId);
    void notifyDeleted(const std::optional<MediaItem> &item);

    DownloadProvider &m_provider;
};

} // namespace zorvan
