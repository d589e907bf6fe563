// Turning a resolved playback source into an opened player: stream tuning,
// the media with its headers and start, the external subtitles with their
// stall fall-back, and the track manager that applies the automatic choice.

#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_transport.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/mpv/player_native.h"
#include "app/services/playback/mpv_sidecar_open_guard.h"
#include "app/services/plex/plex_client.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/tracks/track_manager.h"
#include "app/services/tracks/track_player.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/http/stream_buffer_sizing.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// The screen becomes the QObject parent, so the session does not outlive it and the m_screen
// reference stays valid for the session's own lifetime. A coroutine can still resume after both
// are gone, which is why the methods below take a life token before an await and test it before
// touching m_screen or a member again.
VideoPlayerSession::VideoPlayerSession(VideoPlayerScreenState &screen)
    : QObject(&screen), m_screen(screen), m_currentMetadata(screen.args().metadata)
{}

VideoPlayerSession::~VideoPlayerSession() = default;

namespace {

const QString kRingBufferDefault = QStringLiteral("131072");

} // namespace

// ---- top-level rules -------------------------------------------------------

QList<PlayerSubtitleSidecar> playerSidecarsOf(const PlaybackInitializationResult &result)
{
    // The result keeps the order of externalSubtitles. A source with url "a.srt" gets the track id
    // "external:a.srt", and a missing stream id is stored as -1, so code that reads streamId has
    // to treat -1 as "no stream" and not as an id to look up.
    QList<PlayerSubtitleSidecar> out;
    for (const PlaybackSubtitleSidecar &s : result.externalSubtitles) {
        SubtitleTrack track{.id = QStringLiteral("external:") + s.url,
                            .title = s.title,
                            .language = s.language,
                            .codec = s.codec,
                            .isDefault = s.isDefault,
                            .isForced = s.forced,
                            .isExternal = true,
                            .uri = s.url};
        out << PlayerSubtitleSidecar{
                .streamId = s.streamId.value_or(-1), .track = std::move(track), .external = s.external};
    }
    return out;
}

// Builds the selection that follows a manual pick by copying the current one and overwriting a
// single slot, so a primary pick leaves the secondary track, stream id and sidecar as they were,
// and the other way round.
PlaybackSubtitleSelection subtitleSelectionForUserPick(const PlaybackSubtitleSelection &selection, bool primarySlot,
                                                       const std::optional<PlayerSubtitleSidecar> &sidecar,
                                                       const std::optional<MediaSubtitleTrack> &sourceStream,
                                                       const SubtitleTrack &track)
{
    const SubtitleTrack picked =
            sourceStream ? PlaybackSubtitleResolver::subtitleTrackForSource(*sourceStream, sidecar) : track;
    // The id is set just when the pick maps to a source stream. For a track known only to the
    // player it stays empty, and buildTrackManager then does not regard the subtitle as delivered
    // by the server.
    const std::optional<int> streamId = sourceStream ? std::optional<int>(sourceStream->id) : std::nullopt;
    PlaybackSubtitleSelection next = selection;
    next.sidecars.clear();
    if (primarySlot) {
        next.track = picked;
        next.streamId = streamId;
        next.sidecar = sidecar;
        // buildTrackManager reads preference before it looks at track, so a preference left over
        // from the earlier selection would win over the track just picked. The secondary slot has
        // no such field to clear.
        next.preference.reset();
    } else {
        next.secondaryTrack = picked;
        next.secondaryStreamId = streamId;
        next.secondarySidecar = sidecar;
    }
    return next;
}

