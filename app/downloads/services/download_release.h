#pragma once

#include "app/database/tables.h"
#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvan {

class DeletionNotifier;
class DownloadManagerService;
class DownloadMetadataStore;
class DownloadProfileBinding;
class DownloadProgressBook;

// What the release works on, given by the downloads provider that owns it:
// the parts of the downloads state it changes (each must outlive it) and the
// provider's answers it needs.
struct DownloadReleaseServices
{
    DownloadProfileBinding &binding;
    DownloadProgressBook &progress;
    DownloadMetadataStore &metadata;
    // The running engine; null before it runs.
    std::function<DownloadManagerService *()> engine;
    // The provider's life: the release's waits end with it.
    LifeGuard::Token life;
    std::function<void()> notifyListeners;
    // Told of each deleted item; may be null.
    DeletionNotifier *deletions = nullptr;
    // The translated "Unknown".
    std::function<QString()> unknownTitle;
};

// How the downloads provider takes a download away from a profile: the
// profile's ownership is released, and the files and rows go only when no
// other profile owns the download any more. Serves the user's delete (of one
// download or a whole show, season, album or artist), the cancel, the
// clean-up when a profile or connection goes, the sign-out detach and the
// automatic removal of watched downloads. A member of the downloads
// provider; UI thread only.
class DownloadRelease
{
public:
    explicit DownloadRelease(DownloadReleaseServices services) : m_services(std::move(services)) {}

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
    DownloadManagerService &requireEngine() const;

    DownloadReleaseServices m_services;
};

} // namespace zorvan
