// Moving the open player to another item in place: next and previous, a
// restart of the current item when "previous" comes late, any item of the
// queue; what goes with the user to the new item (version, quality, tracks,
// scoped preferences); and the neighbours of the playing item (the server's
// play queue of a Plex show, the downloads of an offline show).

#include "app/screens/video_player/video_player_episodes.h"
#include "app/screens/video_player/episode_queue_rules.h"
#include "app/screens/video_player/playback_error_rules.h"
#include "app/screens/video_player/source_switch_rules.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_picture.h"
#include "app/screens/video_player/video_player_prompts.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/downloads/services/download_provider.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/playback/video_filter_manager.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/services/watch/episode_navigation_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

VideoPlayerEpisodes::VideoPlayerEpisodes(VideoPlayerScreenState &screen)
    : QObject(&screen), m_screen(screen), m_episodeNavigationService(std::make_shared<EpisodeNavigationService>())
{}

VideoPlayerEpisodes::~VideoPlayerEpisodes() = default;

// ---- next, previous, restart -----------------------------------------------

QCoro::Task<void> VideoPlayerEpisodes::playNext()
{
    // The loading flag makes a second press a no-op while the first switch is under way;
    // clearEpisodeLoadingFlags() lifts it again.
    if (!m_screen.watchTogetherBridge()->canNavigateMediaItems() || !m_screen.isOpen() || !m_nextEpisode
        || m_isLoadingNext)
        co_return;
    // Read before anything is changed, so that the retry prompt learns whether the item had
    // already completed when this call began.
    const bool afterCompletion = m_screen.prompts()->completionLatch().isLatched();
    if (m_screen.prompts()->autoPlayTimer())
        m_screen.prompts()->autoPlayTimer()->stop();
    m_screen.prompts()->unfocusPlayNextPrompt();
    m_screen.prompts()->dismissStillWatching();
    // A copy, because commitAdjacentEpisodes() can replace m_nextEpisode while the switch is
    // awaited.
    const MediaItem next = *m_nextEpisode;
    m_screen.watchTogetherBridge()->notifyWatchTogetherMediaChange(next);
    m_screen.update([&] {
        m_isLoadingNext = true;
        m_screen.prompts()->setShowPlayNextDialog(false);
    });
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const MediaReloadOutcome outcome = co_await navigateToEpisodeOutcome(next);
    // Only a failed switch brings up the retry prompt. A rejected one does not, for instance when
    // there was no player and the whole route is being replaced instead.
    if (alive.alive() && outcome == MediaReloadOutcome::failed)
        co_await m_screen.prompts()->presentPlayNextRetryPrompt(afterCompletion);
}

QCoro::Task<void> VideoPlayerEpisodes::playPrevious()
{
    if (!m_screen.watchTogetherBridge()->canNavigateMediaItems() || !m_previousEpisode || m_isLoadingPrevious)
        co_return;
    const MediaItem previous = *m_previousEpisode;
    m_screen.watchTogetherBridge()->notifyWatchTogetherMediaChange(previous);
    m_screen.update([&] { m_isLoadingPrevious = true; });
    // The outcome is dropped: going back offers no retry prompt as playNext() does. An exception
    // has by then been logged and shown by navigateToEpisodeOutcome().
    co_await navigateToEpisodeOutcome(previous);
}