// Works out which subtitle wish to carry to the next item. The order is the remembered choice,
// then a declined preference if the selection is off, then the selection itself, then the player's
// track. An empty result means that no wish is known, while off() is a definite wish for no
// subtitles; callers must keep the two apart. Results other than these two pass through
// demoteToIntent.
std::optional<SubtitlePreference>
subtitlePreferenceForItemChange(const std::optional<SubtitleTrack> &selectionTrack, bool hasSelection,
                                const std::optional<SubtitleTrack> &playerTrack,
                                const std::optional<SubtitlePreference> &remembered,
                                const std::optional<SubtitlePreference> &declinedPreference)
{
    // Maps both a missing track and the "no" track to empty, so callers that need to tell "off"
    // from "unknown" must test the id themselves before using it.
    auto intentOf = [](const std::optional<SubtitleTrack> &t) -> std::optional<SubtitlePreference> {
        if (!t || t->id == u"no")
            return std::nullopt;
        return SubtitlePreference::demoteToIntent(SubtitlePreference::track(*t));
    };
    if (remembered)
        return SubtitlePreference::demoteToIntent(remembered);
    const bool selectionOff = !selectionTrack || selectionTrack->id == u"no";
    // The selection is off although a preference was declined, so off is not taken as the wish
    // here. With selectionTrack "no", a declined preference and no player track, the declined
    // preference is carried on; if the player does show a real track, that track comes first.
    if (hasSelection && selectionOff && declinedPreference) {
        if (std::optional<SubtitlePreference> fromPlayer = intentOf(playerTrack))
            return fromPlayer;
        return SubtitlePreference::demoteToIntent(declinedPreference);
    }
    if (hasSelection) {
        if (selectionOff)
            return SubtitlePreference::off();
        if (std::optional<SubtitlePreference> own = intentOf(selectionTrack))
            return own;
        // Reached only when the selected track is a real one but demoteToIntent gave nothing for
        // it; the player's track is then the last source to ask.
        return intentOf(playerTrack);
    }
    // Without a selection the player decides. Its "no" track becomes an explicit off(), which
    // intentOf alone would turn into empty, and a missing player track stays empty.
    if (playerTrack && playerTrack->id == u"no")
        return SubtitlePreference::off();
    return intentOf(playerTrack);
}

// Turns a choice made on the source's stream list into a preference. Off wins even if a stream id
// is also set. An id that is not in the list gives empty and not off(): with streams 3 and 5 and a
// choice of 7, no preference results.
std::optional<SubtitlePreference>
sessionPreferenceForSourceSubtitleChoice(const PlaybackSourceSubtitleChoice &choice,
                                         const QList<MediaSubtitleTrack> &sourceTracks)
{
    if (choice.off)
        return SubtitlePreference::off();
    for (const MediaSubtitleTrack &t : sourceTracks) {
        if (choice.streamId && t.id == *choice.streamId)
            return SubtitlePreference::track(PlaybackSubtitleResolver::subtitleTrackForSource(t));
    }
    return std::nullopt;
}

// ---- preparation -----------------------------------------------------------

VideoPlayerScreenState::PlaybackOpenTiming VideoPlayerSession::playbackOpenTiming(std::optional<qint64> durationMs,
                                                                                  bool transcoding,
                                                                                  std::optional<PlayerDuration> start)
{
    // The timeline duration is set only for a transcoded stream whose length is known and above
    // zero. An item of 5400000 ms gives PlayerDuration(5400000) when transcoding and stays empty
    // otherwise, in which case the open options carry no duration.
    PlaybackOpenTiming timing;
    timing.startPosition = start;
    if (transcoding && durationMs && *durationMs > 0)
        timing.timelineDuration = PlayerDuration(*durationMs);
    return timing;
}

QCoro::Task<std::optional<PlayerDuration>>
VideoPlayerSession::resolveOpenResumePosition(bool offline, MediaItem item, std::optional<PlayerDuration> requested)
{
    // An explicitly requested position ends the search at once, even if it is zero, so a request
    // to start from the beginning is not replaced by stored progress.
    if (requested)
        co_return requested;
    // localViewOffsetMs is a callable that may be unset, so it is tested before the call. After
    // the await only the item, which this coroutine holds by value, and the local result are used.
    if (offline && m_screen.environment().localViewOffsetMs) {
        const std::optional<qint64> local =
                co_await m_screen.screenLife().guard(m_screen.environment().localViewOffsetMs(item.globalKey()));
        // Local progress counts only above zero. With a local value of 0 and an item offset of
        // 90000 the method falls through and returns 90000.
        if (local && *local > 0) {
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Resuming offline playback from local progress: %1ms").arg(*local));
            co_return PlayerDuration(*local);
        }
    }
    if (const std::optional<qint64> &offset = item.viewOffsetMs())
        co_return PlayerDuration(*offset);
    co_return std::nullopt;
}

