// The player's staged start-up: settings and source resolution, the display
// mode, the playback claim, the player and its configuration, its streams,
// the playback start and the playback services; and the rollback of a
// failed or overtaken attempt.

#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/custom_mpv_properties.h"
#include "app/screens/video_player/video_player_display_matching.h"
#include "app/screens/video_player/video_player_episodes.h"
#include "app/screens/video_player/video_player_errors.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_transport.h"

#include "app/composition/context/app_context.h"
#include "app/services/platform/display_mode_service.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/playback/downloaded_video_source.h"
#include "app/services/playback/playback_coordinator.h"
#include "app/services/playback/sleep_timer_service.h"
#include "app/services/playback/video_volume_controller.h"
#include "app/services/profiles/user_profile_provider.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QRegularExpression>

namespace zorvan {

// Runs a start-up attempt as a detached coroutine that passes through named stages and asks after
// its waits whether it may go on. A stored future shuts out a second attempt while one runs, and a
// generation token tells an attempt that it was overtaken. The new player stays in a local until
// it is configured; then it becomes m_player, which the later stages must still own. A break or an
// exception leads to one rollback, collaborators first, then the player. A life token is checked
// before members are touched after a wait.
VideoPlayerStartup::VideoPlayerStartup(VideoPlayerScreenState &screen) : QObject(&screen), m_screen(screen) {}

VideoPlayerStartup::~VideoPlayerStartup() = default;

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The player's settings that do not depend on the item: buffering, logging,
// decoding, the subtitle style and the audio output. It touches nothing of
// the screen, which may go meanwhile.
QCoro::Task<void> applyPlayerSettings(std::shared_ptr<Player> player, SettingsService &settings)
{
    // The settings reference is used across all the waits below, so the caller must keep the
    // service alive until the task ends; the attempt does so with its settingsPtr.
    const qint64 bufferSize = settings.read(SettingsService::bufferSize);
    const bool hardwareDecoding = settings.read(SettingsService::enableHardwareDecoding);
    const bool debugLogging = settings.read(SettingsService::enableDebugLogging);

    co_await player->configureSubtitleFonts();
    co_await player->setProperty(QStringLiteral("sub-ass"), QStringLiteral("yes"));
    // Zero or less leaves the player's own buffer limits in place. The setting counts units of
    // 1048576 bytes, and a quarter of the forward size is kept behind the position: 64 gives
    // 67108864 bytes ahead and 16777216 back.
    if (bufferSize > 0) {
        const qint64 bytes = bufferSize * 1048576;
        co_await player->setProperty(QStringLiteral("demuxer-max-bytes"), QString::number(bytes));
        co_await player->setProperty(QStringLiteral("demuxer-max-back-bytes"), QString::number(bytes / 4));
    }
    co_await player->setProperty(QStringLiteral("msg-level"),
                                 debugLogging ? QStringLiteral("all=debug,ffmpeg/video=warn")
                                              : QStringLiteral("all=error"));
    co_await player->setLogLevel(debugLogging ? QStringLiteral("v") : QStringLiteral("warn"));
    co_await player->setProperty(QStringLiteral("hwdec"),
                                 hardwareDecoding ? QStringLiteral("auto") : QStringLiteral("no"));

    // Styling is optional: the first property that fails ends this block, the rest of the styling
    // is skipped, and start-up goes on. A failure outside such a block leaves the function and
    // fails the whole attempt.
    try {
        co_await player->setProperty(QStringLiteral("sub-font-size"),
                                     QString::number(settings.read(SettingsService::subtitleFontSize)));
        co_await player->setProperty(
                QStringLiteral("sub-color"),
                sanitizedSubtitleColor(settings.read(SettingsService::subtitleTextColor), QStringLiteral("#FFFFFF")));
        co_await player->setProperty(QStringLiteral("sub-border-size"),
                                     QString::number(settings.read(SettingsService::subtitleBorderSize)));
        co_await player->setProperty(
                QStringLiteral("sub-border-color"),
                sanitizedSubtitleColor(settings.read(SettingsService::subtitleBorderColor), QStringLiteral("#000000")));
        co_await player->setProperty(QStringLiteral("sub-bold"), yesNo(settings.read(SettingsService::subtitleBold)));
        co_await player->setProperty(QStringLiteral("sub-italic"),
                                     yesNo(settings.read(SettingsService::subtitleItalic)));
        const qint64 opacity = settings.read(SettingsService::subtitleBackgroundOpacity);
        // Turns percent into 0 to 255 with integer division, so 50 becomes 127 and 5 becomes 12.
        // The opacity has to lie within 0 to 100 for the result to fit the two hex digits used
        // below.
        const int alpha = int(opacity * 255 / 100);
        const QString background = sanitizedSubtitleColor(settings.read(SettingsService::subtitleBackgroundColor),
                                                          QStringLiteral("#000000"));
        // mpv reads eight hex digits as alpha first, then the colour. mid(1) drops the colour's
        // own '#', so opacity 50 with the fallback colour gives "#7F000000"; the padding keeps a
        // small alpha such as 12 at two digits, "0C".
        co_await player->setProperty(QStringLiteral("sub-back-color"),
                                     QLatin1Char('#')
                                             + QStringLiteral("%1").arg(alpha, 2, 16, QLatin1Char('0')).toUpper()
                                             + background.mid(1));
        // At opacity 0 the border style isn't touched, so the text keeps its normal outline
        // instead of getting a box.
        if (opacity > 0)
            co_await player->setProperty(QStringLiteral("sub-border-style"), QStringLiteral("background-box"));
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("VideoPlayerScreen: subtitle styling not applied"),
                         errorText(std::current_exception()));
    }

