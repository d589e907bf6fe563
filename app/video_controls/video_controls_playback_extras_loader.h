#pragma once

#include "app/media/items/media_item.h"
#include "app/media/playback/playback_markers.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

class AppDatabase;
class CachedPlaybackMetadataService;
class MediaServerClient;
class SettingsService;

// Fetches the chapters and skip markers of the item the controls play, with
// the chapter-title patterns of the settings ("intro_pattern",
// "credits_pattern", "force_skip_marker_fallback"): from the item's server
// client (the network, then the client's cache when that fails), or, without a
// client, from the response cache under the scope the item's download was
// cached with. It never fails: every failure is logged and answers none. Made
// for one load; everything it is given outlives the load. UI thread only.
class VideoControlsPlaybackExtrasLoader
{
public:
    // `client` is null when the item's server has none (offline, disconnected).
    VideoControlsPlaybackExtrasLoader(MediaItem item, std::shared_ptr<MediaServerClient> client, AppDatabase &database,
                                      SettingsService &settings, const CachedPlaybackMetadataService &cachedMetadata);

    QCoro::Task<std::optional<PlaybackExtras>> load(bool forceRefresh = false);

    // "3 chapters, 2 markers (intro,credits)"; the list of types only when there are markers.
    static QString _describe(const PlaybackExtras &extras);

private:
    ChapterFallbackOptions readPatterns() const;
    QCoro::Task<std::optional<QString>> _resolveCacheServerId();
    QCoro::Task<std::optional<PlaybackExtras>> _loadFromCacheOnly(std::optional<QString> cacheServerId);

    MediaItem m_item;
    std::shared_ptr<MediaServerClient> m_client;
    AppDatabase &m_database;
    SettingsService &m_settings;
    const CachedPlaybackMetadataService &m_cachedMetadata;
};

} // namespace zorvan