QCoro::Task<PlaybackSubtitleSelection> VideoPlayerSession::resolveSubtitleSelectionForOpen(
        MediaItem item, std::optional<AudioTrack> preservedAudio, std::optional<SubtitlePreference> preservedSecondary,
        std::optional<SubtitlePreference> subtitleOverride, PlaybackInitializationResult result,
        bool preserveSubtitleSourceIdentity)
{
    // The token is taken before the wait because the screen can close or be destroyed during it.
    // On resuming, the token must be tested first, since isOpen() already goes through m_screen.
    const LifeGuard::Token alive = m_screen.screenLife().token();
    co_await m_screen.startup()->waitForProfileSettingsIfNeeded();
    // The caller still needs a value here, so a closed screen gets a selection with subtitles off
    // and the resolver is not run.
    if (!alive.alive() || !m_screen.isOpen())
        co_return PlaybackSubtitleSelection{.track = SubtitleTrack::off()};
    // Read after the wait above, so that the resolver sees the loaded profile settings. Without an
    // app context the profile stays empty and the resolver gets none.
    std::optional<MediaServerUserProfile> profile;
    if (m_screen.environment().app)
        profile = m_screen.environment().app->userProfileProvider().profileSettings();
    const SubtitleResolveRequest request{.transcoding = result.isTranscoding,
                                         .mediaInfo = result.mediaInfo,
                                         .item = std::move(item),
                                         .carriedAudioTrack = std::move(preservedAudio),
                                         .secondaryPreference = std::move(preservedSecondary),
                                         .primaryPreference = std::move(subtitleOverride),
                                         .preserveSubtitleSourceIdentity = preserveSubtitleSourceIdentity,
                                         .profile = std::move(profile),
                                         .sidecars = playerSidecarsOf(result)};
    co_return PlaybackSubtitleResolver::resolve(request);
}

// Uses a fresh selection with nothing but the off track, which also drops the stream ids, the
// sidecars, the secondary track and the preference of the old one. A preference kept here would be
// picked up again by buildTrackManager.
PlaybackSession VideoPlayerSession::commitSidecarFallbackSession(const PlaybackSession &session)
{
    return updatePlaybackSessionSubtitleSelection(session, PlaybackSubtitleSelection{.track = SubtitleTrack::off()});
}

// ---- the open procedure ----------------------------------------------------

