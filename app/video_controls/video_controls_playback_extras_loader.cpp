/*
 * Loads chapters and markers from a chain of sources, each tried when the one before is not
 * available or throws. With a client, load() asks for a normal fetch first and then for the
 * client's cached copy; without one, it resolves a cache server id and asks the cached metadata
 * service. The coroutines use the object's members after they have been suspended, so the object
 * must stay alive until load() has finished.
 */
#include "app/video_controls/video_controls_playback_extras_loader.h"

#include "app/media/media_server_client.h"
#include "app/services/playback/playback_source_resolver.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/video_controls_log.h"

#include <QStringList>

namespace zorvan {

VideoControlsPlaybackExtrasLoader::VideoControlsPlaybackExtrasLoader(
        MediaItem item, std::shared_ptr<MediaServerClient> client, AppDatabase &database, SettingsService &settings,
        const CachedPlaybackMetadataService &cachedMetadata)
    : m_item(std::move(item)),
      m_client(std::move(client)),
      m_database(database),
      m_settings(settings),
      m_cachedMetadata(cachedMetadata)
{}

QString VideoControlsPlaybackExtrasLoader::_describe(const PlaybackExtras &extras)
{
    QString text = QStringLiteral("%1 chapters, %2 markers").arg(extras.chapters.size()).arg(extras.markers.size());
    QStringList types;
    for (const MediaMarker &marker : extras.markers)
        types.append(marker.type);
    // The joined text is tested, not the list, so a single marker with an empty type adds no empty
    // parentheses. Two chapters and one intro marker give "2 chapters, 1 markers (intro)".
    const QString joined = types.join(QLatin1Char(','));
    if (!joined.isEmpty())
        text += QStringLiteral(" (") + joined + QLatin1Char(')');
    return text;
}

// Reads the settings on each call, so the cache attempt after a failed fetch uses the patterns as
// they are by then.
ChapterFallbackOptions VideoControlsPlaybackExtrasLoader::readPatterns() const
{
    return ChapterFallbackOptions{.introPattern = SettingsService::introPattern.readFrom(m_settings),
                                  .creditsPattern = SettingsService::creditsPattern.readFrom(m_settings),
                                  .forceChapterFallback =
                                          SettingsService::forceSkipMarkerFallback.readFrom(m_settings)};
}

QCoro::Task<std::optional<PlaybackExtras>> VideoControlsPlaybackExtrasLoader::load(bool forceRefresh)
{
    if (!m_client) {
        const std::optional<QString> cacheServerId = co_await _resolveCacheServerId();
        co_return co_await _loadFromCacheOnly(cacheServerId);
    }

    const QString itemId = m_item.id();
    // C++ does not allow co_await inside a catch handler, so the exception is stored here and the
    // fallback runs after the handler has ended.
    std::exception_ptr networkFailure;
    try {
        appLogger(lcVideoControls())
                .debug(QStringLiteral("_loadPlaybackExtras: starting for %1 (forceRefresh=%2)")
                               .arg(itemId, forceRefresh ? QStringLiteral("true") : QStringLiteral("false")));
        // Read inside the try, so a failure here also leads to the cache fallback.
        const ChapterFallbackOptions patterns = readPatterns();
        PlaybackExtras extras = co_await m_client->playback().fetchPlaybackExtras(
                itemId, patterns.introPattern, patterns.creditsPattern, patterns.forceChapterFallback, forceRefresh);
        appLogger(lcVideoControls()).debug(QStringLiteral("_loadPlaybackExtras: got ") + _describe(extras));
        co_return extras;
    } catch (...) {
        networkFailure = std::current_exception();
    }

    appLogger(lcVideoControls())
            .debug(QStringLiteral("_loadPlaybackExtras: network path failed, trying cache fallback"));
    std::optional<PlaybackExtras> cached;
    try {
        const ChapterFallbackOptions patterns = readPatterns();
        // The arguments come in a different order than in the network call: credits pattern,
        // fallback flag, intro pattern.
        cached = co_await m_client->playback().fetchPlaybackExtrasFromCacheOnly(
                itemId, patterns.creditsPattern, patterns.forceChapterFallback, patterns.introPattern);
    } catch (...) {
        // A failure here is only noted; `cached` stays empty and the error below reports the
        // outcome.
        appLogger(lcVideoControls())
                .debug(QStringLiteral("_loadPlaybackExtras: cache fallback failed"),
                       errorText(std::current_exception()));
    }
    if (cached) {
        appLogger(lcVideoControls())
                .debug(QStringLiteral("_loadPlaybackExtras: loaded ") + _describe(*cached)
                       + QStringLiteral(" from cache"));
        co_return cached;
    }
    // Logged as an error only now that both attempts gave nothing. The text is that of the network
    // failure, which came first; the cache's own failure is in the debug log.
    appLogger(lcVideoControls()).error(QStringLiteral("_loadPlaybackExtras failed"), errorText(networkFailure));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> VideoControlsPlaybackExtrasLoader::_resolveCacheServerId()
{
    co_return co_await downloadCacheServerId(m_database, m_item);
}

QCoro::Task<std::optional<PlaybackExtras>>
VideoControlsPlaybackExtrasLoader::_loadFromCacheOnly(std::optional<QString> cacheServerId)
{
    // Cached responses are looked up by server id, so without one there is no query to make.
    if (!cacheServerId) {
        appLogger(lcVideoControls())
                .warning(QStringLiteral("_loadPlaybackExtras: no client or cache scope for server ")
                         + m_item.serverId().value_or(QString()));
        co_return std::nullopt;
    }
    const QString itemId = m_item.id();
    try {
        const ChapterFallbackOptions patterns = readPatterns();
        std::optional<PlaybackExtras> extras =
                co_await m_cachedMetadata.fetchPlaybackExtras(m_item.backend(), *cacheServerId, itemId, patterns);
        // Finding nothing is not treated as a failure, but the caller gets the same empty result
        // as after an exception; only the log tells the two apart.
        if (!extras)
            appLogger(lcVideoControls()).debug(QStringLiteral("_loadPlaybackExtras: no cached extras for ") + itemId);
        else
            appLogger(lcVideoControls()).debug(QStringLiteral("_loadPlaybackExtras: cache-only ") + _describe(*extras));
        co_return extras;
    } catch (...) {
        appLogger(lcVideoControls())
                .debug(QStringLiteral("_loadPlaybackExtras: cache-only path failed"),
                       errorText(std::current_exception()));
    }
    // Reached only after an exception, since the try block returns in every other case.
    co_return std::nullopt;
}

} // namespace zorvan
