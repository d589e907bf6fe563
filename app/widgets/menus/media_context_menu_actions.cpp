/*
 * Carries out the item menu's entries, largely as coroutines that read the item from the menu's
 * state and leave the work to the environment, its services or the media server's client. The
 * usual path is to take the item, wait for the work, show a notice and call notifyRefresh. Since a
 * wait can outlast the menu, handlers that go on with the menu afterwards test a life token before
 * touching its members and ask whether the environment is still mounted. Entries that differ in
 * one value share a helper: play and shuffle, the series, album and artist pages, and the metadata
 * editor and match pages.
 */
#include "app/widgets/menus/media_context_menu.h"

#include "app/catalog/services/watchlist_refusal.h"
#include "app/downloads/services/download_provider_actions.h"
#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/music/services/music_playback_service.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/media_parts/item_actions_log.h"

#include <QPointer>
#include <QUrl>

namespace zorvan {

// The playback, watch-state, navigation and inspection entries of the item
// menu. Each runs while the menu's guard is held; an error that escapes
// reaches the menu's catch-all.

namespace {

// Plays `item` in an external player: its downloaded file when `downloaded`
// and the file is there, else the stream. Needs nothing of the menu.
QCoro::Task<void> launchMenuItemInExternalPlayer(std::shared_ptr<MediaContextMenuEnvironment> env,
                                                 std::shared_ptr<MediaServerClient> client, MediaItem item,
                                                 bool downloaded)
{
    if (downloaded) {
        // The flag says that a download is known, not that its file can be found. An empty path
        // therefore falls through to the stream below.
        const std::optional<QString> path = co_await env->downloadedVideoFilePath(item.globalKey());
        // The mount test follows the wait because the page can go during the lookup. If it has
        // gone, the second test below fails as well and nothing is launched.
        if (path && env->isMounted()) {
            // A plain path becomes a file URL with its spaces, "#" and "?"
            // encoded, so that the player opens that file and not a part of it.
            const QString url =
                    path->contains(u"://") ? *path : QString::fromLatin1(QUrl::fromLocalFile(*path).toEncoded());
            const std::optional<QString> videoUrl = url;
            co_await env->launchExternalPlayer(client, item, videoUrl);
            co_return;
        }
    }
    if (env->isMounted()) {
        // The empty optional tells the launcher that there is no local file to open.
        const std::optional<QString> streamed;
        co_await env->launchExternalPlayer(client, item, streamed);
    }
}

// Opens the show page of `related`, the show of the menu's `item`.
QCoro::Task<void> openMenuItemShow(std::shared_ptr<MediaContextMenuEnvironment> env, MediaItem item, MediaItem related)
{
    MediaDetailRouteArgs args = mediaDetailNavigationTargetFor(item, false, related, &env->texts());
    co_await env->openMediaDetail(std::move(args));
}

} // namespace

// ---- collections, playlists and shows

QCoro::Task<void> MediaContextMenuState::handlePlay()
{
    co_await launchCollectionOrPlaylist(false);
}

QCoro::Task<void> MediaContextMenuState::handleShuffle()
{
    co_await launchCollectionOrPlaylist(true);
}

namespace {

// Audio playlists play as music; failures and an empty list show as notices.
QCoro::Task<void> playAudioPlaylistAsMusic(std::shared_ptr<MediaContextMenuEnvironment> env,
                                           std::shared_ptr<MediaServerClient> client, MediaPlaylist list, bool shuffle)
{
    // The callbacks capture the id and the environment by value, so they depend neither on this
    // coroutine's frame nor on the menu when they run. The log gets the full error text, the
    // notice the version meant for display.
    const QString id = list.id;
    auto onError = [env, id](std::exception_ptr error) {
        appLogger(lcItemActions()).warning(QStringLiteral("Failed to fetch audio playlist ") + id, errorText(error));
        env->showSnackBar(env->texts().messages()->errorLoading({.error = displaySafeErrorText(error)}),
                          SnackBarType::error);
    };
    auto onEmpty = [env] {
        env->showSnackBar(env->texts().messages()->failedToCreatePlayQueueNoItems(), SnackBarType::error);
    };
    co_await env->playAudioPlaylist(std::move(client), list, shuffle, std::move(onError), std::move(onEmpty));
}

} // namespace

// Chooses between two launch paths. A playlist whose mediaType is "audio" goes to the music
// player; other playlists, and collections, for which playlist() is empty, go to the environment's
// general launcher.
QCoro::Task<void> MediaContextMenuState::launchCollectionOrPlaylist(bool shuffle)
{
    // This copy lives in the coroutine frame and keeps the environment alive across the wait, even
    // if the menu and its m_env are destroyed meanwhile.
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const std::optional<MediaPlaylist> list = playlist();
    // QCoro tasks start as soon as they are created, so the conditional must create just the one
    // that is wanted; creating both and then choosing would start both.
    QCoro::Task<void> launch = list && list->mediaType == u"audio"
            ? playAudioPlaylistAsMusic(env, getMediaClientForItem(), *list, shuffle)
            : env->launchCollectionOrPlaylist(m_config.item, shuffle);
    co_await std::move(launch);
}

QCoro::Task<void> MediaContextMenuState::handleShufflePlayWithQueue()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    if (std::optional<MediaItem> item = mediaItem())
        co_await env->launchShuffledShow(std::move(*item));
}