QCoro::Task<std::optional<VideoPlayerScreenState::ResolvedMediaOpenResult>>
VideoPlayerSession::openResolvedMedia(OpenMediaRequest request)
{
    // The frame-rate start-up plan of this platform never waits for the
    // display: the refresh rate is matched after the first frame.
    if (request.staleGuard && !request.staleGuard())
        co_return std::nullopt;
    // Asked once, before the first await, so that playDecision and afterOpen get the same answer
    // even if the state changes during the open. A request without these callbacks does not hand
    // over the start and begins playing.
    const bool wtOwnsStart = request.wtOwnsStart && request.wtOwnsStart();
    const bool playNow = request.playDecision ? request.playDecision(wtOwnsStart) : true;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    PlaybackSubtitleSelection selection = request.selection;

    // An empty address skips everything that touches the player, yet the track setup below still
    // runs. In this method an empty return value means that the open was given up, either because
    // a hook said no or because the request or screen is no longer valid.
    if (!request.result.videoUrl.isEmpty()) {
        if (request.resetFirstFrame)
            m_screen.playbackServices()->videoReady().setValue(false);
        if (request.beforePrime) {
            const bool go = co_await request.beforePrime();
            // The hook's answer and the life token are both needed: the hook may return true
            // although the screen went away while it was running. The same pair of tests follows
            // each of the hooks below.
            if (!go || !alive.alive())
                co_return std::nullopt;
        }
        if (request.beforeArm) {
            const bool go = co_await request.beforeArm();
            if (!go || !alive.alive())
                co_return std::nullopt;
        }
        const QList<SubtitleTrack> subtitlesAtOpen = selection.sidecarsAtOpen();
        // The start position is asked for only now, after the hooks, so it reflects changes made
        // while they ran.
        const std::optional<PlayerDuration> start = request.startPosition ? request.startPosition() : std::nullopt;
        const PlaybackOpenTiming timing =
                playbackOpenTiming(request.item->durationMs(), request.result.isTranscoding, start);
        // Last test before the player is touched. A request without isCurrent counts as current,
        // and that reading holds wherever this pattern appears.
        if (request.isCurrent && !request.isCurrent())
            co_return std::nullopt;
        Media media;
        media.uri = request.result.videoUrl;
        media.start = timing.startPosition;
        if (request.headers) {
            HttpHeaders headers;
            for (auto it = request.headers->cbegin(); it != request.headers->cend(); ++it)
                headers.emplace_back(it.key(), it.value());
            media.headers = std::move(headers);
        }
        const MediaOpenResult opened = co_await openMediaOnPlayer(request, media, subtitlesAtOpen, playNow, timing);
        // The life token comes first because the code below reads members. openMediaOnPlayer can
        // report opened for a request that was replaced meanwhile, so isCurrent has to be asked
        // again here.
        if (!alive.alive() || !opened.opened || (request.isCurrent && !request.isCurrent()))
            co_return std::nullopt;
        if (opened.sidecarFallback) {
            // The stalled sidecar must not reach the track manager, so the local selection is
            // replaced by that of the fallback session. If no session is held yet, the one in the
            // request is used and must be set.
            const PlaybackSession fallback =
                    commitSidecarFallbackSession(m_playbackSession ? *m_playbackSession : *request.session);
            selection = fallback.subtitleSelection.value_or(PlaybackSubtitleSelection{.track = SubtitleTrack::off()});
        }
        if (request.afterOpen) {
            const bool go = co_await request.afterOpen(playNow, false, wtOwnsStart);
            if (!go || !alive.alive())
                co_return std::nullopt;
        }
    }

    if (request.beforeTrackSetup) {
        const bool go = co_await request.beforeTrackSetup();
        if (!go || !alive.alive())
            co_return std::nullopt;
    }
    buildTrackManager(request, selection);
    if (request.staleGuard && !request.staleGuard())
        co_return std::nullopt;
    co_return ResolvedMediaOpenResult{};
}