    co_await player->setProperty(QStringLiteral("sub-ass-override"),
                                 enumName(settings.read(SettingsService::subAssOverride)));
    try {
        co_await player->setProperty(QStringLiteral("sub-ass-video-aspect-override"), QStringLiteral("1"));
    } catch (...) {
        // Older libmpv (0.35) has no such property.
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Player has no sub-ass-video-aspect-override; skipped"),
                         errorText(std::current_exception()));
    }
    co_await player->setProperty(QStringLiteral("sub-pos"),
                                 QString::number(settings.read(SettingsService::subtitlePosition)));
    co_await player->setAudioPassthrough(settings.read(SettingsService::audioPassthrough));
    co_await player->setProperty(QStringLiteral("hdr-enabled"), yesNo(settings.read(SettingsService::enableHdr)));
}

// The item's sync offsets, then the audio filters, the custom mpv properties
// and the volume.
QCoro::Task<void> applyItemSettings(std::shared_ptr<Player> player, SettingsService &settings,
                                    std::optional<MediaItem> item, PlayerFolders folders)
{
    // Offsets are stored in milliseconds while mpv takes seconds: 250 becomes 0.25 and -1500
    // becomes -1.5. Zero sends nothing, since a new player starts without a delay.
    const qint64 audioOffset = ScopedPlayerPrefs::resolve(settings, ScopedPlayerPrefs::audioSyncOffset, item);
    if (audioOffset != 0)
        co_await player->setProperty(QStringLiteral("audio-delay"), QString::number(double(audioOffset) / 1000.0));
    const qint64 subtitleOffset = ScopedPlayerPrefs::resolve(settings, ScopedPlayerPrefs::subtitleSyncOffset, item);
    if (subtitleOffset != 0)
        co_await player->setProperty(QStringLiteral("sub-delay"), QString::number(double(subtitleOffset) / 1000.0));

    // Both filters are only ever switched on here; when a setting is off no call is made, which
    // relies on the player being newly created.
    if (settings.read(SettingsService::audioNormalization))
        co_await player->setAudioNormalization(true);
    if (settings.read(SettingsService::audioDownmix))
        co_await player->setAudioDownmix(true, int(settings.read(SettingsService::downmixCenterBoost)),
                                         settings.read(SettingsService::audioDownmixNormalize));
    co_await player->setProperty(QStringLiteral("screenshot-directory"), QStringLiteral("~/Pictures"));

    // Custom lines come after the built-in properties, so an accepted line with the same name
    // replaces the value set above. The volume limit and the volume follow the loop and therefore
    // win over a custom line for them.
    for (const auto &[name, value] : parseMpvConfigText(settings.read(SettingsService::mpvConfigText))) {
        // A line is judged before it reaches the player. A refused one is logged with its reason
        // and skipped, and the loop goes on with the next.
        if (const std::optional<MpvConfigRefusal> refusal = mpvConfigRefusal(name, value, folders)) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Skipped custom MPV property ") + name + QLatin1Char('=') + value
                             + QStringLiteral(": ") + refusal->reason);
            continue;
        }
        // The try sits inside the loop so that one name or value the player rejects doesn't cost
        // the user the remaining lines.
        try {
            co_await player->setProperty(name, value);
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Applied custom MPV property: ") + name + QLatin1Char('=') + value);
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to set MPV property ") + name, errorText(std::current_exception()));
        }
    }

    const qint64 maxVolume = settings.read(SettingsService::maxVolume);
    // A player that rejects the limit still gets a volume: the clamp below uses the setting itself
    // and not what the player accepted.
    try {
        co_await player->setProperty(QStringLiteral("volume-max"), QString::number(maxVolume));
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("VideoPlayerScreen: volume-max not applied"),
                         errorText(std::current_exception()));
    }
    // Set after volume-max, so that a volume above 100 isn't measured against the player's earlier
    // limit. With a maximum of 100, a stored 130 becomes 100. std::clamp needs a maximum that is
    // not below zero.
    co_await player->setVolume(std::clamp(settings.read(SettingsService::volume), 0.0, double(maxVolume)));
}

} // namespace