// ---- playback

QCoro::Task<void> MediaContextMenuState::handlePlayFromBeginning()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const std::optional<MediaItem> item = mediaItem();
    if (!item || !env->isMounted())
        co_return;
    // The offset is cleared on a copy, so the menu's own item keeps its resume position. An item
    // stopped at 2520000 ms (42 minutes) is handed over with 0.
    MediaItem fromStart = item->copyWith({.viewOffsetMs = qint64(0)});
    co_await env->playFromBeginning(std::move(fromStart));
}

void MediaContextMenuState::handlePlayTrailer()
{
    if (m_config.onPlayTrailer)
        m_config.onPlayTrailer();
}

// The result comes from the environment's version prompt; without an item it is false and no
// prompt appears.
QCoro::Task<bool> MediaContextMenuState::handlePlayVersion()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return false;
    co_return co_await env->promptAndPlayVersion(std::move(*item));
}

QCoro::Task<void> MediaContextMenuState::handlePlayExternal()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    if (!env->supportsExternalPlayers())
        co_return;
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    // The raw downloads pointer is used before the first wait and not kept beyond it. A null
    // pointer counts as not downloaded, which leads to the stream.
    DownloadProviderActions *downloads = env->downloads();
    std::shared_ptr<MediaServerClient> client = getMediaClientForItem();
    const bool downloaded = downloads && downloads->isDownloaded(item->globalKey());
    // The environment is moved away here, so everything that needs it, such as the downloads
    // lookup, has to come before this call.
    co_await launchMenuItemInExternalPlayer(std::move(env), std::move(client), *item, downloaded);
}

// ---- watch state

QCoro::Task<void> MediaContextMenuState::handleSetWatched(bool watched)
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    // The token outlives the menu and tells whether it still exists. After a wait it must be
    // tested before a member such as notifyRefresh is used, since `this` may dangle by then.
    const LifeGuard::Token life = m_life.token();
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    const auto *t = env->texts().messages();
    // The offline path needs a server id. An offline item without one takes the online path below,
    // where a skipped mark is reported as an error.
    if (env->isOfflineMode() && item->serverId()) {
        // The second argument marks the change as an offline one. There is no catch here, so an
        // error leaves the handler without a notice from it.
        co_await env->setWatched(*item, true, watched);
        if (!life.alive() || !env->isMounted())
            co_return;
        env->showSnackBar(watched ? t->markedAsWatchedOffline() : t->markedAsUnwatchedOffline(), SnackBarType::info);
        notifyRefresh(*item);
        co_return;
    }
    // The action captures copies and not `this`, so it can run to its end whatever becomes of the
    // menu.
    const MediaItem target = *item;
    auto action = [env, target, watched]() { return env->setWatched(target, false, watched); };
    const QString message = watched ? t->markedAsWatched() : t->markedAsUnwatched();
    co_await executeAction(std::move(action), message);
}