QCoro::Task<VideoPlayerScreenState::MediaOpenResult>
VideoPlayerSession::openMediaOnPlayer(const OpenMediaRequest &request, Media media,
                                      QList<SubtitleTrack> subtitlesAtOpen, bool playNow, PlaybackOpenTiming timing)
{
    // The shared pointer keeps the player alive across the awaits. The request is only a
    // reference; it stays valid because openResolvedMedia holds it in its own coroutine frame and
    // awaits this call.
    const std::shared_ptr<Player> player = request.player;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // True for on-demand playback over the network: neither an offline item nor live TV. The
    // tuning is awaited before the open because these stream options have to be in place when the
    // player loads the address.
    const bool networkVod = !request.isOffline && !m_screen.isLiveTv();
    co_await applyNetworkStreamTuning(networkVod, request.result.isTranscoding, player,
                                      request.result.selectedVersion());
    if (!alive.alive() || (request.isCurrent && !request.isCurrent()))
        co_return MediaOpenResult{};

    std::unique_ptr<MpvSidecarOpenGuard> guard;
    // An empty list becomes nullopt, so both the guard and the player are told that there are no
    // external subtitles.
    const std::optional<QList<SubtitleTrack>> externals =
            subtitlesAtOpen.isEmpty() ? std::nullopt : std::optional<QList<SubtitleTrack>>(subtitlesAtOpen);
    // The guard is armed before open() so that it can follow the load from its beginning. Another
    // kind of player, or a load that needs no guard, leaves the pointer null; the later steps test
    // for that and then skip the wait and the fall-back.
    if (auto *native = dynamic_cast<PlayerNative *>(player.get()))
        guard = MpvSidecarOpenGuard::armIfNeeded(*native, externals);

    if (request.onOpening)
        request.onOpening();
    try {
        OpenOptions options;
        options.play = playNow;
        options.externalSubtitles = externals;
        options.timelineDuration = timing.timelineDuration;
        // media is passed without a move because the fall-back below opens the same address,
        // headers and start position a second time.
        co_await player->open(media, options);
    } catch (...) {
        // A failed open ends the guard's watch before the error travels on to the caller, which
        // sees the original exception.
        if (guard)
            guard->dispose();
        throw;
    }
    if (request.onOpened)
        request.onOpened();
    if (request.onMediaAvailabilityChanged)
        request.onMediaAvailabilityChanged(true);

    bool fallback = false;
    if (guard) {
        const MpvSidecarOpenOutcome outcome = co_await guard->wait();
        // The primary media did open, so these early exits report opened without a fall-back. For
        // a closed screen or a replaced request, openResolvedMedia makes its own tests and gives
        // up there.
        if (!alive.alive())
            co_return MediaOpenResult{.opened = true};
        if (outcome == MpvSidecarOpenOutcome::aborted)
            co_return MediaOpenResult{.opened = true};
        if (outcome == MpvSidecarOpenOutcome::stalled) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Selected subtitle sidecar stalled after primary media discovery; "
                                            "reopening without subtitles"));
            if (request.isCurrent && !request.isCurrent())
                co_return MediaOpenResult{.opened = true};
            // The player is stopped before the reopen and the media is reported as unavailable in
            // between, so listeners do not use the old load. The second open reports it as
            // available again.
            co_await player->stop();
            if (request.onMediaAvailabilityChanged)
                request.onMediaAvailabilityChanged(false);
            if (!alive.alive() || (request.isCurrent && !request.isCurrent()))
                co_return MediaOpenResult{.opened = true};
            if (request.onOpening)
                request.onOpening();
            OpenOptions options;
            // Time has passed since playNow was decided. If the viewer paused while the sidecar
            // was stalling, playNow is true but the intent is false, and the reopened media stays
            // paused. External subtitles are left out of these options, so the same stall cannot
            // recur.
            options.play = playNow && m_screen.transport()->playbackIntentPlaying();
            options.timelineDuration = timing.timelineDuration;
            co_await player->open(media, options);
            if (request.onMediaAvailabilityChanged)
                request.onMediaAvailabilityChanged(true);
            // The token must stay first in this chain, since the later conditions read m_screen.
            // The message is skipped for a replaced request, but the fall-back flag is still set
            // because the player was in fact reopened without subtitles.
            if (alive.alive() && m_screen.isOpen() && (!request.isCurrent || request.isCurrent())
                && m_screen.environment().app)
                m_screen.showMessage(
                        m_screen.environment().app->texts().current()->videoControls()->subtitleUnavailableFallback(),
                        true);
            fallback = true;
        }
    }
    // The native subtitle style has no counterpart on this platform.
    co_return MediaOpenResult{.opened = true, .sidecarFallback = fallback};
}

