#pragma once

#include "app/media/media_browser_dialect.h"
#include "app/utils/enum_traits.h"

#include <optional>

namespace zorvan {

// The server products.
ZORVAN_ENUM(MediaBackend, plex, jellyfin, emby)

// The value whose id ("plex", "jellyfin", "emby") equals the text exactly; any
// other text raises ArgumentError "Unknown MediaBackend id: <id>".
MediaBackend mediaBackendFromId(const QString &id);
inline QString mediaBackendId(MediaBackend backend)
{
    return enumName(backend);
}

constexpr bool usesMediaBrowserApi(MediaBackend backend)
{
    return backend != MediaBackend::plex;
}

constexpr std::optional<MediaBrowserDialect> dialectOf(MediaBackend backend)
{
    switch (backend) {
    case MediaBackend::jellyfin:
        return MediaBrowserDialect::jellyfin;
    case MediaBackend::emby:
        return MediaBrowserDialect::emby;
    default:
        return std::nullopt;
    }
}

constexpr MediaBackend backendOf(MediaBrowserDialect dialect)
{
    return dialect == MediaBrowserDialect::emby ? MediaBackend::emby : MediaBackend::jellyfin;
}

} // namespace zorvan