// ---- starting an attempt ---------------------------------------------------

void VideoPlayerStartup::startPlayerInitialization(bool retry)
{
    // A call during a running attempt is dropped together with its retry flag; it isn't queued for
    // later.
    if (m_playerInitializationFuture)
        return;
    const LifeGuard::Token generation = m_playerInitializations.begin();
    // Both coroutine lambdas take what they need as parameters and capture nothing. Captures would
    // live in the lambda object, which is destroyed when this method returns, while the
    // coroutine's frame keeps its parameters until it ends.
    auto run = [](VideoPlayerScreenState *self, LifeGuard::Token alive, LifeGuard::Token generation,
                  bool retry) -> QCoro::Task<void> {
        try {
            co_await self->startup()->runPlayerInitializationAttempt(generation, retry);
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .error(QStringLiteral("Unexpected player initialization lifecycle failure"),
                           errorText(std::current_exception()));
        }
    };
    Promise<void> done;
    const SharedFuture<void> future = done.future();
    // Stored before the attempt is called, because a QCoro task begins running at once. If it
    // ended without suspending, a later assignment would leave a finished future behind and block
    // further attempts.
    m_playerInitializationFuture = future;
    auto wrapper = [](VideoPlayerScreenState *self, LifeGuard::Token alive, QCoro::Task<void> attempt,
                      Promise<void> done, SharedFuture<void> future) -> QCoro::Task<void> {
        // The attempt's exceptions are caught in the inner lambda, so control gets here however it
        // ended.
        co_await std::move(attempt);
        // The slot is cleared before the promise is fulfilled, so code resumed by the future can
        // start another attempt straight away. The promise is fulfilled even when the screen is
        // gone, or its waiters would hang.
        if (alive.alive())
            self->startup()->endPlayerInitialization(future);
        done.setValue();
    };
    runDetached(wrapper(&m_screen, m_screen.screenLife().token(),
                        run(&m_screen, m_screen.screenLife().token(), generation, retry), done, future),
                QStringLiteral("Player initialization failed"));
}

void VideoPlayerStartup::retryPlayerInitialization()
{
    // The flag makes the attempt dispose a player left from an earlier one before it creates its
    // own.
    startPlayerInitialization(true);
}

bool VideoPlayerStartup::isPlayerInitializationCurrent(const LifeGuard::Token &generation) const
{
    // Reads members, so a coroutine that has waited must check its life token before it calls
    // this.
    return m_screen.isOpen() && m_playerInitializations.isCurrent(generation);
}

bool VideoPlayerStartup::ownsPlayerInitializationAttempt(const LifeGuard::Token &generation,
                                                         const std::shared_ptr<Player> &player) const
{
    // Compares the pointers, not just the generation: once a rollback or a release has taken the
    // player out of m_player, an otherwise current attempt no longer owns it. A null player is
    // never owned.
    return isPlayerInitializationCurrent(generation) && player && m_player == player;
}

// ---- the attempt -----------------------------------------------------------

