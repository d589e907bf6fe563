#pragma once

#include "app/media/items/media_stream.h"
#include "app/media/items/media_version.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// What the Plex client learns of an item before it decides between direct
// play and a transcode: the chosen version and part and the direct-play URL.
struct PlexVideoPlaybackData
{
    std::optional<QString> videoUrl; // the part URL with the access token; absent when no playable part was found
    std::optional<MediaSourceInfo> mediaInfo; // absent exactly when videoUrl is
    QList<MediaVersion> availableVersions;
    int mediaIndex = 0;
    int partIndex = 0;

    bool hasValidVideoUrl() const { return videoUrl && !videoUrl->isEmpty(); }
};

} // namespace zorvan
