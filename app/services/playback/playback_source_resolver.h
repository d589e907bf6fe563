#pragma once

#include "app/media/items/media_item.h"
#include "app/media/media_server_client.h"
#include "app/media/playback/playback_markers.h"
#include "app/media/playback/playback_types.h"
#include "app/services/playback/downloaded_video_source.h"
#include "app/services/playback/playback_initialization_types.h"
#include "app/utils/export.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Turning a request to play an item into what the player opens: a downloaded
// file of the wanted version or the server's answer, with the headers the
// player sends and how progress will be reported.
namespace zorvan {

class ApiCacheRegistry;
class AppDatabase;
class MultiServerManager;

namespace i18n {
class Translations;
}

// The resolver's answer.
struct PlaybackContext
{
    MediaItem metadata;
    PlaybackInitializationResult result;
    PlaybackReportingMode reportingMode = PlaybackReportingMode::disabled;
    std::shared_ptr<MediaServerClient> client; // null for a purely offline playback
    // The HTTP header fields of the player's stream requests; none for a
    // local file or without a client.
    std::optional<QMap<QString, QString>> streamHeaders;

    PlaybackSourceKind sourceKind() const { return playbackSourceKindOf(result); }
};

// The clients of the servers and whether each is reachable.
struct PlaybackClientLookup
{
    std::function<std::shared_ptr<MediaServerClient>(const QString &serverId)> client; // null: none registered
    std::function<bool(const QString &serverId)> isOnline;

    // Over the multi-server manager, which must outlive the lookup.
    static PlaybackClientLookup over(const MultiServerManager &servers);
};

// What the resolution reads; all must outlive the resolver and its services.
struct PlaybackSourceDependencies
{
    PlaybackClientLookup clients;
    std::shared_ptr<AppDatabase> database;
    const ApiCacheRegistry *caches = nullptr; // the response caches of the offline path
    const i18n::Translations *texts = nullptr;
    // Where downloaded files are found; none: nothing plays offline.
    const DownloadedFiles *downloadStorage = nullptr;
};

// The URL the player opens for a local path: a full "file:" URL with every
// reserved character encoded, so a name holding "%41" or "#" opens that very
// file. A text that already holds "://" is returned unchanged.
APP_EXPORT QString formatVideoUrl(const QString &path);

// The folders searched for subtitle files beside a downloaded file: the file's
// path with its extension replaced by "_subs" when that folder exists,
// otherwise the "subtitles" folder beside the file (which may not exist).
QStringList fileSidecarSubtitleDirs(const QString &path);

// The scope under which the responses of a downloaded item are cached: the
// download's client scope when its row has one, else the item's server id
// (also when the row cannot be read); none for an item without a server id.
QCoro::Task<std::optional<QString>> downloadCacheServerId(AppDatabase &database, MediaItem item);

// Reads the stream details, chapters and markers of an item from the response
// cache only; never the network. Every failure answers none.
class CachedPlaybackMetadataService
{
public:
    explicit CachedPlaybackMetadataService(PlaybackSourceDependencies dependencies);

    // The source at `mediaIndex` (Jellyfin and Emby: the first source when out
    // of range) as the cache knows it.
    QCoro::Task<std::optional<MediaSourceInfo>> fetchMediaSourceInfo(MediaBackend backend, QString cacheServerId,
                                                                     QString itemKey, int mediaIndex) const;
    // The chapters and skip markers of the item as the cache knows them.
    QCoro::Task<std::optional<PlaybackExtras>> fetchPlaybackExtras(MediaBackend backend, QString cacheServerId,
                                                                   QString itemKey,
                                                                   ChapterFallbackOptions options) const;

private:
    PlaybackSourceDependencies m_deps;
};

// One resolution's initialisation: a downloaded file when allowed and found,
// else the client's playback initialisation.
class PlaybackInitializationService
{
public:
    PlaybackInitializationService(std::shared_ptr<MediaServerClient> client, PlaybackSourceDependencies dependencies);

    // Fails with PlaybackException: without a client and a local file
    // "No video URL available" (noPlayableSource); the client's failures as
    // the client classified them.
    QCoro::Task<PlaybackInitializationResult> getPlaybackData(PlaybackInitializationOptions options,
                                                              bool allowLocalFile);

private:
    QCoro::Task<std::optional<DownloadedVideoSource>> resolveOfflineVideoSource(QString serverId, QString itemKey,
                                                                                int mediaIndex,
                                                                                std::optional<QString> mediaSourceId,
                                                                                bool allowAnyDownloadedVersion);
    QCoro::Task<PlaybackInitializationResult> buildOfflineResult(MediaItem item, DownloadedVideoSource source);
    QCoro::Task<std::optional<QString>> resolveCacheServerId(MediaItem item);
    QList<PlaybackSubtitleSidecar> discoverSidecarSubtitles(const QString &path,
                                                            const std::optional<MediaSourceInfo> &mediaInfo) const;

    std::shared_ptr<MediaServerClient> m_client;
    PlaybackSourceDependencies m_deps;
};

// Decides, for every start and reload of a player, which client serves the
// item, what to open and how progress is reported.
class PlaybackSourceResolver
{
public:
    explicit PlaybackSourceResolver(PlaybackSourceDependencies dependencies);

    // `isOffline`: the launch's offline flag. A downloaded file is used for an
    // offline launch or the "original" quality; an offline launch uses the
    // client only while its server is online. Fails with the
    // PlaybackException of the initialisation.
    QCoro::Task<PlaybackContext> resolve(PlaybackInitializationOptions options, bool isOffline);

private:
    PlaybackSourceDependencies m_deps;
};

} // namespace zorvan
