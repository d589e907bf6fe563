#pragma once

#include <QString>

namespace zorvan {

// The engine preferences the IPTV screens read and write.
namespace IptvPreferenceKeys {
// "server" (the media server's live TV) or a playlist id.
inline QString selectedSource()
{
    return QStringLiteral("selected_source");
}
// "1" or "0"; absent until the user first changes captions.
inline QString liveCaptions()
{
    return QStringLiteral("live_captions");
}
// "favorites", "recents" or "category:" + the provider's category id.
inline QString lastCategory(const QString &playlistId)
{
    return QStringLiteral("last_category_") + playlistId;
}
} // namespace IptvPreferenceKeys

} // namespace zorvan
