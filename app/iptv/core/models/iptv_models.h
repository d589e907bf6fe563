#pragma once

#include "app/utils/enum_traits.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The values of the IPTV feature: playlists, categories, channels, guide
// programmes, guide sources, search results, what the user typed to add or
// edit a playlist and the progress of a refresh. They are plain copies: the
// engine worker makes them from its database and hands them to the UI side,
// never references into its own state. Times are milliseconds since the
// epoch (UTC); ids are texts.
namespace zorvan {

// Where a playlist is read from; the playlists table keeps `stored`.
ZORVAN_ENUM(PlaylistKind, m3u, xtream)

// How often a playlist refreshes by itself; the playlists table keeps
// `stored`.
ZORVAN_ENUM(AutoRefresh, off, h6, h12, h24)

// "M3U", "XTREAM".
QString stored(PlaylistKind kind);
// "OFF", "H6", "H12", "H24".
QString stored(AutoRefresh value);
// The refresh interval in hours, 0 for `off`.
int hours(AutoRefresh value);

// The value a stored text names: `xtream` for exactly "XTREAM", `m3u` for any
// other text or none.
PlaylistKind playlistKindFromStored(const std::optional<QString> &text);
// The value whose stored text equals `text` exactly (case included), `h6`
// for any other text or none; `h6` is also what a new playlist starts with.
AutoRefresh autoRefreshFromStored(const std::optional<QString> &text);

// What the screens see of a playlist: no secret, no Xtream server address or
// user name.
struct Playlist
{
    QString id;
    QString name;
    PlaylistKind kind = PlaylistKind::m3u;
    QString host; // display host: a host name, "Playlist", "***" or empty
    AutoRefresh autoRefresh = AutoRefresh::h6;
    int epgOffsetMinutes = 0; // within -720..720
    std::optional<qint64> lastRefreshedAt;
    std::optional<qint64> lastEpgRefreshedAt;
    std::optional<QString> lastError;
    int channelCount = 0;
    int categoryCount = 0;

    bool operator==(const Playlist &) const = default;
    QString toString() const;
};
size_t qHash(const Playlist &value, size_t seed = 0);

struct ChannelCategory
{
    QString playlistId;
    QString id; // unique within the playlist
    QString name;

    bool operator==(const ChannelCategory &) const = default;
    QString toString() const;
};
size_t qHash(const ChannelCategory &value, size_t seed = 0);

// A channel without its stream address: the UI side asks the engine for that
// at play time, so an address holding credentials stays in the engine.
struct Channel
{
    QString playlistId;
    QString id; // unique within the playlist, kept across refreshes
    QString name;
    qint64 number = 0;
    std::optional<QString> logoUrl;
    QString categoryId;

    bool operator==(const Channel &) const = default;
    QString toString() const;
};
size_t qHash(const Channel &value, size_t seed = 0);

// The HTTP request headers a playlist gives one channel's stream (an M3U's
// "#EXTVLCOPT:http-user-agent=" lines and the like), sent with that stream
// only. Each is absent or a value `checkedValue` let through.
struct StreamHeaders
{
    // Longer values are dropped (real ones are at most a few hundred).
    static constexpr qsizetype kMaxValueLength = 1024;

    std::optional<QString> userAgent;
    std::optional<QString> referrer;
    std::optional<QString> origin;

    // `text` trimmed when it may go out as a header value: 1 to
    // kMaxValueLength printable ASCII characters (no CR, LF or other control
    // character, which would let a playlist add headers of its own); else none.
    static std::optional<QString> checkedValue(const QString &text);
    bool isEmpty() const { return !userAgent && !referrer && !origin; }

    bool operator==(const StreamHeaders &) const = default;
};
size_t qHash(const StreamHeaders &value, size_t seed = 0);

// What the player opens for a channel: its address and the headers its
// playlist asks for. It leaves the engine only for playback.
struct ChannelStream
{
    QString url;
    StreamHeaders headers;

