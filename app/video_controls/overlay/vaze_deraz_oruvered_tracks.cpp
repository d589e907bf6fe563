// Tracks and chapters of the controls: track cycling, subtitle visibility
// (refused for subtitles burned into the stream), the shader toggle and the
// snapshot the control row and the sheets read.

#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"

#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/mpv/player.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/playback/shader_service.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/latest_async_write.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/track_controls_state.h"
#include "app/video_controls/video_controls_log.h"
#include "app/video_controls/widgets/sync_offset_control.h"
#include "app/widgets/snack_bar.h"

#include <QHash>

namespace zorvan {

namespace {

// Serves both as the name of the player property and as the key under which its writes are
// ordered; the two uses in setSubtitleVisibility must keep the same string.
const QString subVisibilityKey = QStringLiteral("sub-visibility");

// The latest-wins writer of the subtitle visibility of the player, shared by
// every controls instance over that player.
std::shared_ptr<LatestAsyncWrite<QString>> subtitleVisibilityWrites(const Player *player)
{
    const std::shared_ptr<PlayerControlsShared> &shared = player->controlsShared();
    // An aliasing pointer: it points at the writer inside the shared block but owns the whole
    // block, so a write still under way keeps its writer alive even if the player lets the block
    // go.
    return std::shared_ptr<LatestAsyncWrite<QString>>(shared, &shared->subtitleVisibilityWrites);
}

// A task that finishes at once with "unavailable". The download callback is an ordinary lambda,
// not a coroutine, so it needs a finished task to return when the controls are gone.
QCoro::Task<SubtitleDownloadApplyOutcome> controlsGone()
{
    co_return SubtitleDownloadApplyOutcome::unavailable;
}

// The same kind of finished task for a source switch, so a caller can await the result whether or
// not anything was switched.
QCoro::Task<void> noSwitch()
{
    co_return;
}

} // namespace

void VazeDerazOruveredState::setTrackServices(TrackServices services)
{
    m_trackServices = std::move(services);
}

// ---- tracks ----

void VazeDerazOruveredState::nextAudioTrack()
{
    // Cycling needs both the right to control playback and a handler; if either is missing the
    // call is silently ignored.
    if (m_inputs.canControlPlayback && m_inputs.onCycleAudioTrack)
        m_inputs.onCycleAudioTrack();
}

void VazeDerazOruveredState::nextSubtitleTrack()
{
    if (m_inputs.canControlPlayback && m_inputs.onCycleSubtitleTrack)
        m_inputs.onCycleSubtitleTrack();
}

void VazeDerazOruveredState::nextChapter()
{
    seekToNextChapter();
}

void VazeDerazOruveredState::previousChapter()
{
    seekToPreviousChapter();
}

// Tells whether the chosen subtitle is part of the picture and therefore cannot be hidden by the
// player.
bool VazeDerazOruveredState::hasBurnedSourceSubtitle() const
{
    // Only a transcoded or live stream is considered; in other playback a chosen subtitle is never
    // reported as burned in.
    if (!m_inputs.isTranscoding && !m_inputs.isLive)
        return false;
    const PlaybackSourceSubtitleChoice &choice = m_inputs.selectedSourceSubtitleChoice;
    if (choice.off || !choice.streamId)
        return false;
    // A chosen stream that also arrives as a sidecar is a separate track and can be hidden. With
    // stream 12 chosen and sidecars 10 and 12 the result is false; with sidecar 10 alone, or no
    // sidecars, it is true.
    return std::none_of(m_inputs.sidecarSubtitles.begin(), m_inputs.sidecarSubtitles.end(),
                        [&](const PlaybackSubtitleSidecar &sidecar) { return sidecar.streamId == choice.streamId; });
}

void VazeDerazOruveredState::toggleSubtitles()
{
    // Showing again needs none of the checks below; they guard hiding only.
    if (!m_subtitlesVisible) {
        setSubtitleVisibility(true);
        return;
    }
    // Turning the player's visibility off would leave burned subtitles on screen while the state
    // claimed they were hidden, so the toggle is refused, with a message if texts are available.
    if (hasBurnedSourceSubtitle()) {
        if (m_services.texts)
            showSnackBar(this, m_services.texts->current()->messages()->burnedSubtitlesUseMenu());
        return;
    }
    if (!m_inputs.player)
        return;
    const std::optional<SubtitleTrack> &current = m_inputs.player->state().track.subtitle;
    // With no subtitle track, or the id "no" that mpv uses for none, there is nothing to hide, and
    // the flag stays on so that a track chosen later is shown.
    if (current && current->id != u"no")
        setSubtitleVisibility(false);
}

// Shows the new value at once and writes it to the player in the background. If the write fails,
// the flag returns to the last value the player accepted, m_confirmedSubtitlesVisible.
void VazeDerazOruveredState::setSubtitleVisibility(bool visible)
{
    Player *player = m_inputs.player;
    if (!player)
        return;
    std::shared_ptr<LatestAsyncWrite<QString>> writes = subtitleVisibilityWrites(player);
    m_subtitleVisibilityWrites = writes;
    // Two counters with different reach: the generation comes from the writer shared by all
    // controls over this player and decides which write is the latest, while the request counts
    // only this instance's calls and decides who may roll the flag back.
    const int generation = writes->begin(subVisibilityKey);
    const int request = ++m_subtitleVisibilityRequest;
    setState([&] { m_subtitlesVisible = visible; });

    // The lambda captures nothing on purpose. A coroutine's parameters are copied into its frame,
    // but captures stay in the lambda object, which is destroyed when this method returns while
    // the task may still be suspended.
    auto commit = [](VazeDerazOruveredState *self, LifeGuard::Token life,
                     std::shared_ptr<LatestAsyncWrite<QString>> writes, int generation, int request, Player *player,
                     bool visible) -> QCoro::Task<void> {
        // The controls that still hold this player: a write for a player they
        // have let go of would outlive what it is about.
        const auto controlsPlayer = [self, life, player] {
            // The life token has to be tested first, since self may already be destroyed and must
            // not be touched before that.
            return life.alive() && self->isMounted() && self->m_inputs.player == player;
        };
        // This lambda may capture, because it is a local of the outer coroutine and stays in that
        // frame until commitIfLatest has finished.
        auto write = [self, controlsPlayer, player, visible]() -> QCoro::Task<void> {
            // Checked when the write really starts, which may be later than the request.
            if (!controlsPlayer())
                co_return;
            co_await player->setProperty(subVisibilityKey, visible ? QStringLiteral("yes") : QStringLiteral("no"));
            // Checked again after the wait: the controls may be gone or hold another player by
            // now, and a value confirmed for the old player says nothing about the new one.
            if (controlsPlayer())
                self->m_confirmedSubtitlesVisible = visible;
        };
        try {
            co_await writes->commitIfLatest(subVisibilityKey, generation, write);
        } catch (...) {
            appLogger(lcVideoControls())
                    .warning(QStringLiteral("Failed to update subtitle visibility"),
                             errorText(std::current_exception()));
            // Only the newest request may restore the flag. If request 1 hides and request 2 shows
            // before 1 fails, the failure of 1 finds the counter at 2 and leaves the later choice
            // alone.
            if (controlsPlayer() && request == self->m_subtitleVisibilityRequest)
                self->setState([self] { self->m_subtitlesVisible = self->m_confirmedSubtitlesVisible; });
        }
    };
    runDetached(commit(this, m_life.token(), std::move(writes), generation, request, player, visible),
                QStringLiteral("Updating the subtitle visibility failed"));
}

void VazeDerazOruveredState::onSubtitleTrackChanged(const SubtitleTrack &track)
{
    // Choosing a real track while subtitles are hidden turns them on, or the choice would have no
    // visible effect. Choosing "no" leaves the flag alone, and the handler below hears of the
    // change in both cases.
    if (track.id != u"no" && !m_subtitlesVisible)
        setSubtitleVisibility(true);
    if (m_inputs.onSubtitleTrackChanged)
        m_inputs.onSubtitleTrackChanged(track);
}

// ---- shaders ----

void VazeDerazOruveredState::toggleShader()
{
    if (!m_inputs.shaderService)
        return;
    runDetached(toggleShaderTask(), QStringLiteral("Toggling the shader failed"));
}

// Picks the preset to switch to, applies it, remembers it if it is a real one, and refreshes the
// screen. Each wait may outlast the controls, so life is checked again before members are used.
QCoro::Task<void> VazeDerazOruveredState::toggleShaderTask()
{
    ShaderService *service = m_inputs.shaderService;
    if (!service)
        co_return;
    // Taken before the first wait, while this object is certainly alive; afterwards the local
    // token is the way to find out.
    const LifeGuard::Token life = m_life.token();
    ShaderProvider *provider = m_trackServices.shaderProvider;
    try {
        SettingsService &prefs = settings();
        // A copy, so the preference is stored for the item the toggle began on even if the
        // controls move to another item while the shader is being applied.
        const std::optional<MediaItem> item = m_inputs.metadata;
        // The provider's own list is used when there is one, otherwise the built-in presets; the
        // lookup of the remembered id below follows the same choice.
        QList<ShaderPreset> presets;
        if (provider)
            presets = provider->presets();
        else
            presets = QList<ShaderPreset>(ShaderPreset::builtIns().begin(), ShaderPreset::builtIns().end());
        const QString rememberedId = ScopedPlayerPrefs::resolve(prefs, ScopedPlayerPrefs::shaderPreset, item);
        const std::optional<ShaderPreset> found =
                provider ? provider->findPresetById(rememberedId) : ShaderPreset::fromId(rememberedId);
        // A remembered id that no longer matches a preset falls back to off instead of failing the
        // toggle.
        const ShaderPreset remembered = found.value_or(ShaderPreset::off());
        const ShaderPreset target = resolveShaderTogglePreset(presets, service->currentPreset(), remembered);

        // Ambient lighting is switched off before a real preset is applied. The handler is a
        // toggle, so it may be called only while the lighting is known to be on; switching shaders
        // off leaves it alone.
        if (target.type != ShaderPresetType::none && m_inputs.ambientLightingEnabled
            && m_inputs.onToggleAmbientLighting)
            m_inputs.onToggleAmbientLighting();
        co_await service->applyPreset(target);
        if (!life.alive() || !isMounted())
            co_return;
        // Switching off is not stored. The remembered preset therefore survives, and the next
        // toggle still has it to offer as the one to return to.
        if (target.type != ShaderPresetType::none)
            co_await ScopedPlayerPrefs::write(prefs, ScopedPlayerPrefs::shaderPreset, item, target.id);
        if (provider)
            provider->setCurrentPreset(target);
        // The preference write was another wait, so the earlier check no longer holds.
        if (!life.alive() || !isMounted())
            co_return;
        setState();
        if (m_inputs.onRefreshScreen)
            m_inputs.onRefreshScreen();
    } catch (...) {
        appLogger(lcVideoControls())
                .warning(QStringLiteral("Failed to toggle shader preset"), errorText(std::current_exception()));
    }
}

// ---- the snapshot ----

qint64 VazeDerazOruveredState::syncOffsetInEffect(bool subtitle) const
{
    // The offset a sync bar last applied to this item, else the one its scope keeps.
    if (m_inputs.metadata && m_inputs.player) {
        const QString property = subtitle ? QStringLiteral("sub-delay") : QStringLiteral("audio-delay");
        // An applied offset of 0 is still a value and wins over the stored one; only the absence
        // of a value falls through to the preference.
        if (const std::optional<qint64> applied =
                    lastAppliedSyncOffset(*m_inputs.player, m_inputs.metadata->globalKey(), property))
            return *applied;
    }
    return ScopedPlayerPrefs::resolve(
            settings(), subtitle ? ScopedPlayerPrefs::subtitleSyncOffset : ScopedPlayerPrefs::audioSyncOffset,
            m_inputs.metadata);
}

// The answer comes from the server client's support for subtitle search, not from the backend of
// the item. No item, no server id, no server registry or no client all give false.
bool VazeDerazOruveredState::isPlexBackedMetadata() const
{
    if (!m_inputs.metadata)
        return false;
    const std::optional<QString> serverId = m_inputs.metadata->serverId();
    if (!serverId || !m_trackServices.servers)
        return false;
    try {
        const std::shared_ptr<MediaServerClient> client = m_trackServices.servers->client(*serverId);
        return client && client->capabilities().supportsSubtitleSearch;
    } catch (...) {
        // A failing lookup counts as false, so it cannot keep the snapshot from being built.
        appLogger(lcVideoControls())
                .debug(QStringLiteral("The server of the item could not be told"), errorText(std::current_exception()));
        return false;
    }
}

// Collects values as they are now, together with callbacks that act later. The values do not
// follow the controls, so a changed state needs a new snapshot, while the callbacks may be called
// after the controls are gone and have to check that themselves.
TrackControlsState VazeDerazOruveredState::buildTrackControlsState(std::function<void()> onToggleAlwaysOnTop)
{
    const VazeDerazOruveredInputs &in = m_inputs;
    const bool offline = in.isOfflinePlayback;
    // Decides all the source subtitle fields together: offline, or without source tracks, the
    // lists are empty, the choice and ids are unset, and no selection handler is given.
    const bool sourceSubtitles = !offline && !in.sourceSubtitleTracks.isEmpty();
    // Before the settings are ready, the sync offsets are 0 and the rotation lock shows its
    // default, so the snapshot can be built early.
    const bool settingsAvailable = settingsReady();
    // The queue is offered only when it is active and the user may move between items; the same
    // flag later decides whether the selection handler is set.
    const bool hasQueue =
            m_services.playbackState && m_services.playbackState->isQueueActive() && in.canNavigateMediaItems;
    const LifeGuard::Token life = m_life.token();
    // Runs `action` on the controls while they live.
    const auto guarded = [this, life](auto action) {
        // The token is copied into the callback and tested before the raw this pointer is used, so
        // a late call does nothing.
        return [this, life, action](auto &&...args) {
            if (life.alive())
                action(this, std::forward<decltype(args)>(args)...);
        };
    };
    // A source switch the caller may await; nothing once the controls are gone.
    const auto switchTo = [this, life](auto makeChange) {
        // Wraps a function that turns the chosen value into a change request. It returns a task on
        // both paths: the switch itself, or a finished one from noSwitch.
        return [this, life, makeChange](auto value) -> QCoro::Task<void> {
            if (!life.alive())
                return noSwitch();
            return switchVersionAndQuality(makeChange(value));
        };
    };
    PlayerChromeController *chrome = in.chromeController;

    // Designated initializers must follow the order in which the struct declares its members, so a
    // new field belongs at its declared place here. Handlers left empty are filled in below when
    // they apply.
    TrackControlsState state{
            .availableVersions = offline ? QList<MediaVersion>() : in.availableVersions,
            .selectedMediaIndex = in.selectedMediaIndex,
            .selectedQualityPreset = in.selectedQualityPreset,
            .serverSupportsTranscoding = !offline && in.transcoderVideoSupported,
            .isTranscoding = !offline && in.isTranscoding,
            .sourceAudioTracks = offline ? QList<MediaAudioTrack>() : in.sourceAudioTracks,
            .selectedSourceAudioStreamId = offline ? std::nullopt : in.activeAudioStreamId,
            .sourceSubtitleTracks = sourceSubtitles ? in.sourceSubtitleTracks : QList<MediaSubtitleTrack>(),
            .selectedSourceSubtitleChoice =
                    sourceSubtitles ? std::optional(in.selectedSourceSubtitleChoice) : std::nullopt,
            .secondarySourceSubtitleStreamId = sourceSubtitles ? in.secondarySourceSubtitleStreamIndex : std::nullopt,
            .subtitleSidecars = sourceSubtitles ? in.sidecarSubtitles : QList<PlaybackSubtitleSidecar>(),
            .sourcePartId = sourceSubtitles && in.sourcePartId ? std::optional<qint64>(*in.sourcePartId) : std::nullopt,
            .durationMs = in.metadata ? in.metadata->durationMs() : std::nullopt,
            .boxFitMode = in.boxFitModeIndex,
            .videoZoom = in.zoomScale,
            .audioSyncOffset = settingsAvailable ? syncOffsetInEffect(false) : 0,
            .subtitleSyncOffset = settingsAvailable ? syncOffsetInEffect(true) : 0,
            .isRotationLocked = settingsAvailable ? isRotationLocked() : SettingsService::rotationLocked.defaultValue,
            .isFullscreen = m_isFullscreen,
            .isAlwaysOnTop = m_isAlwaysOnTop,
            .onCycleBoxFitMode = in.onCycleBoxFitMode,
            .onSetVideoZoom = in.onSetVideoZoom,
            .onResetVideoZoom = in.onResetVideoZoom,
            .onToggleRotationLock = guarded([](VazeDerazOruveredState *self) { self->toggleRotationLock(); }),
            .onToggleScreenLock = guarded([](VazeDerazOruveredState *self) { self->toggleScreenLock(); }),
            .onToggleFullscreen = guarded([](VazeDerazOruveredState *self) { self->toggleFullscreen(); }),
            .onToggleAlwaysOnTop = onToggleAlwaysOnTop
                    ? std::move(onToggleAlwaysOnTop)
                    : std::function<void()>(guarded([](VazeDerazOruveredState *self) { self->toggleAlwaysOnTop(); })),
            .onVersionSelected = {},
            .onQualityPresetSelected = {},
            .onSourceAudioStreamSelected = {},
            .onSourceSubtitleSelected = {},
            .onAudioTrackChanged = in.onAudioTrackChanged,
            .onSubtitleTrackChanged = guarded(
                    [](VazeDerazOruveredState *self, SubtitleTrack track) { self->onSubtitleTrackChanged(track); }),
            .onSecondarySubtitleTrackChanged = in.onSecondarySubtitleTrackChanged,
            .onCancelAutoHide =
                    [chrome = QPointer<PlayerChromeController>(chrome)] {
                        // The chrome controller has its own lifetime, apart from the controls, so
                        // this callback tracks it with a QPointer, which turns null when the
                        // controller is destroyed.
                        if (chrome)
                            chrome->cancelAutoHide();
                    },
            .onRestartAutoHide = guarded([](VazeDerazOruveredState *self) { self->startHideTimer(); }),
            .serverId = in.metadata ? in.metadata->serverId() : std::nullopt,
            .shaderService = in.shaderService,
            .onShaderChanged = in.onRefreshScreen,
            .isAmbientLightingEnabled = in.ambientLightingEnabled,
            .onToggleAmbientLighting = in.onToggleAmbientLighting,
            .canControl = in.canControlPlayback,
            .isLive = in.isLive,
            .subtitlesVisible = m_subtitlesVisible,
            .showQueue = hasQueue,
            .onQueueItemSelected = {},
            .ratingKey = in.metadata ? in.metadata->id() : QString(),
            .mediaTitle = in.metadata ? in.metadata->title() : std::nullopt,
            .metadata =
                    in.metadata ? *in.metadata : MediaItem::create(MediaBackend::plex, QString(), MediaKind::unknown),
            .onSubtitleDownloaded =
                    [this, life](QString serverId, QString ratingKey) {
                        if (!life.alive())
                            return controlsGone();
                        // The callback receives the server id first, but the method takes the
                        // rating key first. Both are strings, so the compiler would not notice a
                        // swap.
                        return onSubtitleDownloaded(std::move(ratingKey), std::move(serverId));
                    },
            .isPlexBacked = isPlexBackedMetadata(),
    };
    // Offline playback has no other source to switch to, so these handlers stay empty there.
    if (!offline) {
        // Each lambda fills exactly one field of the request: choosing version 2 gives
        // newMediaIndex 2 and leaves the preset, audio and subtitle fields unset.
        state.onVersionSelected = switchTo([](int index) { return PlaybackSourceChange{.newMediaIndex = index}; });
        state.onQualityPresetSelected =
                switchTo([](TranscodeQualityPreset preset) { return PlaybackSourceChange{.newPreset = preset}; });
        state.onSourceAudioStreamSelected =
                switchTo([](int streamId) { return PlaybackSourceChange{.newAudioStreamId = streamId}; });
    }
    // Set under the same flag as the subtitle lists, so a handler never appears without tracks to
    // choose from.
    if (sourceSubtitles) {
        state.onSourceSubtitleSelected = switchTo(
                [](PlaybackSourceSubtitleChoice choice) { return PlaybackSourceChange{.newSubtitleChoice = choice}; });
    }
    if (hasQueue) {
        state.onQueueItemSelected =
                guarded([](VazeDerazOruveredState *self, MediaItem item) { self->onQueueItemSelected(item); });
    }
    return state;
}

} // namespace zorvan
