/*
 * Starts music from a screen and opens the now-playing, album and artist pages. Requests that
 * fetch their tracks first take a play intent, then check after the await that it is still current
 * and the screen still mounted, and hand the list to playTracks. On TV, a successful start also
 * opens the now-playing page. That page is pushed on the content navigator, animated in, and given
 * a pop guard that plays its exit before the route is removed.
 */
#include "app/music/navigation/music_navigation.h"

#include "app/composition/context/app_context.h"
#include "app/media/media_server_client.h"
#include "app/music/services/music_log.h"
#include "app/music/services/music_playback_service.h"
#include "app/navigation/navigator.h"
#include "app/navigation/profile_navigation.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/screen_routes.h"
#include "app/services/playback/media_list_playback_launcher.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"

#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>
#include <memory>

namespace zorvan {

namespace {

// The longest motion of the theme: the now-playing page's entrance.
constexpr int nowPlayingEntranceMs = 350;
// Share of the page's height it slides: a page 800 high enters from 120 below its place and leaves
// towards the same offset.
constexpr double nowPlayingSlideFraction = 0.15;

// A play request's token, checked after every await: a later start, stop or
// the service's disposal makes it stale.
struct PlayIntent
{
    // Weak, because the service may be destroyed while a request is suspended; current() tests it
    // before calling into it.
    QPointer<MusicPlaybackService> service;
    LifeGuard::Token token;

