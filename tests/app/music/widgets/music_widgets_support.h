#pragma once

#include "app/media/items/media_item.h"

#include <optional>

namespace zorvan::test {

// A track of the server "s1" with the artists given (the track artist in
// originalTitle, the album artist in grandparentTitle).
inline MediaItem widgetTrack(const QString &id, std::optional<QString> title = QStringLiteral("Song"),
                             std::optional<QString> trackArtist = std::nullopt,
                             std::optional<QString> albumArtist = QStringLiteral("Band"),
                             std::optional<qint64> durationMs = 200000, std::optional<int> number = 1)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::track,
                             {.title = std::move(title),
                              .originalTitle = std::move(trackArtist),
                              .index = number,
                              .grandparentTitle = std::move(albumArtist),
                              .durationMs = durationMs,
                              .serverId = QStringLiteral("s1")});
}

} // namespace zorvan::test
