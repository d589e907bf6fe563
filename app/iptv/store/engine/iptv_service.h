#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/core/xtream/xtream.h"
#include "app/iptv/store/engine/iptv_live_query.h"
#include "app/iptv/store/engine/iptv_refresh_streams.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorvan {

// How the IPTV screens reach the engine. Every value is a copy made on the
// engine's side. A call fails with `IptvFailure`, whose text is ready to
// show. The observed operations give live queries that fetch again when the
// engine announces a change of what they show.
class IptvService
{
public:
    virtual ~IptvService() = default;

    // Every playlist in the user's order; again on "playlists".
    virtual std::unique_ptr<IptvLiveQuery<QList<Playlist>>> playlists() = 0;
    virtual QCoro::Task<std::optional<Playlist>> playlist(QString id) = 0;
    // What the edit form starts from: never a secret or a guide address.
    virtual QCoro::Task<std::optional<PlaylistInput>> input(QString playlistId) = 0;
    // The problem with the input, or none when it may be saved. Changes nothing.
    virtual QCoro::Task<std::optional<IptvFailure>> validate(PlaylistInput input,
                                                             std::optional<QString> playlistId) = 0;
    // A new playlist without `playlistId`, else an edit of that one; gives its id.
    virtual QCoro::Task<QString> save(PlaylistInput input, std::optional<QString> playlistId) = 0;

    // Refreshes the playlist (its channels too unless `includeChannels` is
    // false), or joins the refresh of it under way.
    virtual std::unique_ptr<IptvRefreshStream> refresh(QString playlistId, bool includeChannels = true) = 0;
    // Whether and how a refresh of the playlist runs; sends no request.
    virtual std::unique_ptr<IptvRefreshProgressStream> refreshProgress(QString playlistId) = 0;
    // Ends once every stale playlist is refreshed.
    virtual QCoro::Task<void> refreshStale() = 0;
    virtual QCoro::Task<void> deletePlaylist(QString playlistId) = 0;
    virtual QCoro::Task<void> setAutoRefresh(QString playlistId, AutoRefresh value) = 0;
    virtual QCoro::Task<void> setEpgOffset(QString playlistId, int minutes) = 0;

    // The playlist's guide sources; again on "epg:<playlistId>".
    virtual std::unique_ptr<IptvLiveQuery<QList<EpgSource>>> epgSources(QString playlistId) = 0;
    // The problem with the address, or none when the source was added.
    virtual QCoro::Task<std::optional<IptvFailure>> addEpgSource(QString playlistId, QString url) = 0;
    virtual QCoro::Task<void> setEpgSourceEnabled(QString sourceId, bool enabled) = 0;
    virtual QCoro::Task<void> removeEpgSource(QString sourceId) = 0;

    // The Xtream account as the server reports it, whatever its status.
    virtual QCoro::Task<XtreamAccount> xtreamAccount(QString playlistId) = 0;

    // Again on "channels:<playlistId>".
    virtual std::unique_ptr<IptvLiveQuery<QList<ChannelCategory>>> categories(QString playlistId) = 0;
    virtual std::unique_ptr<IptvLiveQuery<QList<Channel>>> channels(QString playlistId, QString categoryId) = 0;
    // Again on "favorites" and on any channel list's change.
    virtual std::unique_ptr<IptvLiveQuery<QList<Channel>>> favorites() = 0;
    // Again on "favorites".
    virtual std::unique_ptr<IptvLiveQuery<QSet<ChannelKey>>> favoriteKeys() = 0;
    // Again on "recents" and on any channel list's change.
    virtual std::unique_ptr<IptvLiveQuery<QList<Channel>>> recents() = 0;
    virtual QCoro::Task<void> setFavorite(ChannelKey key, bool favorite) = 0;
    virtual QCoro::Task<void> recordRecent(ChannelKey key) = 0;

    // The programmes of those channels that overlap fromMs..toMs.
    virtual QCoro::Task<QList<Programme>> programmes(QString playlistId, QStringList channelIds, qint64 fromMs,
                                                     qint64 toMs) = 0;
    virtual QCoro::Task<LiveSearchResults> search(QString query, qint64 nowMs) = 0;
    // The address to play the channel from, with the headers its playlist
    // gives it.
    virtual QCoro::Task<ChannelStream> streamUrl(QString playlistId, QString channelId) = 0;

    virtual QCoro::Task<std::optional<QString>> preference(QString key) = 0;
    // Removes the preference when `value` is none.
    virtual QCoro::Task<void> setPreference(QString key, std::optional<QString> value) = 0;

    // Stops the engine; calls still pending fail with "Live TV stopped".
    virtual QCoro::Task<void> close() = 0;
};

} // namespace zorvan