// Runs a watch-state action and turns its end into one notice: an exception or a skipped outcome
// gives an error, another outcome gives `message` and a refresh. The action is taken by value so
// that its captures stay in this frame while its task is suspended.
QCoro::Task<void> MediaContextMenuState::executeAction(std::function<QCoro::Task<WatchMarkOutcome>()> action,
                                                       QString message)
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    WatchMarkOutcome outcome = WatchMarkOutcome::skipped;
    try {
        outcome = co_await action();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // With the menu or page gone the error is dropped, as there is nowhere left to show it.
        if (life.alive() && env->isMounted())
            env->showSnackBar(env->texts().messages()->errorLoading({.error = displaySafeErrorText(error)}),
                              SnackBarType::error);
        co_return;
    }
    if (!life.alive() || !env->isMounted())
        co_return;
    // A mark that reached no server is not reported as done.
    if (outcome == WatchMarkOutcome::skipped) {
        env->showSnackBar(env->texts().errors()->noClientAvailable(), SnackBarType::error);
        co_return;
    }
    env->showSnackBar(message, SnackBarType::success);
    // The item is read again after the action, so the refresh carries the menu's present item and
    // not a copy taken before the wait.
    if (const std::optional<MediaItem> fresh = mediaItem())
        notifyRefresh(*fresh);
}

QCoro::Task<void> MediaContextMenuState::handleRemoveFromContinueWatching()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    try {
        co_await env->removeFromContinueWatching(*item);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.alive() && env->isMounted())
            env->showSnackBar(env->texts().messages()->errorLoading({.error = displaySafeErrorText(error)}),
                              SnackBarType::error);
        co_return;
    }
    if (!life.alive() || !env->isMounted())
        co_return;
    env->showSnackBar(env->texts().messages()->removedFromContinueWatching(), SnackBarType::success);
    // A host that supplies its own removal callback gets that call in place of the general
    // refresh, not in addition to it. The member is read after the life test above, which it
    // depends on.
    if (m_config.onRemoveFromContinueWatching)
        m_config.onRemoveFromContinueWatching();
    else
        notifyRefresh(*item);
}

// ---- pages

QCoro::Task<void> MediaContextMenuState::handleDetails()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    std::optional<MediaItem> item = mediaItem();
    if (!item || !env->isMounted())
        co_return;
    // The details page may call this long after the handler has been left, so the token is tested
    // inside the callback, before the captured `this` is used.
    auto onRefresh = [this, life](const MediaItem &changed) {
        if (life.alive())
            notifyRefresh(changed);
    };
    co_await env->navigateToMediaItemDetails(std::move(*item), std::move(onRefresh));
}

// Fetches the item with `relatedId`, hands it with the menu's item to `open`, then refreshes the
// menu's item. A missing id, a missing item or an empty fetch ends it silently. An error from the
// fetch or from `open` gives a notice such as "Error: timed out", built from the prefix and the
// error text.
QCoro::Task<void>
MediaContextMenuState::navigateToRelated(std::optional<QString> relatedId,
                                         std::function<QCoro::Task<void>(MediaItem item, MediaItem related)> open,
                                         QString errorPrefix)
{
    if (!relatedId)
        co_return;
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    std::shared_ptr<MediaServerClient> client = getMediaClientForItem();
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    try {
        const std::optional<MediaItem> related = co_await client->fetchItem(*relatedId);
        // The tests sit between the fetch and `open`, so a slow answer does not open a page for a
        // menu that has already gone.
        if (!related || !life.alive() || !env->isMounted())
            co_return;
        co_await open(*item, *related);
        // Just the life token is tested here, because notifyRefresh needs the menu itself and no
        // notice is shown.
        if (life.alive())
            notifyRefresh(*item);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.alive() && env->isMounted())
            env->showSnackBar(errorPrefix + QStringLiteral(": ") + displaySafeErrorText(error), SnackBarType::error);
    }
}