QCoro::Task<void> VideoPlayerSession::applyNetworkStreamTuning(bool networkVod, bool transcoding,
                                                               std::shared_ptr<Player> player,
                                                               std::optional<MediaVersion> version)
{
    // The four writes are independent: they go out together and the open
    // waits for all of them.
    std::vector<QCoro::Task<>> writes;
    // Each property is written on every call, with an empty or default value where the tuning does
    // not apply. This way an offline or live item does not inherit the reconnect options of a
    // network item played earlier on the same player.
    writes.push_back(player->setProperty(QStringLiteral("stream-lavf-o"),
                                         networkVod ? QStringLiteral("reconnect=1,reconnect_on_network_error=1,"
                                                                     "reconnect_on_http_error=503,reconnect_streamed=1,"
                                                                     "reconnect_delay_max=600")
                                                    : QString()));
    // Only a transcoded network stream gets "20"; direct network playback, offline items and live
    // TV get "60".
    writes.push_back(player->setProperty(QStringLiteral("network-timeout"),
                                         networkVod && transcoding ? QStringLiteral("20") : QStringLiteral("60")));
    writes.push_back(player->setProperty(
            QStringLiteral("demuxer-lavf-o"),
            networkVod && transcoding ? QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1")
                                      : QString()));
    const std::optional<QString> container = version ? version->container : std::nullopt;
    const std::optional<qint64> bitrate = version ? version->bitrate : std::nullopt;
    // A size is worked out only for direct network playback, from bitrate and container, either of
    // which may be unknown. ring can still be empty afterwards, and the default is then written.
    std::optional<qint64> ring;
    if (networkVod && !transcoding)
        ring = networkStreamRingBytes(bitrate, container);
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    if (!ring) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Stream ring buffer: default (networkVod=") + flag(networkVod)
                       + QStringLiteral(", transcoding=") + flag(transcoding) + QStringLiteral(", container=")
                       + container.value_or(QStringLiteral("null")) + u')');
    } else {
        // The log divides by 1048576 with integer division: a ring of 33554432 bytes is shown as
        // 32MiB, and a remainder is cut off. The property below gets the exact byte count.
        appLogger(lcVideoPlayer())
                .info(QStringLiteral("Stream ring buffer: %1MiB (container=%2, bitrate=%3kbps)")
                              .arg(*ring / 1048576)
                              .arg(container.value_or(QStringLiteral("null")))
                              .arg(bitrate ? QString::number(*bitrate) : QStringLiteral("null")));
    }
    writes.push_back(player->setProperty(QStringLiteral("stream-buffer-size"),
                                         ring ? QString::number(*ring) : kRingBufferDefault));
    co_await awaitAll(std::move(writes));
}

// ---- track setup -----------------------------------------------------------