QCoro::Task<void> VideoPlayerEpisodes::restartOrPlayPrevious()
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!m_screen.watchTogetherBridge()->canNavigateMediaItems() || !m_screen.isOpen() || !player
        || m_isLoadingPrevious)
        co_return;
    // Goes back only when playback is still early enough and a previous episode exists. In the
    // other cases, including an early press on the first episode, the current item restarts below.
    if (!shouldRestartBeforePreviousItem(player->currentPosition()) && m_previousEpisode) {
        co_await playPrevious();
        co_return;
    }
    if (m_screen.prompts()->autoPlayTimer())
        m_screen.prompts()->autoPlayTimer()->stop();
    m_screen.prompts()->unfocusPlayNextPrompt();
    m_screen.prompts()->dismissStillWatching();
    m_screen.update([&] {
        m_screen.prompts()->setShowPlayNextDialog(false);
        // The item starts over, so its completion no longer counts. Left latched, a later
        // playNext() would still pass afterCompletion as true to the retry prompt.
        m_screen.prompts()->completionLatch().reset();
    });
    const PlayerDuration target = clampSeekPosition(*player, PlayerDuration(0));
    const LifeGuard::Token alive = m_screen.screenLife().token();
    co_await m_screen.mediaControls()->seekPlayback(target);
    // During the seek the screen may have closed or the player may have been replaced. Comparing
    // the shared pointers keeps this seek from being announced to Watch Together on behalf of
    // another player.
    if (!alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player)
        co_return;
    m_screen.watchTogetherBridge()->notifyWatchTogetherSeek(target);
    m_screen.mediaControls()->updateMediaControlsPlaybackState();
}

QCoro::Task<void> VideoPlayerEpisodes::navigateToEpisode(MediaItem item)
{
    co_await navigateToEpisodeOutcome(std::move(item));
}

QCoro::Task<MediaReloadOutcome> VideoPlayerEpisodes::navigateToEpisodeOutcome(MediaItem item)
{
    m_lastPlaybackFailureReason.reset();
    // With no player there is nothing to reload in place, so an open screen is replaced by a new
    // player route. That runs detached, and the caller gets rejected at once, without waiting for
    // the new route.
    if (!m_screen.sharedPlayer()) {
        if (m_screen.isOpen())
            runDetached(replaceScreenWithPlayer(item), QStringLiteral("Player route replacement failed"));
        co_return MediaReloadOutcome::rejected;
    }
    const LifeGuard::Token alive = m_screen.screenLife().token();
    try {
        const QList<MediaVersion> versions = m_screen.session()->availableVersions();
        std::optional<QString> signature;
        // The selected index may lie outside the list, for example 2 with two versions; the
        // signature then stays empty. When present, it describes the chosen version by its
        // properties, as a position alone need not mean the same version in the next item.
        if (m_screen.session()->effectiveSelectedMediaIndex() >= 0
            && m_screen.session()->effectiveSelectedMediaIndex() < versions.size())
            signature = versions[m_screen.session()->effectiveSelectedMediaIndex()].signature();
        SettingsService *settings = m_screen.settingsOrNull();
        // When the server's track selections are followed, no track of the current item is carried
        // over. Without a settings service this is false, and the tracks go along.
        const bool followServer = settings && settings->read(SettingsService::followServerTrackSelections);

        MediaReloadRequest request{.item = item,
                                   .carryTracks = !followServer,
                                   .reason = QStringLiteral("episode navigation"),
                                   .preferredVersionSignature = signature,
                                   .qualityPreset = m_screen.session()->selectedQualityPreset(),
                                   .selectedMediaIndex = m_screen.session()->effectiveSelectedMediaIndex(),
                                   .useCurrentAudioStreamSelection = false};
        if (!followServer) {
            request.preservedAudioTrack = m_screen.session()->userSelectedAudioTrack();
            const TrackSelection &shown = m_screen.sharedPlayer()->state().track;
            // The session's own selection is handed on together with the track the player shows,
            // since the two can differ. Without a session there is only the player's state to go
            // by.
            const std::optional<PlaybackSubtitleSelection> selection = m_screen.session()->playbackSession()
                    ? m_screen.session()->playbackSession()->subtitleSelection
                    : std::nullopt;
            std::optional<SubtitlePreference> declined;
            // Set only when subtitles are off although the preference behind the selection asks
            // for some. Off by preference, or off with no preference, leaves it empty, so the two
            // kinds of "off" stay distinguishable for the next item.
            if (selection && selection->isOff() && selection->preference && !selection->preference->isOff())
                declined = selection->preference;
            request.preservedSubtitleTrack = subtitlePreferenceForItemChange(
                    selection ? std::optional<SubtitleTrack>(selection->track) : std::nullopt, selection.has_value(),
                    shown.subtitle, m_screen.session()->userSubtitlePreference(), declined);
            // has_value() is passed beside the track because a selection can exist without a
            // secondary track; an empty track alone would not tell that from having no selection
            // at all. There is no declined preference on the secondary side.
            request.preservedSecondarySubtitleTrack = subtitlePreferenceForItemChange(
                    selection ? selection->secondaryTrack : std::nullopt, selection.has_value(),
                    shown.secondarySubtitle, m_screen.session()->userSecondarySubtitlePreference(), std::nullopt);
        }
        const MediaReloadOutcome outcome = co_await m_screen.session()->reloadMediaInPlace(std::move(request));
        co_return outcome;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        appLogger(lcVideoPlayer()).error(QStringLiteral("Failed to navigate to the next item"), errorText(error));
        // The error is logged in either case, but the flags and the message belong to the screen.
        // Clearing the flags is what lets next and previous work again after the failure.
        if (alive.alive()) {
            clearEpisodeLoadingFlags();
            if (m_screen.isOpen() && m_screen.environment().app)
                m_screen.showMessage(m_screen.environment().app->texts().current()->messages()->errorLoading(
                                             {.error = userErrorText(error)}),
                                     true);
        }
        // Returned rather than thrown, so that playNext() can offer its retry prompt.
        co_return MediaReloadOutcome::failed;
    }
}