QCoro::Task<void> MediaContextMenuState::handleSeries()
{
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    // A season's parent is its show, while an episode reaches the show through its season and so
    // needs the grandparent. If the id is empty, navigateToRelated does nothing.
    const std::optional<QString> showId = item->isSeason() ? item->parentId() : item->grandparentId();
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    auto open = [env](MediaItem item, MediaItem related) {
        return openMenuItemShow(env, std::move(item), std::move(related));
    };
    const QString errorPrefix = env->texts().messages()->errorLoadingSeries();
    co_await navigateToRelated(showId, std::move(open), errorPrefix);
}

// ---- music

QCoro::Task<void> MediaContextMenuState::handleMusicAlbum()
{
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    // The first argument, the menu's item, is ignored because the album page needs just the
    // fetched album. The lambda returns the environment's task and is no coroutine itself.
    auto open = [env](MediaItem, MediaItem album) { return env->navigateToAlbum(std::move(album)); };
    co_await navigateToRelated(item->parentId(), std::move(open), env->texts().common()->error());
}

QCoro::Task<void> MediaContextMenuState::handleMusicArtist()
{
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    // The artist is one level above an album and two above a track. Other kinds give no id, so the
    // entry then does nothing.
    const std::optional<QString> artistId = item->kind() == MediaKind::album ? item->parentId()
            : item->kind() == MediaKind::track                               ? item->grandparentId()
                                                                             : std::nullopt;
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    auto open = [env](MediaItem, MediaItem artist) { return env->navigateToArtist(std::move(artist)); };
    co_await navigateToRelated(artistId, std::move(open), env->texts().common()->error());
}

// Returns a function that fetches the tracks when called, so the caller decides when the request
// starts. The client is looked up now and captured with the item, which leaves the function
// independent of the menu. The lambda is a coroutine whose captures live in the function object,
// not in the frame, so a caller must keep that object until the task has finished.
std::function<QCoro::Task<QList<MediaItem>>()> MediaContextMenuState::musicTracksFor(MediaItem item) const
{
    std::shared_ptr<MediaServerClient> client = getMediaClientForItem();
    return [client, item]() -> QCoro::Task<QList<MediaItem>> {
        if (item.kind() == MediaKind::album)
            co_return co_await client->fetchAlbumTracks(item.id());
        if (item.kind() == MediaKind::artist)
            co_return co_await client->fetchPlayableDescendants(item.id());
        // A track needs no request: it becomes a list of one, as does any kind other than album
        // and artist.
        co_return QList<MediaItem>{item};
    };
}

QCoro::Task<void> MediaContextMenuState::handleMusicPlay()
{
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    // Used by the fetched branch below. A track takes the other branch, so its "album" kind here
    // has no effect.
    const MusicPlayContext context{.label = item->displayTitle(),
                                   .kind = item->kind() == MediaKind::artist ? MusicPlayContextKind::artist
                                                                             : MusicPlayContextKind::album};
    QCoro::Task<void> play = item->kind() == MediaKind::track ? env->playTrackWithAlbumContext(*item)
                                                              : env->playFetchedTracks(musicTracksFor(*item), context);
    co_await std::move(play);
}