    bool operator==(const ChannelStream &) const = default;
};

// A channel's identity across playlists: favourites, recents and the
// de-duplication of search hits use it.
struct ChannelKey
{
    QString playlistId;
    QString channelId;

    bool operator==(const ChannelKey &) const = default;
    QString toString() const;
};
size_t qHash(const ChannelKey &value, size_t seed = 0);

// A guide entry, its times already shifted by the playlist's guide offset.
struct Programme
{
    QString playlistId;
    QString channelId;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> description;
    std::optional<QString> category;

    bool operator==(const Programme &) const = default;
    QString toString() const;
    // The elapsed share at `nowMs`, 0.0..1.0; a programme without a positive
    // duration counts as one millisecond long.
    double progress(qint64 nowMs) const;
};
size_t qHash(const Programme &value, size_t seed = 0);

// One guide address of a playlist. Its place among the playlist's sources is
// kept by the database alone.
struct EpgSource
{
    QString id;
    QString playlistId;
    QString url;
    bool isProvider = false; // supplied by the playlist's provider: can be disabled, not removed
    bool enabled = true;
    std::optional<qint64> lastFetchedAt;
    int programmeCount = 0;
    std::optional<QString> lastError;

    bool operator==(const EpgSource &) const = default;
    // The address shows by its host only.
    QString toString() const;
};
size_t qHash(const EpgSource &value, size_t seed = 0);

struct SearchHit
{
    Channel channel;
    std::optional<Programme> programme;

    bool operator==(const SearchHit &) const = default;
};
size_t qHash(const SearchHit &value, size_t seed = 0);

// The answer of a live search; no value equality.
struct LiveSearchResults
{
    QList<SearchHit> airing; // on the air now, title matches
    QList<SearchHit> upcoming; // starting within 6 hours, title matches
    QList<SearchHit> channels; // name matches, with the programme on now if any

    bool isEmpty() const { return airing.isEmpty() && upcoming.isEmpty() && channels.isEmpty(); }
};

// An M3U playlist as typed. `url` is kept as a secret; on an edit, a `url`
// empty after trimming keeps the stored one.
struct M3uInput
{
    QString name;
    QString url;
    QString epgUrl; // may be empty

    bool operator==(const M3uInput &) const = default;
    // Shows neither address.
    QString toString() const;
};
size_t qHash(const M3uInput &value, size_t seed = 0);

// An Xtream Codes account as typed. `password` is kept as a secret; on an
// edit, an empty one keeps the stored one.
struct XtreamInput
{
    QString name;
    QString server;
    QString username;
    QString password;

    bool operator==(const XtreamInput &) const = default;
    // Shows the server by its host and never the password.
    QString toString() const;
};
size_t qHash(const XtreamInput &value, size_t seed = 0);

using PlaylistInput = std::variant<M3uInput, XtreamInput>;
PlaylistKind kind(const PlaylistInput &input);
QString toString(const PlaylistInput &input);
size_t qHash(const PlaylistInput &value, size_t seed = 0);

// The states of one playlist refresh: connecting, channels and guide are
// running, done and failed are final.
struct RefreshConnecting
{
    bool operator==(const RefreshConnecting &) const = default;
};
struct RefreshChannels
{
    qint64 count = 0; // channels stored so far
    bool operator==(const RefreshChannels &) const = default;
};
struct RefreshGuide
{
    qint64 count = 0; // programmes read so far (repeats among them)
    bool operator==(const RefreshGuide &) const = default;
};
struct RefreshDone
{
    qint64 channelCount = 0;
    qint64 programmeCount = 0;
    bool operator==(const RefreshDone &) const = default;
};
struct RefreshFailed
{
    QString message; // ready to show
    bool operator==(const RefreshFailed &) const = default;
};
using RefreshProgress = std::variant<RefreshConnecting, RefreshChannels, RefreshGuide, RefreshDone, RefreshFailed>;
bool isFinal(const RefreshProgress &progress);
size_t qHash(const RefreshProgress &value, size_t seed = 0);

} // namespace zorvan
