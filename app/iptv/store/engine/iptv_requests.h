#pragma once

// The engine's requests, one table for both sides: each request's name on the
// wire, the types of its arguments by position and the type of its answer.
// The UI side packs a call with `IptvRequest::pack`; the backend unpacks it
// with `unpackIptvRequest` (request_args.h) and answers with `iptvAnswer`. Values cross as
// engine_values.h says: each as its own type, an absent one as an invalid
// QVariant.

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/core/xtream/xtream.h"
#include "app/iptv/store/engine/engine_values.h"

#include <QLatin1StringView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <tuple>
#include <type_traits>

namespace zorvan {

namespace iptv_requests_detail {

template <typename T>
struct IsOptional : std::false_type
{};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type
{
    using Value = T;
};

template <typename T>
QVariant toWire(const T &value)
{
    if constexpr (IsOptional<T>::value)
        return engineOptional(value);
    else
        return QVariant::fromValue(value);
}

} // namespace iptv_requests_detail

// One request: `Result` is its answer (void: none the caller reads;
// std::optional: an invalid QVariant when absent), `Args` its arguments.
template <typename Result, typename... Args>
struct IptvRequest
{
    using ResultType = Result;
    using Arguments = std::tuple<Args...>;

    QLatin1StringView method;

    QVariantList pack(const Args &...args) const { return {iptv_requests_detail::toWire(args)...}; }
};

// An answer as it crosses.
template <typename Result>
QVariant iptvAnswer(const Result &result)
{
    return iptv_requests_detail::toWire(result);
}

namespace IptvRequests {
using namespace Qt::Literals::StringLiterals;

// Playlists
inline constexpr IptvRequest<QList<Playlist>> playlists{"playlists"_L1};
inline constexpr IptvRequest<std::optional<Playlist>, QString> playlist{"playlist"_L1};
inline constexpr IptvRequest<std::optional<PlaylistInput>, QString> input{"input"_L1};
// The input and the id of the playlist it edits, if any.
inline constexpr IptvRequest<std::optional<IptvFailure>, PlaylistInput, std::optional<QString>> validate{"validate"_L1};
inline constexpr IptvRequest<QString, PlaylistInput, std::optional<QString>> save{"save"_L1};
// The playlist id and whether its channels are loaded too.
inline constexpr IptvRequest<RefreshProgress, QString, bool> refresh{"refresh"_L1};
inline constexpr IptvRequest<void> refreshStale{"refreshStale"_L1};
inline constexpr IptvRequest<void, QString> deletePlaylist{"delete"_L1};
inline constexpr IptvRequest<void, QString, AutoRefresh> setAutoRefresh{"setAutoRefresh"_L1};
// The playlist id and the offset in minutes.
inline constexpr IptvRequest<void, QString, qint64> setEpgOffset{"setEpgOffset"_L1};
inline constexpr IptvRequest<XtreamAccount, QString> xtreamAccount{"xtreamAccount"_L1};

// Guide sources: by playlist id; the others by source id.
inline constexpr IptvRequest<QList<EpgSource>, QString> epgSources{"epgSources"_L1};
inline constexpr IptvRequest<std::optional<IptvFailure>, QString, QString> addEpgSource{"addEpgSource"_L1};
inline constexpr IptvRequest<void, QString, bool> setEpgSourceEnabled{"setEpgSourceEnabled"_L1};
inline constexpr IptvRequest<void, QString> removeEpgSource{"removeEpgSource"_L1};

// Channels: the playlist id, then the category or channel id.
inline constexpr IptvRequest<QList<ChannelCategory>, QString> categories{"categories"_L1};
inline constexpr IptvRequest<QList<Channel>, QString, QString> channels{"channels"_L1};
inline constexpr IptvRequest<std::optional<Channel>, QString, QString> channel{"channel"_L1};
inline constexpr IptvRequest<ChannelStream, QString, QString> streamUrl{"streamUrl"_L1};
inline constexpr IptvRequest<QList<Channel>> favorites{"favorites"_L1};
inline constexpr IptvRequest<QSet<ChannelKey>> favoriteKeys{"favoriteKeys"_L1};
inline constexpr IptvRequest<QList<Channel>> recents{"recents"_L1};
inline constexpr IptvRequest<void, ChannelKey, bool> setFavorite{"setFavorite"_L1};
inline constexpr IptvRequest<void, ChannelKey> recordRecent{"recordRecent"_L1};

// The playlist id, its channel ids, from and to in ms since the epoch.
inline constexpr IptvRequest<QList<Programme>, QString, QStringList, qint64, qint64> programmes{"programmes"_L1};
// The query and now in ms since the epoch.
inline constexpr IptvRequest<LiveSearchResults, QString, qint64> search{"search"_L1};

// Preferences: the key, then the text or none to delete it.
inline constexpr IptvRequest<std::optional<QString>, QString> preference{"preference"_L1};
inline constexpr IptvRequest<void, QString, std::optional<QString>> setPreference{"setPreference"_L1};

inline constexpr IptvRequest<void> close{"close"_L1};
} // namespace IptvRequests

} // namespace zorvan