namespace {

// Adds the fetched tracks after the current one or at the end, unless a new
// queue started meanwhile.
QCoro::Task<void> enqueueMusic(std::shared_ptr<MediaContextMenuEnvironment> env, QPointer<MusicPlaybackService> service,
                               std::function<QCoro::Task<QList<MediaItem>>()> fetchTracks, bool next)
{
    // The service must not be null on entry; handleMusicEnqueue tests that. The token has to be
    // taken before the fetch, since one taken afterwards would belong to whatever queue is playing
    // by then.
    const LifeGuard::Token queue = service->currentQueue();
    // The QPointer turns null when the service is destroyed, so it is tested along with the token.
    // If an album of 12 tracks is being fetched and a new queue starts, the token is dead and the
    // 12 tracks are dropped.
    const auto unchanged = [&service, queue] { return service && queue.alive(); };
    QList<MediaItem> tracks;
    std::exception_ptr failure;
    try {
        tracks = co_await fetchTracks();
    } catch (...) {
        // The error is kept and judged after the handler, by the same test as a successful fetch;
        // it is thrown on only if the request still matters.
        failure = std::current_exception();
    }
    if (failure) {
        // A newer queue made the request moot: dropped without a word.
        if (env->isMounted() && unchanged())
            std::rethrow_exception(failure);
        co_return;
    }
    // An empty list ends here without a notice and leaves the queue as it was.
    if (!env->isMounted() || !unchanged() || tracks.isEmpty())
        co_return;
    if (next)
        co_await service->addNext(std::move(tracks));
    else
        co_await service->addToEnd(std::move(tracks));
}

} // namespace

QCoro::Task<void> MediaContextMenuState::handleMusicEnqueue(bool next)
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    QPointer<MusicPlaybackService> service = env->musicPlayback();
    const std::optional<MediaItem> item = mediaItem();
    if (!service || !item)
        co_return;
    co_await enqueueMusic(env, service, musicTracksFor(*item), next);
}

QCoro::Task<void> MediaContextMenuState::handleMusicInstantMix()
{
    if (const std::optional<MediaItem> item = mediaItem())
        co_await m_env->playInstantMix(*item);
}

// ---- inspection and rating

QCoro::Task<void> MediaContextMenuState::showFileInfo()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    std::shared_ptr<MediaServerClient> client = getMediaClientForItem();
    std::optional<MediaItem> item = mediaItem();
    if (!item || !env->isMounted())
        co_return;
    co_await env->showFileInfo(std::move(client), std::move(*item));
}

QCoro::Task<void> MediaContextMenuState::showRatingSheet()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    const std::optional<MediaItem> item = mediaItem();
    if (!item || !env->isMounted())
        co_return;
    try {
        // The client lookup sits inside the try, so an error thrown by it is shown in the same way
        // as one from the sheet.
        std::shared_ptr<MediaServerClient> client = getMediaClientForItem();
        const MediaItem rated = *item;
        // A change saved after the sheet (and this menu) closed still reaches
        // the page: the host's refresh is kept, not the menu. Hosts guard
        // their own refresh against having gone.
        auto onChanged = [refresh = m_config.onRefresh, rated] {
            if (refresh)
                refresh(rated);
        };
        co_await env->showRatingSheet(rated, std::move(client), std::move(onChanged));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.alive() && env->isMounted())
            env->showSnackBar(env->texts().messages()->errorLoading({.error = displaySafeErrorText(error)}),
                              SnackBarType::error);
    }
}

// ---- watchlist

