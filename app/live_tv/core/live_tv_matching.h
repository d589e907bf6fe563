#pragma once

#include "app/media/playback/live_tv_support.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The keys built from live TV values and the rules that relate them: which
// channels the favourites-only guide shows, and which guide programmes belong
// to a channel. Keys are plain texts whose parts are joined with NUL.
namespace zorvan {

// The text trimmed at both ends when it holds more than white space; else none.
std::optional<QString> presentLiveTvText(const std::optional<QString> &text);

// serverId NUL liveDvrKey NUL key (absent parts as empty texts): one channel of
// one server and DVR.
QString liveTvChannelScopeKey(const LiveTvChannel &channel);
// source NUL id: two favourites with the same key are the same favourite.
QString favoriteChannelKey(const QString &source, const QString &id);

// The channels the guide shows. Unchanged unless favourites-only is on and the
// favourites are known; then the channel of each favourite, in the favourites'
// order (a favourite without a loaded channel is left out; of two channels
// with one favourite key the later one counts).
QList<LiveTvChannel>
filterLiveTvChannelsForFavorites(const QList<LiveTvChannel> &channels, const QList<FavoriteChannel> &favorites,
                                 bool favoritesKnown, bool favoritesOnly,
                                 const std::function<QString(const LiveTvChannel &)> &sourceForChannel);

// The guide provider of a channel: the last path segment of its favourite
// source ("server://<id>/<provider>"), else its lineup; none when blank.
std::optional<QString> liveTvProviderIdentifierForChannel(const LiveTvChannel &channel);

// Whether a guide programme airs on the channel: its channel identifier names
// the channel's key or identifier, the servers agree where both are known, and
// so do the guide providers.
bool liveTvProgramMatchesChannel(const LiveTvProgram &program, const LiveTvChannel &channel);
// The same with the channel's guide provider read once by a caller that
// matches many programmes against one channel.
bool liveTvProgramMatchesChannel(const LiveTvProgram &program, const LiveTvChannel &channel,
                                 const std::optional<QString> &channelProvider);

} // namespace zorvan