QCoro::Task<void> VideoPlayerStartup::runPlayerInitializationAttempt(LifeGuard::Token generation, bool retry)
{
    // Taken before the first wait, while the screen is certain to exist; afterwards it is the one
    // thing that can be asked without touching this object.
    const LifeGuard::Token alive = m_screen.screenLife().token();
    QString stage;
    // Names the stage a failure is logged with and tells the environment's observer.
    auto enter = [&](QString name) {
        stage = std::move(name);
        if (m_screen.environment().startupStageEntered)
            m_screen.environment().startupStageEntered(stage);
    };
    enter(QStringLiteral("starting"));
    std::shared_ptr<Player> created;
    // The screen took the player over: its own dispose releases it from then on.
    bool adopted = false;
    bool completed = false;
    std::optional<QString> errorMessage;
    // The order inside both checks matters: alive is tested first, and the short circuit keeps the
    // member call from running on a destroyed object.
    auto current = [&] { return alive.alive() && isPlayerInitializationCurrent(generation); };
    auto owns = [&] { return alive.alive() && ownsPlayerInitializationAttempt(generation, created); };

    try {
        // A loop that runs once, so that break leaves from any stage to the shared rollback below.
        // Returning from the middle would skip the release of the created player.
        do {
            // starting
            if (!current())
                break;
            m_screen.update([&] {
                m_playerInitializationError.reset();
                m_isPlayerInitialized = false;
            });
            // The old player is disposed and waited for before a new one is made, so the two don't
            // overlap. The wait gives the attempt time to be overtaken, hence the second check.
            if (retry && m_player) {
                co_await disposePlayerInitializationAttempt(m_player);
                if (!current())
                    break;
            }

            // loading settings
            enter(QStringLiteral("loading settings"));
            // Thrown rather than returned, so it takes the same way as other failures: logged with
            // the stage, then shown as the screen's error.
            if (!m_screen.environment().app)
                throw StateError(QStringLiteral("The player screen has no application context"));
            // Held for the rest of the stages, because the reference made from it is used across
            // the waits that follow.
            const std::shared_ptr<SettingsService> settingsPtr =
                    co_await m_screen.environment().app->preferences().settings();
            if (!current())
                break;
            SettingsService &settings = *settingsPtr;
            m_autoPipEnabled = false;
            m_exitFullscreenOnPlayerClose = settings.read(SettingsService::exitFullscreenOnPlayerClose);
            m_rewindOnResumeSeconds = int(settings.read(SettingsService::rewindOnResume));
            // Live TV and offline playback need no server client here and leave the playback
            // context to others; for the rest a missing client ends the attempt.
            if (!m_screen.isLiveTv() && !m_screen.args().isOffline) {
                std::shared_ptr<MediaServerClient> client = m_screen.getMediaServerClient();
                if (!client)
                    throw StateError(QStringLiteral("No client registered for ")
                                     + m_screen.currentMetadata().serverId().value_or(QString()));
                m_serverSupportsVideoTranscode = client->capabilities().supportsVideoTranscoding;
                // A quality given in the screen's arguments is left alone. Otherwise the user's
                // default applies only if the server can transcode; without that the original is
                // chosen, since another preset could not be delivered.
                if (!m_screen.args().selectedQualityPreset) {
                    m_screen.session()->setSelectedQualityPreset(
                            m_serverSupportsVideoTranscode ? settings.read(SettingsService::defaultQualityPreset)
                                                           : TranscodeQualityPreset::original);
                }
                PlaybackSourceResolver resolver(sourceDependencies());
                PlaybackInitializationOptions options{
                        .item = m_screen.currentMetadata(),
                        .selectedMediaIndex = m_screen.session()->effectiveSelectedMediaIndex(),
                        .selectedMediaSourceId = m_screen.session()->selectedMediaSourceId(),
                        .preferredVersionSignature = m_screen.args().preferredVersionSignature,
                        .qualityPreset = enumName(m_screen.session()->selectedQualityPreset()),
                        .selectedAudioStreamId = m_screen.session()->selectedAudioStreamId(),
                        .sessionIdentifier = m_screen.session()->playbackSessionIdentifier(),
                        .transcodeSessionId = m_screen.session()->playbackTranscodeSessionId()};
                // The resolve isn't awaited here. The session gets its future, so display mode,
                // claim and player creation go on meanwhile.
                m_screen.session()->setPlaybackContextFuture(share(resolver.resolve(std::move(options), false)));
            }

            // syncing display mode
            enter(QStringLiteral("syncing display mode"));
            m_screen.displayMatching()->setDisplayMode(std::make_shared<DisplayModeService>(
                    displayMatchingSettingsOf(settings), m_screen.environment().app->fullscreen(),
                    m_screen.environment().messenger));
            {
                // A local reference keeps the service alive through the wait, even if the display
                // matching lets go of its own.
                const std::shared_ptr<DisplayModeService> displayMode = m_screen.displayMatching()->displayMode();
                co_await displayMode->syncWithNative();
            }
            if (!current())
                break;
            // A retry passes here again. The flag prevents a second connection, which would report
            // each fullscreen change twice.
            if (!m_listensToFullscreenChanges) {
                FullscreenStateManager &fullscreen = m_screen.environment().app->fullscreen();
                m_fullscreenConnection =
                        connect(&fullscreen, &FullscreenStateManager::fullscreenChanged, this, [this, &fullscreen] {
                            m_screen.displayMatching()->onFullscreenChanged(fullscreen.isFullscreen());
                        });
                m_listensToFullscreenChanges = true;
            }

            // claiming playback session
            enter(QStringLiteral("claiming playback session"));
            // The claim comes before the player is created, so an attempt that is overtaken while
            // waiting for it has no player to release.
            co_await m_screen.environment().app->playbackCoordinator().claimVideo();
            if (!current())
                break;

            // creating player
            enter(QStringLiteral("creating player"));
            // A factory in the environment replaces the application's player altogether, and the
            // download policy isn't built then.
            if (m_screen.environment().createPlayer) {
                created = m_screen.environment().createPlayer();
            } else {
                // Local files play only from the downloads.
                PlayerUriPolicy policy = co_await downloadPlayerUriPolicy(m_screen.environment().app->downloadStorage(),
                                                                          m_screen.environment().app->databaseOrNull());
                if (!current())
                    break;
                created = std::shared_ptr<Player>(m_screen.environment().app->createVideoPlayer(
                        m_screen.environment().messenger, std::move(policy)));
            }
            if (!current())
                break;

            // configuring player
            enter(QStringLiteral("configuring player"));
            // The player is known only to this coroutine while it is being configured. If this
            // fails or the attempt is overtaken, m_player hasn't been changed and the rollback
            // releases the local one.
            co_await configurePlayer(created, settings);
            if (!current())
                break;
            const double maxVolume = double(settings.read(SettingsService::maxVolume));
            const double startVolume = std::clamp(settings.read(SettingsService::volume), 0.0, maxVolume);
            // The controller is built on a reference to the player, so it has to be disposed
            // before the player is. Its start volume uses the same clamp as the one sent to the
            // player, which keeps the two equal.
            m_volumeController = std::make_shared<VideoVolumeController>(
                    *created, m_screen.environment().app->preferences(), startVolume);
            // A raw pointer kept for comparison, never dereferenced; it tells later which player
            // the controller belongs to.
            m_volumeControllerPlayer = created.get();
            m_player = created;
            // Set in the same step as m_player, with no wait between, so no moment exists in which
            // both the screen and this coroutine, or neither, is responsible for the player.
            adopted = true;
            m_playerBackend = QStringLiteral("mpv");

            // wiring player streams
            enter(QStringLiteral("wiring player streams"));
            co_await m_screen.playbackServices()->wirePlayerStreams(created);
            // From here on the stricter check applies: the attempt must be current and its player
            // must still be m_player.
            if (!owns())
                break;
            if (m_screen.isOpen()) {
                m_screen.update([&] { m_isPlayerInitialized = true; });
                // The callback can fire long after the attempt has ended, so it checks the life
                // token and pauses whatever m_player is at that time, not the player created here.
                m_screen.environment().app->sleepTimer().restartIfNeeded([this, alive] {
                    if (alive.alive() && m_player)
                        runDetached(m_screen.transport()->pauseWithPlaybackIntent(m_player),
                                    QStringLiteral("Sleep timer pause failed"));
                });
                m_screen.wakelockController().setEnabled(true);
                appLogger(lcVideoPlayer()).debug(QStringLiteral("Wakelock enabled for video playback"));
            }

            // starting playback
            enter(QStringLiteral("starting playback"));
            co_await m_screen.session()->startPlayback();
            if (!owns())
                break;

            // applying orientation
            enter(QStringLiteral("applying orientation"));
            // Orientation and the system UI have no effect on this platform.
            if (owns()) {
                // Detached, so a slow play queue doesn't hold up the services below. A failure to
                // build the queue is only logged, and the adjacent episodes are still loaded if
                // the screen is open.
                auto queue = [](VideoPlayerScreenState *self, LifeGuard::Token alive) -> QCoro::Task<void> {
                    try {
                        co_await self->episodes()->ensurePlayQueue();
                    } catch (...) {
                        appLogger(lcVideoPlayer())
                                .debug(QStringLiteral("Play queue set-up failed"), errorText(std::current_exception()));
                    }
                    if (alive.alive() && self->isOpen())
                        co_await self->episodes()->loadAdjacentEpisodes();
                };
                runDetached(queue(&m_screen, alive), QStringLiteral("Loading the adjacent episodes failed"));
            }

            // initializing playback services
            enter(QStringLiteral("initializing playback services"));
            co_await m_screen.playbackServices()->initializeServices();
            // Left false when the attempt was overtaken during the last wait, so even a fully
            // started player is rolled back then.
            if (owns())
                completed = true;
        } while (false);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The message is built by the screen and needs it alive; the log line below needs only
        // locals and is written either way.
        if (alive.alive())
            errorMessage = m_screen.errors()->safePlaybackErrorMessage(error);
        appLogger(lcVideoPlayer())
                .error(QStringLiteral("Failed to initialize player during ") + stage, errorText(error));
    }

    if (!alive.alive()) {
        // The screen is gone: only the created player is left to release.
        if (created && !completed && !adopted) {
            auto release = [](std::shared_ptr<Player> player) -> QCoro::Task<void> { co_await player->dispose(false); };
            runDetached(release(created), QStringLiteral("Failed to dispose player during initialization rollback"));
        }
        co_return;
    }
    // Covers overtaken attempts as well as failed ones. With no player created yet there is
    // nothing to dispose.
    if (!completed && created)
        co_await disposePlayerInitializationAttempt(created);
    // Checked again because the rollback waited. An overtaken attempt must not put its error over
    // the state of a newer one, and a plain break has no message and stays silent.
    if (errorMessage && alive.alive() && isPlayerInitializationCurrent(generation)) {
        m_screen.update([&] {
            m_isPlayerInitialized = false;
            m_playerInitializationError = errorMessage;
        });
    }
}

