/*
 * Answers a live search with three lists: programmes on the air, programmes starting soon, and
 * channels found by name. searchLive() trims and checks the query, runs the database searches and
 * passes each list through firstPerChannel(); the named channels first go through channelHits(),
 * which attaches the current programme.
 */
#include "app/iptv/store/search/live_search.h"

#include "app/iptv/core/search/title_match.h"
#include "app/iptv/store/database/iptv_db.h"

#include <QHash>
#include <QSet>

namespace zorvan {

namespace {

constexpr qint64 kUpcomingWindowMs = 6 * 60 * 60 * 1000;
constexpr qsizetype kMinQueryCharacters = 2;

// Keeps the first hit of each channel in the order given, so the order of the input decides which
// programme represents a channel. The key includes the playlist, as two playlists may use the same
// channel id.
QList<SearchHit> firstPerChannel(const QList<SearchHit> &hits)
{
    QSet<ChannelKey> seen;
    QList<SearchHit> out;
    for (const SearchHit &hit : hits) {
        if (!seen.contains(ChannelKey{hit.channel.playlistId, hit.channel.id})) {
            seen.insert(ChannelKey{hit.channel.playlistId, hit.channel.id});
            out.append(hit);
        }
    }
    return out;
}

// The channels found by name, each with the programme on the air at `nowMs`
// (the earliest started when several overlap), one lookup per playlist.
QList<SearchHit> channelHits(IptvDb &db, const QList<Channel> &channels, qint64 nowMs)
{
    // QHash iterates in no fixed order, so this list keeps the playlists in order of first
    // appearance for the lookups below.
    QStringList playlistOrder;
    QHash<QString, QStringList> idsByPlaylist;
    for (const Channel &channel : channels) {
        auto it = idsByPlaylist.find(channel.playlistId);
        if (it == idsByPlaylist.end()) {
            playlistOrder.append(channel.playlistId);
            it = idsByPlaylist.insert(channel.playlistId, {});
        }
        if (!it->contains(channel.id))
            it->append(channel.id);
    }
    QHash<ChannelKey, Programme> onNow;
    for (const QString &playlistId : std::as_const(playlistOrder)) {
        // The window is one millisecond wide, from nowMs to nowMs + 1, to ask only for what is on
        // at that instant.
        for (const Programme &p : db.programmes(playlistId, idsByPlaylist.value(playlistId), nowMs, nowMs + 1)) {
            const ChannelKey key{playlistId, p.channelId};
            const auto it = onNow.constFind(key);
            // On equal start times the programme seen first stays.
            if (it == onNow.constEnd() || p.startMs < it->startMs)
                onNow.insert(key, p);
        }
    }
    QList<SearchHit> hits;
    hits.reserve(channels.size());
    for (const Channel &channel : channels) {
        const auto it = onNow.constFind(ChannelKey{channel.playlistId, channel.id});
        hits.append(SearchHit{channel, it == onNow.constEnd() ? std::nullopt : std::optional<Programme>(*it)});
    }
    return hits;
}

} // namespace

LiveSearchResults searchLive(IptvDb &db, const QString &query, qint64 nowMs)
{
    const QString trimmed = query.trimmed();
    // Counts code points, not UTF-16 units: a single emoji stored as a surrogate pair has size() 2
    // but counts as 1 here, so it is too short.
    if (trimmed.toUcs4().size() < kMinQueryCharacters)
        return {};
    LiveSearchResults results;
    // Without a match expression both programme lists stay empty, yet the channel names are still
    // searched below.
    if (const std::optional<QString> match = TitleMatch::match(trimmed)) {
        results.airing = firstPerChannel(db.searchAiring(*match, nowMs));
        results.upcoming = firstPerChannel(db.searchStarting(*match, nowMs, nowMs + kUpcomingWindowMs));
    }
    const QList<Channel> named = db.searchChannels(TitleMatch::escapeLike(trimmed));
    results.channels = firstPerChannel(channelHits(db, named, nowMs));
    return results;
}

} // namespace zorvan
