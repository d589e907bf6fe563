#pragma once

#include "app/media/items/media_item.h"
#include "app/mpv/player_types.h"
#include "app/services/playback/playback_source_resolver.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

class ApiCacheRegistry;
class AppContext;
class AppDatabase;
class DownloadStorageService;
class MediaServerClient;
class SettingsService;

namespace i18n {
class LocaleSettings;
}

// The resolved source of one track: what the audio player opens and what the
// progress reports carry.
struct MusicSource
{
    QString url;
    std::optional<HttpHeaders> headers;
    std::optional<QString> playSessionId;
    std::optional<QString> playMethod;
    bool isLocalFile = false;
    std::optional<MediaSourceInfo> mediaInfo;
    std::shared_ptr<MediaServerClient> client;

    // The media the player opens: the URL with the headers.
    Media media() const { return Media{.uri = url, .headers = headers, .start = std::nullopt}; }
};

// Turns a track into something the audio player can open.
class MusicSourceResolver
{
public:
    virtual ~MusicSourceResolver() = default;
    // Fails with the playback exceptions of the playback source resolution,
    // or with a PlaybackException (noPlayableSource) when there is no URL.
    virtual QCoro::Task<MusicSource> resolve(MediaItem item) = 0;
};

// What the server resolver reads; everything is borrowed and outlives it.
struct MusicSourceDependencies
{
    // The servers' clients (PlaybackClientLookup::over the multi-server manager).
    PlaybackClientLookup clients;
    std::shared_ptr<AppDatabase> database;
    // "music_quality_preset"; none: the preset's default, `original`.
    SettingsService *settings = nullptr;
    // The texts of the failures, in the current locale; none: English.
    const i18n::LocaleSettings *locale = nullptr;
    // The response caches and the download folders: without both, a
    // completed download is not preferred and every track streams.
    const ApiCacheRegistry *caches = nullptr;
    const DownloadStorageService *downloadStorage = nullptr;

    // Over the context's server manager, database, settings, locale, caches
    // and download storage (the profile session's resolver).
    static MusicSourceDependencies over(AppContext &context);
};

// Through the playback source resolution of the video side with the user's
// "music_quality_preset", read at every resolution; prefers a completed download.
class ServerMusicSourceResolver final : public MusicSourceResolver
{
public:
    explicit ServerMusicSourceResolver(MusicSourceDependencies dependencies);
    ~ServerMusicSourceResolver() override;
    QCoro::Task<MusicSource> resolve(MediaItem item) override;

private:
    const i18n::Translations &texts() const;

    MusicSourceDependencies m_deps;
    // The English table, made only when no locale is given.
    std::unique_ptr<i18n::LocaleSettings> m_englishOnly;
};

} // namespace zorvan
