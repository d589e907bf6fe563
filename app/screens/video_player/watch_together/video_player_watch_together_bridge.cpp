// Watch together in the player: the player attached to the room's sync, the
// host's item and seeks announced, the guest following the host's item, and
// the two permission questions the rest of the screen asks.

#include "app/screens/video_player/video_player_watch_together_bridge.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/providers/watch_together_provider.h"

namespace zorvan {

// Connects the player screen to a shared viewing session, reaching player, metadata and reloads
// through the screen and keeping just the attached provider, the start-up hold and the last failed
// switch itself. An attach after opening gives the provider the player and callbacks; a non-host's
// provider can then ask for another item, which is fetched, checked against the session and
// reloaded in place. Local seeks and the host's item changes travel the other way. Provider errors
// while attaching, detaching or sending those notices are logged and swallowed, so playback goes
// on. The screen is the QObject parent and so deletes the bridge.
VideoPlayerWatchTogetherBridge::VideoPlayerWatchTogetherBridge(VideoPlayerScreenState &screen)
    : QObject(&screen), m_screen(screen)
{}

VideoPlayerWatchTogetherBridge::~VideoPlayerWatchTogetherBridge() = default;

// Returns the environment's provider, not the one recorded at attach, so QML gets the same object
// before and after an attach, as a CONSTANT property requires. Null when the environment has none.
QObject *VideoPlayerWatchTogetherBridge::watchTogetherProviderObject() const
{
    return m_screen.environment().watchTogether;
}

// The single test for "in a session": the attached provider wins over the environment's, and
// either counts only while isInSession() holds. Callers can therefore read null as playing alone.
WatchTogetherProvider *VideoPlayerWatchTogetherBridge::activeWatchTogetherSession() const
{
    WatchTogetherProvider *provider =
            m_watchTogetherProvider ? m_watchTogetherProvider : m_screen.environment().watchTogether;
    return provider && provider->isInSession() ? provider : nullptr;
}

// Playing alone always permits control; in a session the provider decides, and its answer may
// differ from the host test used for navigation.
bool VideoPlayerWatchTogetherBridge::canControlPlayback() const
{
    WatchTogetherProvider *provider = activeWatchTogetherSession();
    return !provider || provider->canControl();
}

bool VideoPlayerWatchTogetherBridge::canNavigateMediaItems() const
{
    WatchTogetherProvider *provider = activeWatchTogetherSession();
    return !provider || provider->isHost();
}

bool VideoPlayerWatchTogetherBridge::watchTogetherOwnsPlaybackStart() const
{
    return !m_screen.isOfflinePlayback() && !m_screen.isLiveTv() && activeWatchTogetherSession();
}

// Not the inverse of canNavigateMediaItems by accident: with no session this is false and
// navigation is true, while in a session exactly one of them holds.
bool VideoPlayerWatchTogetherBridge::watchTogetherGuestInSession() const
{
    WatchTogetherProvider *provider = activeWatchTogetherSession();
    return provider && !provider->isHost();
}

// Does nothing without a session. The provider is looked up once, before the wait, and no member
// is read after it.
QCoro::Task<void> VideoPlayerWatchTogetherBridge::leaveWatchTogetherSession()
{
    if (WatchTogetherProvider *provider = activeWatchTogetherSession())
        co_await provider->leaveSession();
}

// Guests and solo viewers send nothing; the notice concerns the host's departure alone.
void VideoPlayerWatchTogetherBridge::notifyWatchTogetherHostExited()
{
    WatchTogetherProvider *provider = activeWatchTogetherSession();
    if (provider && provider->isHost())
        provider->notifyHostExitedPlayer();
}

void VideoPlayerWatchTogetherBridge::setWatchTogetherBackgrounded(bool backgrounded)
{
    if (WatchTogetherProvider *provider =
                m_watchTogetherProvider ? m_watchTogetherProvider : m_screen.environment().watchTogether)
        provider->setBackgrounded(backgrounded);
}

// Creates the hold before attaching, because the attach request takes its future from it. With
// needsHold true twice in a row, the second call finds the first promise and attaches with that
// same one.
void VideoPlayerWatchTogetherBridge::attachToWatchTogetherAfterOpen(bool needsHold)
{
    if (needsHold && !m_watchTogetherStartupHold)
        m_watchTogetherStartupHold = std::make_shared<Promise<void>>();
    attachToWatchTogetherSession(m_watchTogetherStartupHold);
}

std::shared_ptr<Promise<void>> VideoPlayerWatchTogetherBridge::watchTogetherStartupHold() const
{
    return m_watchTogetherStartupHold;
}

void VideoPlayerWatchTogetherBridge::completeWatchTogetherStartupHold()
{
    // Taking the promise out of the member first makes completion a one-time step: a repeated call
    // finds null and skips setValue(), which must not run twice on one promise.
    if (std::shared_ptr<Promise<void>> hold = std::move(m_watchTogetherStartupHold))
        hold->setValue();
}

void VideoPlayerWatchTogetherBridge::attachToWatchTogetherSession(const std::shared_ptr<Promise<void>> &startupHold)
{
    // Recorded before any condition is tested, so later seek, background and detach calls use this
    // provider even if the player could not be attached.
    m_watchTogetherProvider = m_screen.environment().watchTogether;
    WatchTogetherProvider *provider = m_watchTogetherProvider;
    if (!provider)
        return;
    try {
        const std::optional<QString> serverId = m_screen.currentMetadata().serverId();
        if (provider->isInSession() && m_screen.sharedPlayer() && serverId) {
            WatchTogetherProvider::AttachRequest request;
            request.player = m_screen.sharedPlayer().get();
            request.firstFrameReady = m_screen.videoReady();
            request.title = m_screen.currentMetadata().displayTitle();
            request.ratingKey = m_screen.currentMetadata().id();
            // Called by the provider at a time of its choosing, so the life token is captured by
            // value and asked first; the bridge and screen are touched only if it still reports
            // alive.
            request.seekDelegate = [this, alive = m_screen.screenLife().token()](
                                           std::chrono::milliseconds position) -> QCoro::Task<void> {
                if (alive.alive())
                    co_await m_screen.mediaControls()->seekPlayback(position);
            };
            request.serverId = *serverId;
            // Without a hold the request's field keeps its default, and the provider gets no
            // future from here to wait on.
            if (startupHold)
                request.startupHold = startupHold->future();
            provider->attachPlayer(request);
            appLogger(lcVideoPlayer()).debug(QStringLiteral("WatchTogether: Player attached for sync"));
        }
        // Being host is tested separately from attaching: a guest whose item lacks a server id
        // still gets the handler and can follow the host to another item.
        if (!provider->isHost()) {
            provider->onPlayerMediaSwitch =
                    [this, alive = m_screen.screenLife().token()](QString ratingKey, QString serverId,
                                                                  QString title) -> QCoro::Task<bool> {
                if (!alive.alive())
                    co_return false;
                co_return co_await handlePlayerMediaSwitch(ratingKey, serverId, title);
            };
        }
    } catch (...) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Could not attach player to watch together"),
                       errorText(std::current_exception()));
    }
}