QCoro::Task<void> VideoPlayerStartup::configurePlayer(std::shared_ptr<Player> player, SettingsService &settings)
{
    // Taken before the first wait: the screen (and this object with it) may go
    // while the player is configured.
    const LifeGuard::Token screen = m_screen.screenLife().token();
    // The lines after this wait use m_screen, so they depend on the guard not letting this
    // coroutine go on once the screen is gone.
    co_await screen.guard(applyPlayerSettings(player, settings));
    // The item's scoped offsets are read from the screen, which may have gone meanwhile.
    std::optional<MediaItem> item = m_screen.currentMetadata();
    // The folders the runner's player reads, as the custom text's lines are judged by them.
    const AppContext *app = m_screen.environment().app;
    PlayerFolders folders = playerFoldersOf(app ? app->paths() : AppPaths::standard());
    // Needs no guard: nothing in this coroutine follows it, item and folders are passed by value,
    // and the caller makes its own check.
    co_await applyItemSettings(std::move(player), settings, std::move(item), std::move(folders));
}

// ---- rollback --------------------------------------------------------------

namespace {

// Runs to its end even when the screen goes meanwhile: the failed player is disposed either way.
QCoro::Task<void> videoPlayerRollBackAttempt(QCoro::Task<void> tearDown, std::shared_ptr<Player> player)
{
    // Two separate try blocks: a failing teardown must not keep the player from being disposed.
    // Neither failure gets out, so a rollback never replaces the error that caused it.
    try {
        co_await std::move(tearDown);
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Failed to tear down player collaborators during initialization rollback"),
                         errorText(std::current_exception()));
    }
    try {
        co_await player->dispose(false);
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Failed to dispose player during initialization rollback"),
                         errorText(std::current_exception()));
    }
}

} // namespace

