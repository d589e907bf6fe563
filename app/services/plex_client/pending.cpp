// The PlexClient operations whose building is still under way. Each fails
// with a StateError naming itself, so a caller learns at once that the
// operation is missing instead of getting an empty answer. An operation moves
// out of this file into its own group's file when it is built.

#include "app/services/plex_client.h"

#include <type_traits>

namespace zorvan {

namespace {

[[noreturn]] void unsupported(const char *name)
{
    throw StateError(QStringLiteral("PlexClient.%1 is not supported yet").arg(QLatin1String(name)));
}

template <typename T>
QCoro::Task<T> notBuilt(const char *name)
{
    unsupported(name);
    if constexpr (std::is_void_v<T>) {
        co_return;
    } else {
        std::optional<T> none;
        co_return std::move(*none);
    }
}

} // namespace

// ---- playback+search: playback, subtitles, progress, search, file info, downloads

double PlexClient::watchedThreshold() const
{
    return 0.9;
}
QMap<QString, QString> PlexClient::streamHeaders() const
{
    return headerMap();
}
bool PlexClient::marksWatchedOnStop() const
{
    return false;
}
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchPersonMediaPage(QString, AbortController *, int, int)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchPersonMediaPage");
}
QCoro::Task<QList<MediaItem>> PlexClient::searchItems(QString, AbortController *, QSet<QString>, std::optional<int>)
{
    return notBuilt<QList<MediaItem>>("searchItems");
}
QCoro::Task<QList<MediaItem>> PlexClient::findByExternalIds(ExternalIds, MediaKind, std::optional<QString>,
                                                            std::optional<ExternalSeasonRef>, QStringList,
                                                            std::optional<int>)
{
    return notBuilt<QList<MediaItem>>("findByExternalIds");
}
QCoro::Task<ExternalIds> PlexClient::fetchExternalIds(QString)
{
    return notBuilt<ExternalIds>("fetchExternalIds");
}
QCoro::Task<std::optional<Lyrics>> PlexClient::fetchLyrics(MediaItem)
{
    return notBuilt<std::optional<Lyrics>>("fetchLyrics");
}
QCoro::Task<PlaybackInitializationResult> PlexClient::getPlaybackInitialization(PlaybackInitializationOptions)
{
    return notBuilt<PlaybackInitializationResult>("getPlaybackInitialization");
}
QCoro::Task<PlaybackExtras> PlexClient::fetchPlaybackExtras(QString, std::optional<QString>, std::optional<QString>,
                                                            bool, bool)
{
    return notBuilt<PlaybackExtras>("fetchPlaybackExtras");
}
QCoro::Task<std::optional<PlaybackExtras>> PlexClient::fetchPlaybackExtrasFromCacheOnly(QString, std::optional<QString>,
                                                                                        bool, std::optional<QString>)
{
    return notBuilt<std::optional<PlaybackExtras>>("fetchPlaybackExtrasFromCacheOnly");
}
QCoro::Task<std::optional<ScrubPreviewSource>> PlexClient::createScrubPreviewSource(MediaItem, MediaSourceInfo)
{
    return notBuilt<std::optional<ScrubPreviewSource>>("createScrubPreviewSource");
}
QCoro::Task<std::optional<QString>> PlexClient::resolveExternalPlaybackUrl(MediaItem, int, std::optional<QString>)
{
    return notBuilt<std::optional<QString>>("resolveExternalPlaybackUrl");
}
QCoro::Task<void> PlexClient::reportPlaybackStarted(StartedReport)
{
    return notBuilt<void>("reportPlaybackStarted");
}
QCoro::Task<void> PlexClient::reportPlaybackProgress(ProgressReport)
{
    return notBuilt<void>("reportPlaybackProgress");
}
QCoro::Task<void> PlexClient::reportPlaybackStopped(StoppedReport)
{
    return notBuilt<void>("reportPlaybackStopped");
}
QCoro::Task<std::optional<MediaFileInfo>> PlexClient::getFileInfo(MediaItem)
{
    return notBuilt<std::optional<MediaFileInfo>>("getFileInfo");
}
QCoro::Task<DownloadResolution> PlexClient::resolveDownload(MediaItem, int, std::optional<QString>)
{
    return notBuilt<DownloadResolution>("resolveDownload");
}
QCoro::Task<QList<DownloadArtworkSpec>> PlexClient::resolveDownloadArtwork(MediaItem)
{
    return notBuilt<QList<DownloadArtworkSpec>>("resolveDownloadArtwork");
}
QCoro::Task<void> PlexClient::markWatched(MediaItem)
{
    return notBuilt<void>("markWatched");
}
QCoro::Task<void> PlexClient::markUnwatched(MediaItem)
{
    return notBuilt<void>("markUnwatched");
}
QCoro::Task<void> PlexClient::rate(MediaItem, double)
{
    return notBuilt<void>("rate");
}
QCoro::Task<void> PlexClient::setFavorite(MediaItem, bool)
{
    return notBuilt<void>("setFavorite");
}
QCoro::Task<void> PlexClient::removeFromContinueWatching(MediaItem)
{
    return notBuilt<void>("removeFromContinueWatching");
}

} // namespace zorvan
