#pragma once

#include <QString>

#include <array>
#include <stdexcept>

namespace zorvan {

// The server products, in this order.
enum class MediaBackend { plex, jellyfin, emby };

inline constexpr std::array<MediaBackend, 3> kAllMediaBackends = {MediaBackend::plex, MediaBackend::jellyfin,
                                                                  MediaBackend::emby};

// "plex", "jellyfin" or "emby".
inline QString mediaBackendId(MediaBackend backend)
{
    switch (backend) {
    case MediaBackend::plex:
        return QStringLiteral("plex");
    case MediaBackend::jellyfin:
        return QStringLiteral("jellyfin");
    case MediaBackend::emby:
        return QStringLiteral("emby");
    }
    return {};
}

// Refuses any other text with "Unknown MediaBackend id: <id>".
inline MediaBackend mediaBackendFromId(const QString &id)
{
    for (MediaBackend backend : kAllMediaBackends) {
        if (mediaBackendId(backend) == id)
            return backend;
    }
    throw std::invalid_argument("Unknown MediaBackend id: " + id.toStdString());
}

// "MediaBackend.<name>".
inline QString toString(MediaBackend backend) { return QStringLiteral("MediaBackend.") + mediaBackendId(backend); }

} // namespace zorvan