void VideoPlayerSession::buildTrackManager(const OpenMediaRequest &request, const PlaybackSubtitleSelection &selection)
{
    // An explicit preference goes ahead of the selected track, and the track is consulted only if
    // there is none. The secondary slot has just its track to go by.
    std::optional<SubtitlePreference> primary = selection.preference;
    if (!primary)
        primary = SubtitlePreference::trackOrNull(selection.track);
    const std::optional<SubtitlePreference> secondary = SubtitlePreference::trackOrNull(selection.secondaryTrack);
    // The server owns the subtitle if the stream is transcoded, a stream id is selected and no
    // sidecar supplies it. Transcoding with stream 4 and no sidecar gives true; the same stream
    // with a sidecar gives false, because the player then loads that file itself.
    const bool serverSubtitle =
            request.isTranscoding && request.isTranscoding() && selection.streamId && !selection.sidecar;

    auto trackPlayer = std::make_shared<PlayerTrackAccess>(*request.player);
    TrackManagerOptions options;
    // The options hold a bare pointer, so something else must keep the object alive. Both
    // m_trackPlayer and the capture in isActive do so; the latter ties its life to the callback,
    // even after m_trackPlayer has been replaced.
    options.player = trackPlayer.get();
    const std::shared_ptr<Player> player = request.player;
    // Besides a closed screen, this also turns false once the screen uses a different player, so a
    // manager built for the old player can tell that it is out of date.
    options.isActive = [this, alive = m_screen.screenLife().token(), player, trackPlayer] {
        return alive.alive() && m_screen.isOpen() && m_screen.sharedPlayer() == player;
    };
    // Whether choices are stored at all is decided now, but the client is fetched anew for each
    // store, so a client exchanged later is used. A client that is not a PlexClient is passed over
    // without an error.
    if (request.client && request.client()) {
        std::function<std::shared_ptr<MediaServerClient>()> client = request.client;
        options.trackPersister = [client](TrackPersistRequest persist) -> QCoro::Task<void> {
            std::shared_ptr<PlexClient> plex = std::dynamic_pointer_cast<PlexClient>(client());
            if (!plex)
                co_return;
            // The two ids go to separate arguments, and the one that is not being changed is
            // passed as nullopt. Any type other than "audio" is stored as a subtitle choice.
            if (persist.trackType == u"audio")
                co_await plex->playback().selectStreams(persist.partId, persist.streamId, std::nullopt);
            else
                co_await plex->playback().selectStreams(persist.partId, std::nullopt, persist.streamId);
            co_return;
        };
    }
    options.profileLookup = request.profile;
    options.waitForProfileSettings = [this, alive = m_screen.screenLife().token()]() -> QCoro::Task<void> {
        if (alive.alive())
            co_await m_screen.startup()->waitForProfileSettingsIfNeeded();
    };
    options.showOsdMessage = [this, alive = m_screen.screenLife().token()](const QString &text, qint64 durationMs) {
        if (alive.alive())
            m_screen.showMessage(text, false, durationMs);
    };
    if (SettingsService *settings = request.settings) {
        // The setting is read when the manager asks and not now, so a change during playback takes
        // effect. The bare settings pointer is captured and must outlive the track manager.
        options.rememberTrackSelections = [settings]() -> QCoro::Task<bool> {
            co_return settings->read(SettingsService::rememberTrackSelections);
        };
    }
    options.texts = m_screen.environment().app ? m_screen.environment().app->texts().current() : nullptr;
    options.metadata = request.item;
    options.mediaInfo = m_screen.session()->currentMediaInfo();
    options.carriedAudioTrack = request.preservedAudioTrack;
    options.subtitlePreference = primary;
    options.secondarySubtitlePreference = secondary;
    options.sourceOwnsPrimarySubtitle = serverSubtitle;
    m_trackPlayer = trackPlayer;
    m_trackManager = TrackManager::create(std::move(options));
    m_trackManager->applyTrackSelectionWhenReady();
}

// ---- scrub preview ---------------------------------------------------------

void VideoPlayerSession::resetScrubPreviewForNewItem(std::shared_ptr<MediaServerClient> client,
                                                     std::optional<MediaSourceInfo> info, MediaItem item)
{
    // The old preview is cleared at once and not when the new one arrives, so thumbnails of the
    // previous item are not shown while the load is running or if it yields nothing.
    m_screen.updateIfOpen([&] { clearScrubPreview(); });
    queueScrubPreviewLoad(std::move(client), std::move(info), std::move(item));
}

void VideoPlayerSession::beginSelection(int mediaIndex, std::optional<QString> mediaSourceId,
                                        TranscodeQualityPreset quality, QString sessionIdentifier,
                                        QString transcodeSessionId)
{
    m_effectiveSelectedMediaIndex = mediaIndex;
    m_selectedMediaSourceId = std::move(mediaSourceId);
    m_playbackSessionIdentifier = std::move(sessionIdentifier);
    m_playbackTranscodeSessionId = std::move(transcodeSessionId);
    // The audio stream id belonged to the previous selection and may not exist in the new media
    // version, so it is cleared while the other fields are replaced.
    m_selectedAudioStreamId.reset();
    m_selectedQualityPreset = quality;
}

// Until a new session is set, the getters that read m_playbackSession return an empty list or no
// value.
void VideoPlayerSession::forgetPlaybackContext()
{
    m_playbackContextFuture.reset();
    m_playbackSession.reset();
}

// Calls dispose() before giving up the pointer. A second call finds no manager and does nothing.
void VideoPlayerSession::disposeTrackManager()
{
    if (m_trackManager) {
        m_trackManager->dispose();
        m_trackManager.reset();
    }
}

