#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/media/items/media_item.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class GamepadService;
class MediaCardEnvironment;
class MediaServerClient;
class MiniPlayerInsetController;
class MusicPlaybackService;
class PreferenceServices;
namespace i18n {
class Translations;
}

// Which downloaded items a grid tab shows.
ZORVAN_ENUM(DownloadType, tvShows, movies)

// A play request of the downloaded music: the album's downloaded tracks in
// play order, the one to start at, and the album's title.
struct DownloadedTracksPlayRequest
{
    QList<MediaItem> tracks;
    int startIndex = 0;
    QString albumTitle;
};

// What the downloads screen reads and asks of the application: the active
// profile's downloads and their metadata (DownloadProvider), the controls,
// the server clients, the settings, dialogs, focus moves and pages. It emits
// `downloadsChanged` whenever the downloads state notifies, except that an
// environment may emit `downloadProgressChanged` alone when only the figures
// of one download moved (its status, and so every list by status, as
// before), and `serversChanged` when the registered servers change. UI
// thread only.
class DownloadsScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const i18n::Translations &texts() const = 0;
    virtual PreferenceServices &preferences() = 0;
    virtual MediaCardEnvironment &cards() = 0;

    // The downloads the active profile owns, in the provider's order.
    virtual QList<DownloadProgress> downloads() const = 0;
    // The items of the downloads and their parents, watch state applied.
    virtual QHash<QString, MediaItem> metadata() const = 0;
    virtual QList<MediaItem> downloadedShows() const = 0;
    virtual QList<MediaItem> downloadedMovies() const = 0;
    virtual QList<MediaItem> downloadedAlbums() const = 0;
    virtual QList<MediaItem> downloadedTracksForAlbum(const QString &albumId) const = 0;
    // The local file of an item's downloaded artwork; none when not stored.
    virtual std::optional<QString> artworkLocalPath(const QString &serverId, const QString &path) const = 0;

    // The client registered for the server id; null when none is.
    virtual std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const = 0;
    virtual QCoro::Task<void> pauseDownload(QString key) = 0;
    virtual QCoro::Task<void> resumeDownload(QString key, std::shared_ptr<MediaServerClient> client) = 0;
    virtual QCoro::Task<void> retryDownload(QString key, std::shared_ptr<MediaServerClient> client) = 0;
    virtual QCoro::Task<void> cancelDownload(QString key) = 0;
    virtual QCoro::Task<void> deleteDownload(QString key) = 0;

    // The deletion dialog; true only when the user confirms.
    virtual QCoro::Task<bool> confirmDeletion(QString title, QString message) = 0;
    virtual QCoro::Task<void> playTracks(DownloadedTracksPlayRequest request) = 0;
    // The profile's music (which track plays, for the track rows); null without one.
    virtual MusicPlaybackService *musicService() const { return nullptr; }
    // How far the mini player covers the screen's bottom; null when nothing tells.
    virtual MiniPlayerInsetController *miniPlayerInset() const { return nullptr; }
    // Whether the sync rules page can be opened from here.
    virtual bool canOpenSyncRules() const { return true; }
    virtual void openSyncRules() = 0;

    // Desktop and TV layouts put the tab chips in the app bar.
    virtual bool usesSideNavigation() const = 0;
    virtual bool isTv() const = 0;
    virtual void focusSidebar() = 0;
    virtual GamepadService *gamepad() const { return nullptr; }
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;

Q_SIGNALS:
    void downloadsChanged();
    // The percent, bytes, speed or texts of the download `progress` names
    // moved; nothing else did.
    void downloadProgressChanged(const zorvan::DownloadProgress &progress);
    void serversChanged();
};

} // namespace zorvan