QCoro::Task<void> VideoPlayerEpisodes::replaceScreenWithPlayer(MediaItem item)
{
    // Set before the wait, because this screen can be disposed while the new route is opening and
    // its dispose goes by the mark.
    m_isReplacingRoute = true;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    try {
        // Without a launch context nothing is opened. Control then falls to the end, where the
        // screen is still open and the mark and the loading flags are cleared again.
        if (m_screen.environment().launchContext) {
            if (std::shared_ptr<VideoPlayerLaunchContext> context = m_screen.environment().launchContext()) {
                VideoPlayerLaunchOptions options{.isOffline = m_screen.args().isOffline, .usePushReplacement = true};
                co_await navigateToVideoPlayer(std::move(context), std::move(item), options);
            }
        }
    } catch (...) {
        // The replacement failed and this screen stays in use, so the mark has to go; otherwise a
        // later dispose would leave the display to a route that does not exist. The error travels
        // on to the detached runner.
        if (alive.alive() && m_screen.isOpen()) {
            m_isReplacingRoute = false;
            clearEpisodeLoadingFlags();
        }
        throw;
    }
    // A screen that went stays marked, so its dispose leaves the display to the new route.
    if (!alive.alive() || !m_screen.isOpen())
        co_return;
    m_isReplacingRoute = false;
    clearEpisodeLoadingFlags();
}

void VideoPlayerEpisodes::clearEpisodeLoadingFlags()
{
    // Nothing to clear means no update() of the screen.
    if (!m_isLoadingNext && !m_isLoadingPrevious)
        return;
    // On a closed screen the fields are set directly, without going through update().
    if (!m_screen.isOpen()) {
        m_isLoadingNext = false;
        m_isLoadingPrevious = false;
        return;
    }
    m_screen.update([&] {
        m_isLoadingNext = false;
        m_isLoadingPrevious = false;
    });
}

void VideoPlayerEpisodes::showChromeForSwappedItem()
{
    if (m_screen.isOpen())
        m_screen.chromeController()->show({.focusPlayPause = true});
}

