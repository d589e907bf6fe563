#pragma once

#include "app/media/items/media_item.h"
#include "app/mpv/player_types.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

class AppDatabase;
class MediaServerClient;
class MultiServerManager;
class SettingsService;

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

// Through the playback source resolution of the video side with the user's
// "music_quality_preset", read at every resolution; prefers a completed download.
class ServerMusicSourceResolver final : public MusicSourceResolver
{
public:
    ServerMusicSourceResolver(MultiServerManager *servers, AppDatabase *database, SettingsService *settings);
    QCoro::Task<MusicSource> resolve(MediaItem item) override;

private:
    MultiServerManager *m_servers;
    AppDatabase *m_database;
    SettingsService *m_settings;
};

} // namespace zorvan