void VideoPlayerWatchTogetherBridge::detachFromWatchTogetherSession()
{
    WatchTogetherProvider *provider =
            m_watchTogetherProvider ? m_watchTogetherProvider : m_screen.environment().watchTogether;
    if (!provider)
        return;
    try {
        if (provider->isInSession()) {
            provider->detachPlayer(true);
            appLogger(lcVideoPlayer()).debug(QStringLiteral("WatchTogether: Player detached"));
        }
        // Runs whether or not a session is open, removing the callback that captures this bridge.
        provider->onPlayerMediaSwitch = {};
    } catch (...) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Could not detach player from watch together"),
                       errorText(std::current_exception()));
    }
}

void VideoPlayerWatchTogetherBridge::notifyWatchTogetherMediaChange(const MediaItem &item)
{
    WatchTogetherProvider *provider = m_screen.environment().watchTogether;
    // Announcing is the host's part; for a guest this returns early, so an item loaded by
    // following the host is not sent back as a new choice.
    if (!provider || !provider->isHost() || !provider->isInSession())
        return;
    try {
        // A missing server id is sent as an empty string, so the announcement still goes out with
        // title and item id.
        provider->setCurrentMedia(item.displayTitle(), item.id(), item.serverId().value_or(QString()));
    } catch (...) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Could not notify watch together of media change"),
                       errorText(std::current_exception()));
    }
}

// There is no role test here, so a guest's seek is forwarded as well as the host's; outside a
// session the call has no effect.
void VideoPlayerWatchTogetherBridge::notifyWatchTogetherSeek(PlayerDuration position)
{
    WatchTogetherProvider *provider =
            m_watchTogetherProvider ? m_watchTogetherProvider : m_screen.environment().watchTogether;
    if (!provider || !provider->isInSession())
        return;
    try {
        provider->onLocalSeek(position);
    } catch (...) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Could not notify watch together of seek"), errorText(std::current_exception()));
    }
}

void VideoPlayerWatchTogetherBridge::showSwitchFailureToastOnce(const QString &key, const QString &message)
{
    if (m_lastMediaSwitchFailureKey == key)
        return;
    // Stored before the open test, so a failure on a closed screen counts as reported and the same
    // key stays silent afterwards.
    m_lastMediaSwitchFailureKey = key;
    if (m_screen.isOpen())
        m_screen.showMessage(message);
}

