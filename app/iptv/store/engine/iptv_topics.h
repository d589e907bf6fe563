#pragma once

#include <QString>

namespace zorvan {

// The names the engine gives changed data. The screens' live queries fetch
// again when a name they follow arrives.
struct IptvTopics
{
    // The list of playlists or the fields of one.
    static QString playlists();
    // The favourite channels.
    static QString favorites();
    // The recently watched channels.
    static QString recents();
    // The channel list and categories of a playlist: "channels:<id>".
    static QString channels(const QString &playlistId);
    // The guide programmes of a playlist: "guide:<id>".
    static QString guide(const QString &playlistId);
    // The guide sources of a playlist: "epg:<id>".
    static QString epgSources(const QString &playlistId);

    // Whether the topic names a playlist's channel list.
    static bool isChannels(const QString &topic);
};

} // namespace zorvan