    bool current() const { return service && !service->isDisposed() && token.alive(); }
};

// Call this before the first await of a request, so that anything started during the fetch can
// make the request stale.
PlayIntent beginIntent(MusicPlaybackService &service)
{
    return {.service = &service, .token = service.beginPlayIntent()};
}

// On TV the now-playing screen opens once music starts; elsewhere the mini
// player leads there.
void autoOpenNowPlaying(const MusicCaller &caller)
{
    // The current-track check keeps the page closed when the play call came back without music to
    // show.
    if (!caller.tv() || !caller.mounted() || !caller.service || !caller.service->hasCurrentTrack()
        || !caller.openNowPlaying)
        return;
    // Detached, so the play request finishes without waiting for the page.
    runDetached(caller.openNowPlaying(), QStringLiteral("Failed to auto-open now playing"));
}

// Answers null when there is no item, no QML engine behind it or no root navigation; the play
// functions then do nothing.
MusicPlaybackService *sessionMusicPlaybackOf(QQuickItem *from)
{
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    RootNavigation *root = engine ? RootNavigation::create(engine, nullptr) : nullptr;
    return root ? root->sessionMusicPlayback() : nullptr;
}

// An item on the content navigator to open a route page from: its top route's.
QQuickItem *contentAnchorOf(QQuickItem *from)
{
    // Falls back to `from` when no navigator is found or the top route has no item.
    Navigator *navigator = contentNavigatorOf(from);
    Route *top = navigator ? navigator->currentRoute() : nullptr;
    return top && top->item() ? top->item() : from;
}

// The item is held weakly, and route and argument by value, so that they stay valid while the task
// is suspended. `app` is a plain reference and must outlive the task.
template <typename Argument>
QCoro::Task<void> openMusicPage(AppContext &app, QPointer<QQuickItem> from, QString route, Argument argument)
{
    QQuickItem *anchor = from ? contentAnchorOf(from) : nullptr;
    if (!anchor)
        co_return;
    co_await openScreenRoute(route, app, anchor, std::move(argument));
}

} // namespace

// Bundles what the play functions need from a screen into callbacks. They watch the screen through
// a weak pointer, so the bundle may outlive it, whereas the application context and server
// provider are raw pointers that must outlive the bundle.
MusicCaller musicCallerFor(AppContext &app, QQuickItem *from)
{
    QPointer<QQuickItem> screen(from);
    MultiServerProvider *servers = &app.serverProvider();
    AppContext *application = &app;
    return MusicCaller{
            .service = sessionMusicPlaybackOf(from),
            .isMounted = [screen] { return !screen.isNull(); },
            .isTv = [] { return PlatformDetector::isTV(); },
            .clientFor = [servers](const MediaItem &item) -> std::shared_ptr<MediaServerClient> {
                const std::optional<QString> serverId = item.serverId();
                // An item without a server gets no client; playTrackWithAlbumContext then plays
                // the track alone.
                if (!serverId || serverId->isEmpty())
                    return nullptr;
                return servers->getClientForServer(*serverId);
            },
            .openNowPlaying = [application, screen]() -> QCoro::Task<void> {
                if (screen)
                    co_await zorvan::openNowPlaying(*application, screen.data());
            },
            .openArtistPage = [application, screen](MediaItem artist) -> QCoro::Task<void> {
                if (screen)
                    co_await navigateToArtist(*application, screen.data(), std::move(artist));
            },
    };
}

// Queues the track's whole album and starts at the track. The track plays alone when it has no
// album id or client, when the fetch fails, or when the fetched album does not contain it.
QCoro::Task<void> playTrackWithAlbumContext(MusicCaller caller, MediaItem track)
{
    QPointer<MusicPlaybackService> service = caller.service;
    if (!service)
        co_return;
    const PlayIntent intent = beginIntent(*service);
    const std::optional<QString> albumId = track.parentId();
    const std::shared_ptr<MediaServerClient> client = caller.clientFor ? caller.clientFor(track) : nullptr;
    if (albumId && !albumId->isEmpty() && client) {
        QList<MediaItem> album;
        // The exception is carried out of the handler because the fallback awaits, and co_await is
        // not allowed inside a catch block.
        std::exception_ptr failure;
        try {
            album = co_await client->fetchAlbumTracks(*albumId);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // A stale request ends without a log entry, since something newer has taken over.
            if (!intent.current())
                co_return;
            appLogger(lcMusic()).warning(QStringLiteral("Failed to fetch album context for track ") + track.id()
                                                 + QStringLiteral("; playing single track"),
                                         errorText(failure));
            if (!caller.mounted())
                co_return;
        } else {
            if (!caller.mounted() || !intent.current())
                co_return;
            const auto found = std::find_if(album.cbegin(), album.cend(),
                                            [&track](const MediaItem &entry) { return entry.id() == track.id(); });
            if (found != album.cend()) {
                // Copied before the album is moved into playTracks, as `found` points into that
                // list. The album's own entry is the start track, not the one passed in.
                const MediaItem start = *found;
                MusicPlayContext context{.label = track.albumTitle().value_or(QString()),
                                         .kind = MusicPlayContextKind::album};
                PlayTracksOptions options;
                options.startTrack = start;
                co_await playTracks(caller, std::move(context), std::move(album), std::move(options));
                co_return;
            }
        }
    }
    // Checked again for the paths that arrive here without playing the album.
    if (!caller.mounted() || !intent.current())
        co_return;
    MusicPlayContext context{.label = track.title().value_or(QString()), .kind = MusicPlayContextKind::tracks};
    PlayTracksOptions options;
    options.startTrack = track;
    QList<MediaItem> alone{track};
    co_await playTracks(caller, std::move(context), std::move(alone), std::move(options));
}

// Takes no play intent of its own, so a caller that awaited a fetch must check its intent before
// coming here.
QCoro::Task<void> playTracks(MusicCaller caller, MusicPlayContext context, QList<MediaItem> tracks,
                             PlayTracksOptions options)
{
    QPointer<MusicPlaybackService> service = caller.service;
    if (!service)
        co_return;
    co_await service->playFromList(std::move(context), std::move(tracks), options.shuffle,
                                   std::move(options.startTrack));
    if (caller.mounted())
        autoOpenNowPlaying(caller);
}

// Runs the fetch under a play intent and plays what it returns. A stale request drops both result
// and error. A current one passes its error to onError while the screen is mounted, or rethrows it
// to the awaiting caller when there is no handler, whether or not the screen is mounted.
QCoro::Task<void> playFetchedTracks(MusicCaller caller, MusicTracksFetch fetch, MusicPlayContext context,
                                    FetchedTracksOptions options)
{
    QPointer<MusicPlaybackService> service = caller.service;
    if (!service || !fetch)
        co_return;
    const PlayIntent intent = beginIntent(*service);
    QList<MediaItem> tracks;
    std::exception_ptr failure;
    try {
        tracks = co_await fetch();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!intent.current())
            co_return;
        if (!options.onError)
            std::rethrow_exception(failure);
        if (caller.mounted())
            options.onError(failure);
        co_return;
    }
    if (!caller.mounted() || !intent.current())
        co_return;
    // Without an onEmpty handler an empty list goes on to playTracks like any other.
    if (tracks.isEmpty() && options.onEmpty) {
        options.onEmpty();
        co_return;
    }
    PlayTracksOptions play;
    play.shuffle = options.shuffle;
    play.startTrack = std::move(options.startTrack);
    co_await playTracks(std::move(caller), std::move(context), std::move(tracks), std::move(play));
}