// Not a coroutine itself: superseding, volume controller and m_player are dealt with during the
// call, before anything is awaited. What is returned is a free coroutine that doesn't use this
// object, so it can finish after the screen has gone.
QCoro::Task<void> VideoPlayerStartup::disposePlayerInitializationAttempt(std::shared_ptr<Player> player)
{
    m_screen.session()->playbackAttempts().supersede();
    disposeVolumeControllerForPlayer(player);
    // Only this attempt's own player is taken out; a player that has since replaced it stays.
    if (m_player == player)
        m_player.reset();
    return videoPlayerRollBackAttempt(m_screen.playbackServices()->tearDownFailedPlayerAttempt(player),
                                      std::move(player));
}

void VideoPlayerStartup::disposeVolumeControllerForPlayer(const std::shared_ptr<Player> &player)
{
    // A controller that belongs to another player is left running. It is moved out of the member
    // before dispose, so code reached from there already finds none.
    if (m_volumeController && m_volumeControllerPlayer == player.get()) {
        std::shared_ptr<VideoVolumeController> controller = std::move(m_volumeController);
        m_volumeControllerPlayer = nullptr;
        controller->dispose();
    }
}

std::vector<QCoro::Task<void>> VideoPlayerStartup::cancelPlayerStreamSubscriptions(bool includeServices)
{
    // Notifier subscriptions cancel at once; nothing is left to wait for.
    m_screen.playbackServices()->dropSubscriptions(includeServices);
    for (const QMetaObject::Connection &c : m_playerConnections)
        disconnect(c);
    m_playerConnections.clear();
    // Without includeServices the service connections stay, so the player's streams can be dropped
    // on their own. The lists are cleared after disconnecting, which makes a repeated call
    // harmless.
    if (includeServices) {
        for (const QMetaObject::Connection &c : m_serviceConnections)
            disconnect(c);
        m_serviceConnections.clear();
    }
    return {};
}

