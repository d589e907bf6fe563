#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/music/models/music_play_context.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

class AppContext;
class MediaServerClient;
class MusicPlaybackService;
class Navigator;
class Route;

// Whoever starts music or opens a music page: the session's music service,
// whether the caller's screen is still shown, the layout, how the caller finds
// an item's server client and opens the pages. musicCallerFor() makes the
// one of a screen of the running application; tests give their own.
struct MusicCaller
{
    QPointer<MusicPlaybackService> service;
    // The caller's screen is still shown (absent: always).
    std::function<bool()> isMounted;
    // The TV layout runs (absent: never).
    std::function<bool()> isTv;
    // The client of the item's server; none when its server is unknown or
    // has no client.
    std::function<std::shared_ptr<MediaServerClient>(const MediaItem &)> clientFor;
    // Opens the now-playing screen and completes once it is closed.
    std::function<QCoro::Task<void>()> openNowPlaying;
    // Opens the artist page of the item and completes once it is closed.
    std::function<QCoro::Task<void>(MediaItem)> openArtistPage;

    bool mounted() const { return !isMounted || isMounted(); }
    bool tv() const { return isTv && isTv(); }
};

// The caller of a screen of the running application (`from` an item of it):
// the session's music service, the TV flag, the servers' clients, the content
// navigator's pages.
MusicCaller musicCallerFor(AppContext &app, QQuickItem *from);

struct PlayTracksOptions
{
    bool shuffle = false;
    std::optional<MediaItem> startTrack;
};

using MusicTracksFetch = std::function<QCoro::Task<QList<MediaItem>>()>;

struct FetchedTracksOptions
{
    // Called instead of playing when the fetch gives no track.
    std::function<void()> onEmpty;
    // Called with a failed fetch's error; without it the failure reaches
    // the caller.
    std::function<void(std::exception_ptr)> onError;
    bool shuffle = false;
    std::optional<MediaItem> startTrack;
};

struct AudioPlaylistOptions
{
    std::function<void()> onEmpty;
    // The whole playlist when the caller has it; else it is fetched.
    std::optional<QList<MediaItem>> preloadedItems;
    std::optional<MediaItem> startTrack;
};

// Plays the track inside its album (starting at it), or alone when the album
// cannot be had: no album, no client, the track no longer in it, or the
// album fetch failed (logged). A later play request or a closed screen drops
// the result.
QCoro::Task<void> playTrackWithAlbumContext(MusicCaller caller, MediaItem track);
// Starts a queue of the tracks; on TV then opens the now-playing screen.
QCoro::Task<void> playTracks(MusicCaller caller, MusicPlayContext context, QList<MediaItem> tracks,
                             PlayTracksOptions options = {});
// Fetches, then plays as playTracks. A fetch superseded by a later play
// request, or finished after the screen closed, ends without a word.
QCoro::Task<void> playFetchedTracks(MusicCaller caller, MusicTracksFetch fetch, MusicPlayContext context,
                                    FetchedTracksOptions options = {});
// A music playlist as the queue ("playlist" context labelled with its name):
// the preloaded items, else every entry fetched in pages of 200.
QCoro::Task<void> playAudioPlaylist(MusicCaller caller, std::shared_ptr<MediaServerClient> client,
                                    std::function<void(std::exception_ptr)> onError, MediaPlaylist playlist,
                                    bool shuffle, AudioPlaylistOptions options = {});
// The server's instant mix of the item as the queue; on TV then opens the
// now-playing screen.
QCoro::Task<void> playInstantMix(MusicCaller caller, MediaItem item);
// Fetches the artist and opens its page; a failed fetch is logged and opens
// nothing.
QCoro::Task<void> openArtistById(MusicCaller caller, std::shared_ptr<MediaServerClient> client, QString artistId);

// The navigator music pages go on: the profile's (inside its navigation
// scope) when `from` is inside one, else the nearest one.
Navigator *contentNavigatorOf(QQuickItem *from);

// Pushes the now-playing page on `navigator` through `push` (given an item
// on that navigator to open it from) unless its top route is already the
// now-playing screen; the new page fades in while it slides up from 15 % of
// its height for `durationMs`, and leaves the same way reversed
// (leaveNowPlayingWithExit). Completes once that page is closed (at once
// when nothing was pushed).
using NowPlayingPush = std::function<QCoro::Task<QVariant>(QQuickItem *anchor)>;
QCoro::Task<void> openNowPlayingOn(Navigator &navigator, NowPlayingPush push, int durationMs);
// The entrance of the now-playing page; nothing for 0 ms.
void animateNowPlayingEntrance(QQuickItem &page, int durationMs);
// The entrance reversed: the page fades out while it slides down to 15 % of
// its height with an ease-in-cubic curve, then `done` runs (at once for 0 ms).
void animateNowPlayingExit(QQuickItem &page, int durationMs, std::function<void()> done);
// A pop of `route` that its guards are asked about (Back, the close button)
// first plays the exit over `durationMs`, the page beneath drawn, and then
// takes the route off; a forced pop leaves at once, and so does every pop
// for 0 ms.
void leaveNowPlayingWithExit(Route &route, int durationMs);
// The now-playing screen of the session's service on the content navigator
// of `from` (350 ms entrance, none with reduced visual effects).
QCoro::Task<void> openNowPlaying(AppContext &app, QQuickItem *from);

// The album and artist pages on the content navigator of `from`; each
// completes once the page is closed.
QCoro::Task<void> navigateToAlbum(AppContext &app, QQuickItem *from, MediaItem album);
QCoro::Task<void> navigateToArtist(AppContext &app, QQuickItem *from, MediaItem artist);

} // namespace zorvan
