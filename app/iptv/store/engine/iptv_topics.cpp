/*
 * Builds the topic strings by which changed data is announced; topics of one playlist are a fixed
 * prefix followed by its id.
 */
#include "app/iptv/store/engine/iptv_topics.h"

namespace zorvan {

namespace {
// Shared by `channels` and `isChannels`, so built and recognised names cannot drift apart:
// "channels:7" matches, "playlists" does not.
const QLatin1String kChannelsPrefix("channels:");
} // namespace

QString IptvTopics::playlists()
{
    return QStringLiteral("playlists");
}

QString IptvTopics::favorites()
{
    return QStringLiteral("favorites");
}

QString IptvTopics::recents()
{
    return QStringLiteral("recents");
}

QString IptvTopics::channels(const QString &playlistId)
{
    return kChannelsPrefix + playlistId;
}

QString IptvTopics::guide(const QString &playlistId)
{
    return QStringLiteral("guide:") + playlistId;
}

QString IptvTopics::epgSources(const QString &playlistId)
{
    return QStringLiteral("epg:") + playlistId;
}

bool IptvTopics::isChannels(const QString &topic)
{
    return topic.startsWith(kChannelsPrefix);
}

} // namespace zorvan
