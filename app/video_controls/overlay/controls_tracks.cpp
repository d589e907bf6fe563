// Tracks and chapters of the controls: track cycling, subtitle visibility
// (refused for subtitles burned into the stream), the shader toggle and the
// snapshot the control row and the sheets read.

#include "app/video_controls/overlay/controls_tracks.h"

#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/mpv/player.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/playback/shader_service.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/servers/server_connections.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/latest_async_write.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/video_controls/desktop_video_controls.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/subtitle_download_follow_up.h"
#include "app/video_controls/track_controls_state.h"
#include "app/video_controls/video_controls_log.h"
#include "app/video_controls/widgets/sync_offset_control.h"
#include "app/widgets/snack_bar.h"

#include <QHash>

namespace zorvan {

namespace {

const QString subVisibilityKey = QStringLiteral("sub-visibility");

// The latest-wins writer of the subtitle visibility of the player, shared by
// every controls instance over that player.
std::shared_ptr<LatestAsyncWrite<QString>> subtitleVisibilityWrites(const Player *player)
{
    const std::shared_ptr<PlayerControlsShared> &shared = player->controlsShared();
    return std::shared_ptr<LatestAsyncWrite<QString>>(shared, &shared->subtitleVisibilityWrites);
}

QCoro::Task<SubtitleDownloadApplyOutcome> controlsGone()
{
    co_return SubtitleDownloadApplyOutcome::unavailable;
}

QCoro::Task<void> noSwitch()
{
    co_return;
}

using SwitchPlaybackSource = std::function<QCoro::Task<PlaybackSourceChangeOutcome>(PlaybackSourceChange)>;

QCoro::Task<PlaybackSourceChangeOutcome> switchToDownloadedSubtitle(SwitchPlaybackSource switchSource,
                                                                    PlaybackSourceSubtitleChoice choice)
{
    if (!switchSource)
        co_return PlaybackSourceChangeOutcome::unavailable;
    PlaybackSourceChange change{.newSubtitleChoice = std::move(choice)};
    co_return co_await switchSource(std::move(change));
}

// A toggled preset is remembered for the item (the "off" state is not) and
// becomes the provider's current one, even when the controls go meanwhile.
QCoro::Task<void> rememberToggledShader(SettingsService &prefs, ShaderProvider *provider, std::optional<MediaItem> item,
                                        ShaderPreset target)
{
    if (target.type != ShaderPresetType::none)
        co_await ScopedPlayerPrefs::write(prefs, ScopedPlayerPrefs::shaderPreset, item, target.id);
    if (provider)
        provider->setCurrentPreset(target);
}

} // namespace

ControlsTracks::ControlsTracks(VazeDerazOruveredState &controls) : QObject(&controls), m_controls(controls) {}

ControlsTracks::~ControlsTracks() = default;

const VazeDerazOruveredInputs &ControlsTracks::inputs() const
{
    return m_controls.inputs();
}

void ControlsTracks::setServices(ControlsTrackServices services)
{
    m_services = std::move(services);
}

// ---- tracks ----

void ControlsTracks::nextAudioTrack()
{
    if (inputs().canControlPlayback && inputs().onCycleAudioTrack)
        inputs().onCycleAudioTrack();
}

void ControlsTracks::nextSubtitleTrack()
{
    if (inputs().canControlPlayback && inputs().onCycleSubtitleTrack)
        inputs().onCycleSubtitleTrack();
}

void ControlsTracks::nextChapter()
{
    m_controls.seeking()->seekToNextChapter();
}

void ControlsTracks::previousChapter()
{
    m_controls.seeking()->seekToPreviousChapter();
}

bool ControlsTracks::hasBurnedSourceSubtitle() const
{
    if (!inputs().isTranscoding && !inputs().isLive)
        return false;
    const PlaybackSourceSubtitleChoice &choice = inputs().selectedSourceSubtitleChoice;
    if (choice.off || !choice.streamId)
        return false;
    return std::none_of(inputs().sidecarSubtitles.begin(), inputs().sidecarSubtitles.end(),
                        [&](const PlaybackSubtitleSidecar &sidecar) { return sidecar.streamId == choice.streamId; });
}

void ControlsTracks::toggleSubtitles()
{
    if (!m_subtitlesVisible) {
        setSubtitleVisibility(true);
        return;
    }
    if (hasBurnedSourceSubtitle()) {
        if (m_controls.texts())
            showSnackBar(&m_controls, m_controls.texts()->current()->messages()->burnedSubtitlesUseMenu());
        return;
    }
    if (!inputs().player)
        return;
    const std::optional<SubtitleTrack> &current = inputs().player->state().track.subtitle;
    if (current && current->id != u"no")
        setSubtitleVisibility(false);
}

void ControlsTracks::setSubtitleVisibility(bool visible)
{
    Player *player = inputs().player;
    if (!player)
        return;
    std::shared_ptr<LatestAsyncWrite<QString>> writes = subtitleVisibilityWrites(player);
    m_subtitleVisibilityWrites = writes;
    const int generation = writes->begin(subVisibilityKey);
    const LifeGuard::Token request = m_visibilityRequests.begin();
    m_controls.setState([&] { m_subtitlesVisible = visible; });

    auto commit = [](ControlsTracks *self, LifeGuard::Token life, std::shared_ptr<LatestAsyncWrite<QString>> writes,
                     int generation, LifeGuard::Token request, Player *player, bool visible) -> QCoro::Task<void> {
        // The controls that still hold this player: a write for a player they
        // have let go of would outlive what it is about.
        const auto controlsPlayer = [self, life, player] {
            return life.alive() && self->m_controls.isMounted() && self->m_controls.inputs().player == player;
        };
        auto write = [self, controlsPlayer, player, visible]() -> QCoro::Task<void> {
            if (!controlsPlayer())
                co_return;
            co_await player->setProperty(subVisibilityKey, visible ? QStringLiteral("yes") : QStringLiteral("no"));
            if (controlsPlayer())
                self->m_confirmedSubtitlesVisible = visible;
        };
        try {
            co_await writes->commitIfLatest(subVisibilityKey, generation, write);
        } catch (...) {
            appLogger(lcVideoControls())
                    .warning(QStringLiteral("Failed to update subtitle visibility"),
                             errorText(std::current_exception()));
            if (controlsPlayer() && request.alive())
                self->m_controls.setState([self] { self->m_subtitlesVisible = self->m_confirmedSubtitlesVisible; });
        }
    };
    runDetached(commit(this, m_controls.life().token(), std::move(writes), generation, request, player, visible),
                QStringLiteral("Updating the subtitle visibility failed"));
}

void ControlsTracks::onSubtitleTrackChanged(const SubtitleTrack &track)
{
    if (track.id != u"no" && !m_subtitlesVisible)
        setSubtitleVisibility(true);
    if (inputs().onSubtitleTrackChanged)
        inputs().onSubtitleTrackChanged(track);
}

// ---- shaders ----

void ControlsTracks::toggleShader()
{
    if (!inputs().shaderService)
        return;
    runDetached(toggleShaderTask(), QStringLiteral("Toggling the shader failed"));
}

QCoro::Task<void> ControlsTracks::toggleShaderTask()
{
    ShaderService *service = inputs().shaderService;
    if (!service)
        co_return;
    const LifeGuard::Token life = m_controls.life().token();
    ShaderProvider *provider = m_services.shaderProvider;
    try {
        SettingsService &prefs = m_controls.controlsSettings().settings();
        const std::optional<MediaItem> item = inputs().metadata;
        QList<ShaderPreset> presets;
        if (provider)
            presets = provider->presets();
        else
            presets = QList<ShaderPreset>(ShaderPreset::builtIns().begin(), ShaderPreset::builtIns().end());
        const QString rememberedId = ScopedPlayerPrefs::resolve(prefs, ScopedPlayerPrefs::shaderPreset, item);
        const std::optional<ShaderPreset> found =
                provider ? provider->findPresetById(rememberedId) : ShaderPreset::fromId(rememberedId);
        const ShaderPreset remembered = found.value_or(ShaderPreset::off());
        const ShaderPreset target = resolveShaderTogglePreset(presets, service->currentPreset(), remembered);

        if (target.type != ShaderPresetType::none && inputs().ambientLightingEnabled
            && inputs().onToggleAmbientLighting)
            inputs().onToggleAmbientLighting();
        co_await service->applyPreset(target);
        if (!life.alive() || !m_controls.isMounted())
            co_return;
        co_await rememberToggledShader(prefs, provider, item, target);
        if (!life.alive() || !m_controls.isMounted())
            co_return;
        m_controls.setState();
        if (inputs().onRefreshScreen)
            inputs().onRefreshScreen();
    } catch (...) {
        appLogger(lcVideoControls())
                .warning(QStringLiteral("Failed to toggle shader preset"), errorText(std::current_exception()));
    }
}

// ---- the snapshot ----

qint64 ControlsTracks::syncOffsetInEffect(bool subtitle) const
{
    // The offset a sync bar last applied to this item, else the one its scope keeps.
    if (inputs().metadata && inputs().player) {
        const QString property = subtitle ? QStringLiteral("sub-delay") : QStringLiteral("audio-delay");
        if (const std::optional<qint64> applied =
                    lastAppliedSyncOffset(*inputs().player, inputs().metadata->globalKey(), property))
            return *applied;
    }
    return ScopedPlayerPrefs::resolve(
            m_controls.controlsSettings().settings(),
            subtitle ? ScopedPlayerPrefs::subtitleSyncOffset : ScopedPlayerPrefs::audioSyncOffset, inputs().metadata);
}

bool ControlsTracks::isPlexBackedMetadata() const
{
    if (!inputs().metadata)
        return false;
    const std::optional<QString> serverId = inputs().metadata->serverId();
    if (!serverId || !m_services.servers)
        return false;
    try {
        const std::shared_ptr<MediaServerClient> client = m_services.servers->client(*serverId);
        return client && client->capabilities().supportsSubtitleSearch;
    } catch (...) {
        appLogger(lcVideoControls())
                .debug(QStringLiteral("The server of the item could not be told"), errorText(std::current_exception()));
        return false;
    }
}

TrackControlsState ControlsTracks::buildTrackControlsState(std::function<void()> onToggleAlwaysOnTop)
{
    const VazeDerazOruveredInputs &in = inputs();
    const bool offline = in.isOfflinePlayback;
    const bool sourceSubtitles = !offline && !in.sourceSubtitleTracks.isEmpty();
    const bool settingsAvailable = m_controls.controlsSettings().ready();
    const bool hasQueue = m_controls.services().playbackState && m_controls.services().playbackState->isQueueActive()
            && in.canNavigateMediaItems;
    const LifeGuard::Token life = m_controls.life().token();
    // Runs `action` on the controls while they live.
    const auto guarded = [this, life](auto action) {
        return [this, life, action](auto &&...args) {
            if (life.alive())
                action(&m_controls, std::forward<decltype(args)>(args)...);
        };
    };
    // A source switch the caller may await; nothing once the controls are gone.
    const auto switchTo = [this, life](auto makeChange) {
        return [this, life, makeChange](auto value) -> QCoro::Task<void> {
            if (!life.alive())
                return noSwitch();
            return switchVersionAndQuality(makeChange(value));
        };
    };
    PlayerChromeController *chrome = in.chromeController;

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
            .isRotationLocked = settingsAvailable ? m_controls.controlsSettings().isRotationLocked()
                                                  : SettingsService::rotationLocked.defaultValue,
            .isFullscreen = m_controls.windowActions()->isFullscreen(),
            .isAlwaysOnTop = m_controls.windowActions()->isAlwaysOnTop(),
            .onCycleBoxFitMode = in.onCycleBoxFitMode,
            .onSetVideoZoom = in.onSetVideoZoom,
            .onResetVideoZoom = in.onResetVideoZoom,
            .onToggleRotationLock =
                    guarded([](VazeDerazOruveredState *self) { self->windowActions()->toggleRotationLock(); }),
            .onToggleScreenLock = guarded([](VazeDerazOruveredState *self) { self->screenLock()->toggle(); }),
            .onToggleFullscreen =
                    guarded([](VazeDerazOruveredState *self) { self->windowActions()->toggleFullscreen(); }),
            .onToggleAlwaysOnTop = onToggleAlwaysOnTop
                    ? std::move(onToggleAlwaysOnTop)
                    : std::function<void()>(
                            guarded([](VazeDerazOruveredState *self) { self->windowActions()->toggleAlwaysOnTop(); })),
            .onVersionSelected = {},
            .onQualityPresetSelected = {},
            .onSourceAudioStreamSelected = {},
            .onSourceSubtitleSelected = {},
            .onAudioTrackChanged = in.onAudioTrackChanged,
            .onSubtitleTrackChanged = guarded([](VazeDerazOruveredState *self, SubtitleTrack track) {
                self->tracks()->onSubtitleTrackChanged(track);
            }),
            .onSecondarySubtitleTrackChanged = in.onSecondarySubtitleTrackChanged,
            .onCancelAutoHide =
                    [chrome = QPointer<PlayerChromeController>(chrome)] {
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
                        return onSubtitleDownloaded(std::move(ratingKey), std::move(serverId));
                    },
            .isPlexBacked = isPlexBackedMetadata(),
    };
    if (!offline) {
        state.onVersionSelected = switchTo([](int index) { return PlaybackSourceChange{.newMediaIndex = index}; });
        state.onQualityPresetSelected =
                switchTo([](TranscodeQualityPreset preset) { return PlaybackSourceChange{.newPreset = preset}; });
        state.onSourceAudioStreamSelected =
                switchTo([](int streamId) { return PlaybackSourceChange{.newAudioStreamId = streamId}; });
    }
    if (sourceSubtitles) {
        state.onSourceSubtitleSelected = switchTo(
                [](PlaybackSourceSubtitleChoice choice) { return PlaybackSourceChange{.newSubtitleChoice = choice}; });
    }
    if (hasQueue) {
        state.onQueueItemSelected = guarded(
                [](VazeDerazOruveredState *self, MediaItem item) { self->tracks()->onQueueItemSelected(item); });
    }
    return state;
}