QCoro::Task<bool> VideoPlayerWatchTogetherBridge::handlePlayerMediaSwitch(QString ratingKey, QString serverId,
                                                                          QString title)
{
    if (!m_screen.isOpen() || !m_screen.environment().app)
        co_return false;
    // The token must be taken before the first wait. It lives in the coroutine's own frame, as do
    // the by-value parameters that isCurrentItem refers to, so they remain readable after each
    // resume.
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // Joins server and item because rating keys are compared per server: server "a" with item "7"
    // gives "a:7", distinct from "b:7".
    const QString key = serverId + u':' + ratingKey;
    const auto isCurrentItem = [this, &ratingKey, &serverId] {
        return m_screen.currentMetadata().id() == ratingKey && m_screen.currentMetadata().serverId() == serverId;
    };
    // Answers true at once when the item is already playing and no transition is under way. During
    // a transition the metadata alone does not prove that, so the request continues to the reload.
    if (m_screen.playbackTransition() == PlaybackTransition::idle && m_screen.sharedPlayer() && isCurrentItem()) {
        m_lastMediaSwitchFailureKey.reset();
        co_return true;
    }
    appLogger(lcVideoPlayer()).debug(QStringLiteral("WatchTogether: Guest handling media switch to ") + title);
    const i18n::Translations &texts = *m_screen.environment().app->texts().current();
    const std::shared_ptr<MediaServerClient> client =
            m_screen.environment().app->serverProvider().getClientForServer(serverId);
    if (!client) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("WatchTogether: Server %1 not found for media switch").arg(serverId));
        showSwitchFailureToastOnce(key, texts.watchTogether()->guestSwitchUnavailable());
        co_return false;
    }
    std::optional<MediaItem> item;
    try {
        // A thrown error leaves `item` empty, so it joins the empty-result path below, where the
        // toast is shown. Nothing is shown from the catch block, as the screen may have closed
        // meanwhile.
        item = co_await client->fetchItem(ratingKey);
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("WatchTogether: Could not fetch metadata for ") + ratingKey,
                         errorText(std::current_exception()));
    }
    // The order matters: the token is a local, while isOpen() goes through the bridge and must not
    // be reached once it is gone.
    if (!alive.alive() || !m_screen.isOpen())
        co_return false;
    if (!item) {
        appLogger(lcVideoPlayer()).warning(QStringLiteral("WatchTogether: Could not fetch metadata for ") + ratingKey);
        showSwitchFailureToastOnce(key, texts.watchTogether()->guestSwitchFailed());
        co_return false;
    }
    WatchTogetherProvider *provider = activeWatchTogetherSession();
    const std::optional<WatchSession> session = provider ? provider->session() : std::nullopt;
    // Compares against the session as it is after the fetch, not as it was at the request. A
    // session that ended or now names a different item or server makes the result stale, which is
    // logged but not reported to the user.
    if (!session || session->mediaRatingKey != ratingKey || session->mediaServerId != serverId) {
        appLogger(lcVideoPlayer()).debug(QStringLiteral("WatchTogether: Skipping stale media switch to ") + ratingKey);
        co_return false;
    }
    if (!m_screen.sharedPlayer() || m_screen.isLiveTv()) {
        // Replacing this route by a player for the item belongs to the route
        // replacement of the episode navigation, which this screen lacks.
        appLogger(lcVideoPlayer()).debug(QStringLiteral("WatchTogether: Skipping stale media switch to ") + ratingKey);
        co_return false;
    }
    std::optional<SavedMediaVersion> saved;
    if (SettingsService *settings = m_screen.settingsOrNull())
        saved = resolveSavedMediaVersionFor(*settings, *item);
    MediaReloadRequest request{.item = *item};
    // Track choices belong to the previous item and are not carried over, while the chosen quality
    // preset is. The reload's own error display is off because this method reports failure through
    // the once-per-key toast.
    request.carryTracks = false;
    request.reason = QStringLiteral("watch together media switch");
    request.selectedMediaIndex = saved ? saved->index : 0;
    request.selectedMediaSourceId = saved ? saved->sourceId : std::nullopt;
    request.preferredVersionSignature = saved ? saved->signature : std::nullopt;
    request.qualityPreset = m_screen.selectedQualityPreset();
    request.useCurrentAudioStreamSelection = false;
    request.showErrorUi = false;
    const MediaReloadOutcome outcome = co_await m_screen.session()->reloadMediaInPlace(std::move(request));
    // The reload is a second wait, so the life and open tests are repeated before metadata is read
    // or a toast shown.
    if (!alive.alive() || !m_screen.isOpen())
        co_return false;
    if (outcome == MediaReloadOutcome::rejected)
        co_return false;
    // Success is measured by the result: the screen's metadata must now name the requested item on
    // the requested server. Anything else returns false and shows the failure toast, at most once
    // in a row for this key.
    const bool success = isCurrentItem();
    if (success)
        m_lastMediaSwitchFailureKey.reset();
    else
        showSwitchFailureToastOnce(key, texts.watchTogether()->guestSwitchFailed());
    co_return success;
}

} // namespace zorvan