QCoro::Task<void> MediaContextMenuState::handleWatchlistToggle(Facts facts, bool focusFirst)
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    // Null means that there is no watchlist to change, and the toggle ends silently. The pointer
    // is used across several waits, with `env` held in this frame throughout.
    MediaMenuWatchlist *watchlist = env->watchlist();
    const std::optional<MediaItem> item = mediaItem();
    if (!watchlist || !item)
        co_return;
    const auto *t = env->texts().explore();
    QList<MediaWatchlistCandidate> candidates;
    try {
        candidates = co_await watchlist->candidatesFor(*item, facts.client);
    } catch (...) {
        // The failure is logged even when the menu has gone; only the notice depends on it still
        // being there.
        appLogger(lcItemActions())
                .warning(QStringLiteral("Watchlist candidate resolution failed"), errorText(std::current_exception()));
        if (life.alive() && env->isMounted())
            env->showSnackBar(t->watchlistUpdateFailed(), SnackBarType::error);
        co_return;
    }
    if (!life.alive() || !env->isMounted())
        co_return;
    if (candidates.isEmpty()) {
        env->showSnackBar(t->watchlistNoMatch(), SnackBarType::info);
        co_return;
    }
    MediaWatchlistCandidate chosen;
    bool add = false;
    // A sole candidate takes its direction from the facts the menu was built with. With several,
    // the picked one's own state decides: if the facts say "on the watchlist" but the picked
    // source has onWatchlist false, the item is added there.
    if (candidates.size() == 1) {
        chosen = candidates.first();
        add = !facts.onWatchlist;
    } else {
        const std::optional<MediaWatchlistCandidate> picked =
                co_await watchlist->chooseSource(candidates, focusFirst, m_anchor);
        // An empty pick means that no source was chosen, so nothing is changed and no notice
        // appears.
        if (!picked || !life.alive() || !env->isMounted())
            co_return;
        chosen = *picked;
        add = !picked->onWatchlist;
    }
    try {
        const bool changed = co_await watchlist->mutate(*item, chosen, add);
        // A false result means that nothing changed, so no success is claimed.
        if (!changed || !life.alive() || !env->isMounted())
            co_return;
        env->showSnackBar(add ? t->addedToWatchlist() : t->removedFromWatchlist(), SnackBarType::success);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        appLogger(lcItemActions()).warning(QStringLiteral("Watchlist update failed"), errorText(failure));
        if (life.alive() && env->isMounted())
            env->showSnackBar(watchlistChangeFailureText(env->texts(), failure), SnackBarType::error);
    }
}

// ---- metadata

QCoro::Task<void> MediaContextMenuState::openItemPage(ItemPageOpener open)
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    const std::optional<MediaItem> item = mediaItem();
    if (!item || !env->isMounted())
        co_return;
    // std::shared_ptr has no "->*" operator, so the pointer is dereferenced before the member
    // function is called through it.
    co_await ((*env).*open)(*item);
    // The refresh follows whenever the opener's task ends without an error, without asking whether
    // the item was changed.
    if (life.alive())
        notifyRefresh(*item);
}

QCoro::Task<void> MediaContextMenuState::handleEditMetadata()
{
    // No wait happens here, so this is a plain function that passes on the helper's task; the
    // member pointer names the page to open.
    return openItemPage(&MediaContextMenuEnvironment::openMetadataEditor);
}

QCoro::Task<void> MediaContextMenuState::handleMatch()
{
    return openItemPage(&MediaContextMenuEnvironment::openPlexMatch);
}

QCoro::Task<void> MediaContextMenuState::handleUnmatch()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    const auto *t = env->texts().matchScreen();
    ConfirmDialogRequest request{
            .title = t->unmatch(), .message = t->unmatchConfirm(), .confirmText = t->unmatch(), .isDestructive = true};
    // The question comes before the client lookup and the request, so a refusal costs nothing. The
    // menu may go while the dialog is open, hence the life test before getClientForItem, a member,
    // is called.
    const bool confirmed = co_await env->showConfirmDialog(std::move(request));
    if (!confirmed || !life.alive() || !env->isMounted())
        co_return;
    std::shared_ptr<MediaServerClient> client = getClientForItem();
    try {
        const bool unmatched = co_await env->unmatchItem(std::move(client), *item);
        if (!life.alive() || !env->isMounted())
            co_return;
        // A request that ends with false gives the fixed failure text and no refresh, while one
        // that throws is shown below with its own error text.
        if (unmatched) {
            env->showSnackBar(t->unmatchSuccess(), SnackBarType::success);
            notifyRefresh(*item);
        } else {
            env->showSnackBar(t->unmatchFailed(), SnackBarType::error);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.alive() && env->isMounted())
            env->showSnackBar(env->texts().messages()->errorLoading({.error = displaySafeErrorText(error)}),
                              SnackBarType::error);
    }
}

} // namespace zorvan