QCoro::Task<void> ControlsTracks::switchVersionAndQuality(PlaybackSourceChange change)
{
    if (!inputs().onSwitchPlaybackSource)
        co_return;
    const LifeGuard::Token life = m_controls.life().token();
    std::exception_ptr failure;
    std::optional<PlaybackSourceChangeOutcome> outcome;
    try {
        outcome = co_await inputs().onSwitchPlaybackSource(std::move(change));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life.alive() || !m_controls.isMounted())
        co_return;
    // A reload that did not succeed is told; the other outcomes stay silent.
    if (!failure) {
        if (outcome == PlaybackSourceChangeOutcome::failed && m_controls.texts())
            showErrorSnackBar(&m_controls, m_controls.texts()->current()->messages()->streamSelectionFailed());
        co_return;
    }
    // On screen without tokens (the log redacts on its own).
    const QString error = displaySafeErrorText(failure);
    appLogger(lcVideoControls()).warning(QStringLiteral("Switching the playback source failed"), errorText(failure));
    if (m_controls.texts())
        showErrorSnackBar(&m_controls, m_controls.texts()->current()->messages()->errorLoading({.error = error}));
}

QCoro::Task<SubtitleDownloadApplyOutcome> ControlsTracks::onSubtitleDownloaded(QString ratingKey, QString serverId)
{
    const LifeGuard::Token life = m_controls.life().token();
    const auto live = [life] { return life.alive(); };
    const ServerClientLookup *servers = m_services.servers;
    SubtitleDownloadFollowUpHooks hooks{
            .isMounted = [this, live] { return live() && m_controls.isMounted(); },
            // Asked only while mounted; an item without its metadata matches no download.
            .playingItem =
                    [this] {
                        return inputs().metadata.value_or(
                                MediaItem::create(MediaBackend::plex, QString(), MediaKind::unknown));
                    },
            .knownSubtitleTracks = [this] { return inputs().sourceSubtitleTracks; },
            .playbackDataFor = [servers](const QString &server) -> PlaybackDataFetch {
                std::shared_ptr<PlexClient> client;
                if (servers)
                    client = std::dynamic_pointer_cast<PlexClient>(servers->plexClient(server));
                if (!client)
                    throw StateError(QStringLiteral("No Plex client for the server"));
                return [client](QString key) { return client->playback().getVideoPlaybackData(std::move(key)); };
            },
            .switchSubtitle = [this,
                               live](PlaybackSourceSubtitleChoice choice) -> QCoro::Task<PlaybackSourceChangeOutcome> {
                return switchToDownloadedSubtitle(live() ? inputs().onSwitchPlaybackSource : SwitchPlaybackSource(),
                                                  choice);
            },
    };
    if (!inputs().metadata)
        co_return SubtitleDownloadApplyOutcome::unavailable;
    co_return co_await applyDownloadedSubtitle(std::move(hooks), std::move(ratingKey), std::move(serverId));
}

void ControlsTracks::onQueueItemSelected(const MediaItem &item)
{
    m_controls.seeking()->abandonPendingSeeks();
    if (m_services.navigateToQueueItem)
        m_services.navigateToQueueItem(item);
}

} // namespace zorvan