QCoro::Task<void> playAudioPlaylist(MusicCaller caller, std::shared_ptr<MediaServerClient> client,
                                    std::function<void(std::exception_ptr)> onError, MediaPlaylist playlist,
                                    bool shuffle, AudioPlaylistOptions options)
{
    MusicPlayContext context{.label = playlist.name, .kind = MusicPlayContextKind::playlist};
    // The closure's captures are read inside a coroutine, so the closure must outlive the task it
    // returns; playFetchedTracks keeps it in its own frame until the fetch is done.
    MusicTracksFetch fetch = [preloaded = std::move(options.preloadedItems), client,
                              id = playlist.id]() -> QCoro::Task<QList<MediaItem>> {
        if (preloaded)
            co_return QList<MediaItem>(*preloaded);
        // Thrown inside the fetch rather than checked up front, so a missing client reaches
        // onError like a failed request. Preloaded items need no client at all.
        if (!client)
            throw StateError(QStringLiteral("No client for the playlist ") + id);
        co_return co_await fetchAllPlaylistItems(client, id);
    };
    FetchedTracksOptions fetched;
    fetched.onEmpty = std::move(options.onEmpty);
    fetched.onError = std::move(onError);
    fetched.shuffle = shuffle;
    fetched.startTrack = std::move(options.startTrack);
    co_await playFetchedTracks(std::move(caller), std::move(fetch), std::move(context), std::move(fetched));
}

QCoro::Task<void> playInstantMix(MusicCaller caller, MediaItem item)
{
    QPointer<MusicPlaybackService> service = caller.service;
    if (!service)
        co_return;
    co_await service->playInstantMix(std::move(item));
    if (caller.mounted())
        autoOpenNowPlaying(caller);
}

// Fetches the artist and opens its page through the caller's callback. A failed fetch is logged
// and leaves `artist` empty, so no page opens.
QCoro::Task<void> openArtistById(MusicCaller caller, std::shared_ptr<MediaServerClient> client, QString artistId)
{
    if (!client)
        co_return;
    std::optional<MediaItem> artist;
    try {
        artist = co_await client->fetchItem(artistId);
    } catch (...) {
        appLogger(lcMusic()).warning(QStringLiteral("Failed to fetch artist ") + artistId,
                                     errorText(std::current_exception()));
    }
    if (artist && caller.mounted() && caller.openArtistPage)
        co_await caller.openArtistPage(std::move(*artist));
}

// Prefers the navigator of the enclosing profile scope and falls back to the one Navigator finds
// for the item. Null for a null item.
Navigator *contentNavigatorOf(QQuickItem *from)
{
    if (!from)
        return nullptr;
    if (ProfileNavigationScope *scope = ProfileNavigationScope::maybeOf(from); scope && scope->navigator())
        return scope->navigator();
    return Navigator::of(from);
}