QCoro::Task<void> VideoPlayerStartup::waitForProfileSettingsIfNeeded()
{
    // Online playback doesn't wait at all, and offline playback only while the profile's settings
    // haven't arrived.
    if (!m_screen.isOfflinePlayback() || !m_screen.isOpen() || !m_screen.environment().app)
        co_return;
    UserProfileProvider &profiles = m_screen.environment().app->userProfileProvider();
    if (profiles.profileSettings())
        co_return;
    Promise<void> ready;
    SharedFuture<void> done = ready.future();
    // Connected with no wait after the check above, so a change can't slip in between on this
    // thread. A change that brings no settings is ignored and the wait goes on.
    const QMetaObject::Connection listener =
            connect(&profiles, &UserProfileProvider::changed, this, [&profiles, ready]() mutable {
                if (profiles.profileSettings())
                    ready.setValue();
            });
    ClockTimer limit;
    // Ends the wait after 2000 ms even without settings, so callers must be ready to continue
    // without them.
    limit.start(2000, [ready]() mutable { ready.setValue(); });
    m_profileSettingsWaits.push_back(ready);
    const LifeGuard::Token alive = m_screen.screenLife().token();
    co_await done;
    // The static QObject::disconnect works on the handle alone and may run after this object is
    // destroyed; the list below is a member and needs the token first.
    disconnect(listener);
    if (alive.alive())
        std::erase_if(m_profileSettingsWaits,
                      [&ready](const Promise<void> &w) { return w.future() == ready.future(); });
}

PlaybackSourceDependencies VideoPlayerStartup::sourceDependencies() const
{
    // The application context itself must exist before this is called; only the database is
    // checked. The result holds plain pointers into the context, which must outlive whoever uses
    // them.
    if (!m_screen.environment().app->databaseOrNull())
        throw StateError(QStringLiteral("The application database is not open"));
    PlaybackSourceDependencies deps;
    deps.clients = PlaybackClientLookup::over(m_screen.environment().app->serverManager());
    deps.database = m_screen.environment().app->databaseOrNull();
    deps.caches = &m_screen.environment().app->apiCaches();
    deps.texts = m_screen.environment().app->texts().current();
    deps.downloadStorage = &m_screen.environment().app->downloadStorage();
    return deps;
}

void VideoPlayerStartup::endPlayerInitialization(const SharedFuture<void> &future)
{
    // Compares identity, so an attempt that ends late can't clear the future of another one.
    if (m_playerInitializationFuture && m_playerInitializationFuture->sameAs(future))
        m_playerInitializationFuture.reset();
}

void VideoPlayerStartup::stopListeningToFullscreenChanges()
{
    // A second call does nothing. Resetting the flag lets a later attempt connect again.
    if (!m_listensToFullscreenChanges)
        return;
    QObject::disconnect(m_fullscreenConnection);
    m_listensToFullscreenChanges = false;
}

void VideoPlayerStartup::releaseVolumeController()
{
    // Drops the controller whichever player it belongs to and, unlike
    // disposeVolumeControllerForPlayer, without calling its dispose.
    m_volumeController.reset();
    m_volumeControllerPlayer = nullptr;
}

} // namespace zorvan