QCoro::Task<void> VideoPlayerEpisodes::reapplyScopedPlayerPrefsForItemChange(MediaItem item, MediaItem previousItem)
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    SettingsService *settings = m_screen.settingsOrNull();
    // Each setting below is resolved for the old and the new item, and only a difference is
    // applied. With an audio offset of 250 before and 0 after, the delay is set from 0; with 250
    // on both sides the player is not called.
    if (!player || !settings)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    try {
        const std::optional<MediaItem> next = item;
        const std::optional<MediaItem> previous = previousItem;
        const qint64 audioBefore = ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::audioSyncOffset, previous);
        const qint64 audioAfter = ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::audioSyncOffset, next);
        if (audioBefore != audioAfter)
            co_await player->setProperty(QStringLiteral("audio-delay"), playerDelaySecondsText(audioAfter));
        // The player is held by a shared pointer, but settings is a raw pointer and m_screen a
        // reference, so both need this test after each wait.
        if (!alive.alive())
            co_return;
        const qint64 subBefore = ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::subtitleSyncOffset, previous);
        const qint64 subAfter = ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::subtitleSyncOffset, next);
        if (subBefore != subAfter)
            co_await player->setProperty(QStringLiteral("sub-delay"), playerDelaySecondsText(subAfter));
        if (!alive.alive())
            co_return;
        const qint64 fitBefore = ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::boxFitMode, previous);
        const qint64 fitAfter = ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::boxFitMode, next);
        // The filter manager may not exist; the new fit mode is then not applied here.
        if (fitBefore != fitAfter && m_screen.picture()->videoFilterManager())
            m_screen.picture()->videoFilterManager()->setBoxFitMode(int(fitAfter));
        if (!alive.alive())
            co_return;
        const QString shaderBefore = ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::shaderPreset, previous);
        const QString shaderAfter = ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::shaderPreset, next);
        // The two names serve only to decide whether anything changed; applySavedShaderPreset() is
        // given no value.
        if (shaderBefore != shaderAfter && m_screen.isOpen())
            co_await m_screen.picture()->applySavedShaderPreset();
    } catch (...) {
        // One failure ends the run: settings after the failing one are not applied, and playback
        // goes on with a warning in the log.
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Failed to re-apply scoped player settings after item change"),
                         errorText(std::current_exception()));
    }
}

// ---- the neighbours --------------------------------------------------------

QCoro::Task<void> VideoPlayerEpisodes::loadAdjacentEpisodes()
{
    // Without a generation, the commit checks only that the screen is open and the item is still
    // the current one.
    co_await loadAdjacentEpisodesFor(m_screen.currentMetadata(), std::nullopt);
}

QCoro::Task<void> VideoPlayerEpisodes::loadAdjacentEpisodesFor(MediaItem item,
                                                               std::optional<LifeGuard::Token> attemptGeneration)
{
    if (!m_screen.isOpen() || m_screen.isLiveTv() || !m_screen.environment().app)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // Starts as failed, so an exception below still leads to a commit. That replaces the
    // neighbours of the item before with empty ones marked as failed, instead of leaving them in
    // place.
    AdjacentEpisodes neighbours{.nextStatus = QueueNavigationStatus::failed,
                                .previousStatus = QueueNavigationStatus::failed};
    try {
        if (m_screen.args().isOffline) {
            neighbours = co_await loadAdjacentEpisodesOffline(item);
        } else {
            std::optional<QString> partId;
            if (const std::optional<MediaSourceInfo> info = m_screen.session()->currentMediaInfo();
                info && info->partId)
                partId = QString::number(*info->partId);
            const std::unique_ptr<ServerClientLookup> servers =
                    serverClientLookup(m_screen.environment().app->serverProvider());
            // A local share in the coroutine frame keeps the service alive until the request ends,
            // even if this object goes first. The lookup above is likewise owned by the frame,
            // because only its raw pointer is passed on.
            const std::shared_ptr<EpisodeNavigationService> service = m_episodeNavigationService;
            neighbours = co_await service->loadAdjacentEpisodes(
                    servers.get(), QPointer(m_screen.environment().playbackState), item, partId);
        }
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Could not load adjacent episodes"), errorText(std::current_exception()));
    }
    if (alive.alive())
        commitAdjacentEpisodes(item, neighbours, attemptGeneration);
}