void animateNowPlayingEntrance(QQuickItem &page, int durationMs)
{
    // Without a duration the page is left as it is, already in its final place.
    if (durationMs <= 0)
        return;
    // The emphasized-decelerate curve of the motion tokens.
    QEasingCurve decelerate(QEasingCurve::BezierSpline);
    decelerate.addCubicBezierSegment(QPointF(0.05, 0.7), QPointF(0.1, 1.0), QPointF(1.0, 1.0));
    // Owned by the page, so it goes when the page goes; otherwise it deletes itself once stopped.
    auto *group = new QParallelAnimationGroup(&page);
    auto *fade = new QPropertyAnimation(&page, "opacity", group);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(durationMs);
    fade->setEasingCurve(decelerate);
    auto *slide = new QPropertyAnimation(&page, "y", group);
    slide->setStartValue(page.height() * nowPlayingSlideFraction);
    slide->setEndValue(0.0);
    slide->setDuration(durationMs);
    slide->setEasingCurve(decelerate);
    page.setOpacity(0.0);
    page.setY(page.height() * nowPlayingSlideFraction);
    // animateNowPlayingExit finds a running entrance by this name among the page's direct
    // children, so the two strings must match.
    group->setObjectName(QStringLiteral("nowPlayingEntrance"));
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void animateNowPlayingExit(QQuickItem &page, int durationMs, std::function<void()> done)
{
    // An entrance still running gives way; the exit starts where it stands.
    for (auto *entrance :
         page.findChildren<QParallelAnimationGroup *>(QStringLiteral("nowPlayingEntrance"), Qt::FindDirectChildrenOnly))
        entrance->stop();
    // Without motion `done` runs before this function returns, so it must not rely on anything the
    // caller does afterwards.
    if (durationMs <= 0) {
        if (done)
            done();
        return;
    }
    const QEasingCurve accelerate(QEasingCurve::InCubic);
    auto *group = new QParallelAnimationGroup(&page);
    auto *fade = new QPropertyAnimation(&page, "opacity", group);
    // No start value is set, which makes QPropertyAnimation begin at the property's current value:
    // a page caught at opacity 0.4 fades from 0.4 instead of jumping to 1.
    fade->setEndValue(0.0);
    fade->setDuration(durationMs);
    fade->setEasingCurve(accelerate);
    auto *slide = new QPropertyAnimation(&page, "y", group);
    slide->setEndValue(page.height() * nowPlayingSlideFraction);
    slide->setDuration(durationMs);
    slide->setEasingCurve(accelerate);
    // The page is the connection's context, so `done` is not called once the page has been
    // destroyed.
    QObject::connect(group, &QAbstractAnimation::finished, &page, [done = std::move(done)] {
        if (done)
            done();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Turns a pop of the route into an animated exit. The guard refuses the first pop, starts the
// motion and has the route removed when it ends; further pops in the meantime are refused too.
// Without an item or a duration it lets the pop through.
void leaveNowPlayingWithExit(Route &route, int durationMs)
{
    // Shared, so the flag lasts from one guard call to the next and copies of the guard see the
    // same value.
    auto leaving = std::make_shared<bool>(false);
    QPointer<Route> guarded(&route);
    route.addPopGuard([guarded, leaving, durationMs] {
        if (!guarded || !guarded->item() || durationMs <= 0)
            return true;
        if (*leaving)
            return false; // on its way out already
        *leaving = true;
        QQuickItem &page = *guarded->item();
        // Navigator and route are both held weakly, as either may go while the exit runs.
        QPointer<Navigator> navigator(&guarded->navigator());
        // The page it uncovers shows through while it leaves; the pointer no
        // longer reaches the page that goes.
        page.setEnabled(false);
        if (QQuickItem *stack = page.parentItem()) {
            // The page below is the sibling whose z is exactly one lower: for a page at z 3, the
            // item at z 2 is shown.
            for (QQuickItem *below : stack->childItems()) {
                if (below != &page && below->z() == page.z() - 1)
                    below->setVisible(true);
            }
        }
        animateNowPlayingExit(page, durationMs, [navigator, guarded] {
            if (navigator && guarded)
                navigator->removeRoute(guarded);
        });
        return false;
    });
}

// Pushes the now-playing page and gives it its entrance and exit. Does nothing when that page is
// already on top, so repeated requests do not stack copies.
QCoro::Task<void> openNowPlayingOn(Navigator &navigator, NowPlayingPush push, int durationMs)
{
    QPointer<Navigator> guarded(&navigator);
    Route *top = navigator.currentRoute();
    if (!top || !top->item() || !push)
        co_return;
    if (top->item()->objectName() == screen_route::nowPlaying)
        co_return;
    // Tasks start at once: the page is on the stack when push() answers.
    QCoro::Task<QVariant> pushed = push(top->item());
    // The navigator is read again after the push. If `top` is still current or another page is
    // there, the push did not put now-playing on top, and nothing may be animated or guarded.
    Route *route = guarded ? guarded->currentRoute() : nullptr;
    if (route && route != top && route->item() && route->item()->objectName() == screen_route::nowPlaying) {
        animateNowPlayingEntrance(*route->item(), durationMs);
        leaveNowPlayingWithExit(*route, durationMs);
    }
    // Awaited last: the entrance and the pop guard have to be in place before this task suspends.
    co_await std::move(pushed);
}

QCoro::Task<void> openNowPlaying(AppContext &app, QQuickItem *from)
{
    Navigator *navigator = contentNavigatorOf(from);
    if (!navigator)
        co_return;
    // The service is looked up from the item that asked, and the request is copied into the push
    // function, which passes it to the page.
    NowPlayingScreenRequest request{.service = sessionMusicPlaybackOf(from)};
    AppContext *application = &app;
    NowPlayingPush push = [application, request](QQuickItem *anchor) {
        return openScreenRoute(screen_route::nowPlaying, *application, anchor, request);
    };
    // One duration serves both the entrance and the later exit; a value of 0 turns both motions
    // off.
    co_await openNowPlayingOn(*navigator, std::move(push),
                              app.devicePerformance().reducedDuration(nowPlayingEntranceMs));
}

// Not a coroutine itself: it returns openMusicPage's task, and `from` becomes a weak pointer in
// that call, before anything can suspend.
QCoro::Task<void> navigateToAlbum(AppContext &app, QQuickItem *from, MediaItem album)
{
    return openMusicPage(app, from, screen_route::musicAlbum, std::move(album));
}

QCoro::Task<void> navigateToArtist(AppContext &app, QQuickItem *from, MediaItem artist)
{
    return openMusicPage(app, from, screen_route::musicArtist, std::move(artist));
}

} // namespace zorvan