void VideoPlayerSession::rememberSubtitlePreference(SubtitleSelectionSlot slot, SubtitlePreference preference)
{
    (slot == SubtitleSelectionSlot::primary ? m_userSubtitlePreference : m_userSecondarySubtitlePreference) =
            std::move(preference);
}

// dispose() is called explicitly because the source is shared: reset() only drops this reference
// and would leave the source working if another holder remained.
void VideoPlayerSession::clearScrubPreview()
{
    if (m_scrubPreviewSource)
        m_scrubPreviewSource->dispose();
    m_scrubPreviewSource.reset();
}

// Starts a detached load and returns at once. Nothing is started without media info, without a
// client or during offline playback, and the scrub bar then has no thumbnails.
void VideoPlayerSession::queueScrubPreviewLoad(std::shared_ptr<MediaServerClient> client,
                                               std::optional<MediaSourceInfo> info, MediaItem item)
{
    if (!info || m_screen.isOfflinePlayback() || !client)
        return;
    // The lambda captures nothing on purpose. Its closure is a local that is gone once this method
    // returns, while the coroutine may still be suspended; parameters taken by value are kept in
    // the coroutine's frame and survive.
    auto load = [](VideoPlayerScreenState *self, LifeGuard::Token alive, std::shared_ptr<MediaServerClient> client,
                   MediaSourceInfo info, MediaItem item) -> QCoro::Task<void> {
        try {
            // The item key alone is not enough: switching to another version of the same item
            // keeps the key but can change the part, and the frames would then belong to a
            // different file.
            const auto stillPlaying = [&] {
                const std::optional<MediaSourceInfo> current = self->session()->currentMediaInfo();
                return self->session()->currentMetadata().globalKey() == item.globalKey() && current
                        && current->partId == info.partId;
            };
            // Held here, the client stays alive while a BIF file downloads.
            std::shared_ptr<ScrubPreviewSource> source =
                    co_await client->playback().createScrubPreviewSource(item, info);
            // The life token is tested before the parts that use self. A source that arrives too
            // late or is not available is disposed of here, since no session will take it over.
            if (!alive.alive() || !source || !self->isOpen() || !stillPlaying() || !source->isAvailable()) {
                if (source)
                    source->dispose();
                co_return;
            }
            // The old source is cleared and the new one set within one update, so no redraw falls
            // between the two steps.
            self->update([&] {
                self->session()->clearScrubPreview();
                self->session()->setScrubPreviewSource(std::move(source));
            });
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Scrub preview load failed"), errorText(std::current_exception()));
        }
    };
    runDetached(load(&m_screen, m_screen.screenLife().token(), std::move(client), std::move(*info), std::move(item)),
                QStringLiteral("Scrub preview load failed"));
}

QList<MediaVersion> VideoPlayerSession::availableVersions() const
{
    if (!m_playbackSession)
        return {};
    return m_playbackSession->context.result.availableVersions;
}

std::optional<MediaSourceInfo> VideoPlayerSession::currentMediaInfo() const
{
    if (!m_playbackSession)
        return std::nullopt;
    return m_playbackSession->context.result.mediaInfo;
}

std::optional<ScrubFrame> VideoPlayerSession::getThumbnailData(PlayerDuration position) const
{
    // Gives no frame as long as no preview source is set, which covers offline playback and the
    // time until the load has finished.
    return m_scrubPreviewSource ? m_scrubPreviewSource->getFrame(position) : std::nullopt;
}

std::optional<QString> VideoPlayerSession::playbackPlayMethod() const
{
    if (!m_playbackSession)
        return std::nullopt;
    return m_playbackSession->context.result.playMethod;
}

std::optional<QString> VideoPlayerSession::playbackPlaySessionId() const
{
    // The result keeps an empty text for "none"; the reports leave it out then.
    if (!m_playbackSession || m_playbackSession->context.result.playSessionId.isEmpty())
        return std::nullopt;
    return m_playbackSession->context.result.playSessionId;
}

} // namespace zorvan