QCoro::Task<AdjacentEpisodes> VideoPlayerEpisodes::loadAdjacentEpisodesOffline(MediaItem item)
{
    // Anything but an episode with a known show has no neighbours to look for, so the default
    // answer is returned rather than a failed one.
    if (!item.isEpisode() || !item.grandparentId())
        co_return AdjacentEpisodes{};
    AdjacentEpisodes none{.nextStatus = QueueNavigationStatus::failed, .previousStatus = QueueNavigationStatus::failed};
    if (!m_screen.environment().app)
        co_return none;
    try {
        // This wait goes through screenLife().guard(), where other methods here test a token
        // afterwards; m_screen is used again right below it.
        QList<MediaItem> downloads = co_await m_screen.screenLife().guard(
                m_screen.environment().app->downloadProvider().getDownloadedEpisodesForShow(*item.grandparentId()));
        SettingsService *settings = m_screen.settingsOrNull();
        const SpecialsOrdering ordering =
                settings ? settings->read(SettingsService::specialsOrdering) : SpecialsOrdering::respectServer;
        co_return offlineAdjacentEpisodesAmong(item, std::move(downloads), ordering);
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Could not load offline adjacent episodes"),
                         errorText(std::current_exception()));
    }
    co_return none;
}

void VideoPlayerEpisodes::commitAdjacentEpisodes(const MediaItem &item, const AdjacentEpisodes &neighbours,
                                                 std::optional<LifeGuard::Token> attemptGeneration)
{
    // Answers can come late. If the user has moved from episode 4 to episode 5 meanwhile, the
    // neighbours of 4 are dropped here, since its key no longer matches the current item.
    if (!m_screen.isOpen() || item.globalKey() != m_screen.currentMetadata().globalKey())
        return;
    // The same item can also be loaded again, which the key does not show. The generation, when
    // given, ties the answer to the playback attempt that asked for it.
    if (attemptGeneration
        && !m_screen.session()->isCurrentPlaybackGeneration(*attemptGeneration, m_screen.sharedPlayer()))
        return;
    m_screen.update([&] {
        m_nextEpisode = neighbours.next;
        m_previousEpisode = neighbours.previous;
        // Only the status of the next side is kept; previousStatus is not stored.
        m_nextEpisodeStatus = neighbours.nextStatus;
    });
    primeNextEpisodePlaybackMetadata(neighbours.next);
}

void VideoPlayerEpisodes::primeNextEpisodePlaybackMetadata(const std::optional<MediaItem> &next)
{
    if (!next || m_screen.args().isOffline || !m_screen.isOpen() || !m_screen.environment().app)
        return;
    // The neighbours of an item can be committed more than once; the key limits the fetch to one
    // for the same next episode in a row.
    if (next->globalKey() == m_primedNextEpisodeKey)
        return;
    const std::optional<ServerId> serverId = ServerId::tryParse(next->serverId());
    if (!serverId)
        return;
    std::shared_ptr<MediaServerClient> client =
            m_screen.environment().app->serverManager().getClient(serverId->value());
    if (!client)
        return;
    // Recorded only once a client is found, so a missing client leaves a later commit free to try.
    // It is set before the fetch and stays after a failure, so the same episode is not fetched
    // again right away.
    m_primedNextEpisodeKey = next->globalKey();
    // Takes everything by parameter, so the frame owns the client and the id and needs nothing
    // from the screen. The fetched item is dropped, and a failure is only a debug line, as
    // playback does not depend on it.
    auto prime = [](std::shared_ptr<MediaServerClient> client, QString id) -> QCoro::Task<void> {
        try {
            co_await client->fetchItem(id);
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Next-episode metadata prime failed"), errorText(std::current_exception()));
        }
    };
    runDetached(prime(std::move(client), next->id()), QStringLiteral("Next-episode metadata prime failed"));
}

// ---- the Plex show's play queue --------------------------------------------

QCoro::Task<void> VideoPlayerEpisodes::ensurePlayQueue()
{
    if (!m_screen.isOpen() || m_screen.args().isOffline || m_screen.isLiveTv() || !m_screen.environment().app
        || !m_screen.environment().playbackState)
        co_return;
    const MediaItem item = m_screen.currentMetadata();
    if (!item.isEpisode() || item.backend() != MediaBackend::plex)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    try {
        const ServerId serverId(item.serverId().value_or(QString()));
        // The cast gives null for a missing client as well as for one of another type. The
        // exception thrown for it is caught at the end of this method and becomes a warning.
        const std::shared_ptr<PlexClient> plex = std::dynamic_pointer_cast<PlexClient>(
                m_screen.environment().app->serverManager().getPlexClient(serverId.value()));
        if (!plex)
            throw StateError(QStringLiteral("No client registered for ") + serverId.value());
        // Turns null if the provider is destroyed during the request below, which a raw pointer
        // would not show.
        QPointer<PlaybackStateProvider> provider(m_screen.environment().playbackState);
        if (!item.grandparentId()) {
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Episode missing grandparentId, skipping play queue creation"));
            co_return;
        }
        const QString showId = *item.grandparentId();
        // After a move within the queue the item is already in it, so only the position is
        // updated. A new queue would be sequential and would replace whatever order the active one
        // has.
        if (provider->isItemInActiveQueue(item)) {
            provider->setCurrentItem(item);
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Using existing play queue (context: ")
                           + provider->queueContextKey().value_or(QString()) + u')');
            co_return;
        }
        // Reached only when the active queue does not hold this item. The reset comes before the
        // request, so it takes place even if no new queue can be made.
        if (provider->isQueueActive()) {
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Resetting stale play queue (was: ")
                           + provider->queueContextKey().value_or(QString()) + QStringLiteral(", now: ") + showId
                           + u')');
            provider->clearShuffle();
        }
        appLogger(lcVideoPlayer()).debug(QStringLiteral("Creating sequential play queue for show ") + showId);
        const std::optional<PlayQueueResponse> response = co_await plex->lists().createShowPlayQueue(
                item.libraryId().value_or(QString()), item.libraryTitle().value_or(QString()), showId, 0, item.id());
        // The screen and the provider can go independently of each other, so both are tested.
        if (!alive.alive() || !provider)
            co_return;
        // An absent, itemless or empty answer is not installed as a queue; the method just ends.
        if (!response || !response->items || response->items->isEmpty()) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Plex returned no usable sequential play queue; falling back to a local "
                                            "series queue"));
            co_return;
        }
        provider->setPlaybackFromPlayQueue(*response, showId);
        // The provider stores the loader, which can stay there after this screen has gone. A weak
        // pointer keeps that from extending the client's life; once the client is gone, the loader
        // answers with nothing.
        std::weak_ptr<PlexClient> weakPlex = plex;
        // The captures are read before the co_await in the body. They sit in the closure, not in
        // the coroutine frame, so code added after the wait should use locals such as client
        // instead.
        provider->setWindowLoader([this, alive, weakPlex](qint64 playQueueId, QString center,
                                                          int window) -> QCoro::Task<std::optional<PlayQueueResponse>> {
            const std::shared_ptr<PlexClient> client = weakPlex.lock();
            if (!client)
                co_return std::nullopt;
            std::optional<qint64> centre;
            bool ok = false;
            // A center that is not a whole number leaves centre empty: "4711" gives 4711, "abc"
            // gives none, and the request is made either way.
            if (const qint64 parsed = center.toLongLong(&ok); ok)
                centre = parsed;
            std::optional<QString> sectionId;
            std::optional<QString> sectionTitle;
            // The library is read from the item playing when the window is loaded, not from the
            // one that created the queue. Once the screen has gone, the window is still fetched,
            // only without these two values.
            if (alive.alive()) {
                sectionId = m_screen.currentMetadata().libraryId();
                sectionTitle = m_screen.currentMetadata().libraryTitle();
            }
            co_return co_await client->lists().getPlayQueue(playQueueId, centre, window, sectionId, sectionTitle);
        });
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Sequential play queue created with %1 items").arg(response->items->size()));
    } catch (...) {
        // Failures end here, so a caller awaiting this method goes on without a new queue.
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Could not create Plex play queue; falling back to a local series queue"),
                         errorText(std::current_exception()));
    }
}

} // namespace zorvan
