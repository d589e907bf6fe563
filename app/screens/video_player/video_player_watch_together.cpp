// Watch together in the player: the player attached to the room's sync, the
// host's item and seeks announced, the guest following the host's item, and
// the two permission questions the rest of the screen asks.

#include "app/screens/video_player/video_player_screen_state.h"

#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/services/app_context.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/watch_together_provider.h"

namespace zorvan {

// Links the player screen to a shared session held by a provider. Attaching records the provider,
// which later calls prefer over the environment's, and hands it the player, the item's identity
// and a seek callback; a guest also installs mediaSwitchHandler, which leads to
// handlePlayerMediaSwitch and an in-place reload. The permission queries go through
// activeWatchTogetherSession, which gives null unless a session is open, and null means
// unrestricted playback. Callbacks and the switch coroutine can outlast the screen, so they test a
// liveness flag before touching members.
WatchTogetherProvider *VideoPlayerScreenState::activeWatchTogetherSession() const
{
    WatchTogetherProvider *provider = m_watchTogetherProvider ? m_watchTogetherProvider : m_env.watchTogether;
    return provider && provider->isInSession() ? provider : nullptr;
}

bool VideoPlayerScreenState::canControlPlayback() const
{
    WatchTogetherProvider *provider = activeWatchTogetherSession();
    return !provider || provider->canControl();
}

// Stricter than canControlPlayback: inside a session the host alone may change the item, whatever
// canControl() answers. Without a session the answer is true.
bool VideoPlayerScreenState::canNavigateMediaItems() const
{
    WatchTogetherProvider *provider = activeWatchTogetherSession();
    return !provider || provider->isHost();
}

// Offline and live playback answer false before the session is looked at, so an open session does
// not claim their start.
bool VideoPlayerScreenState::watchTogetherOwnsPlaybackStart() const
{
    return !isOfflinePlayback() && !isLiveTv() && activeWatchTogetherSession();
}

bool VideoPlayerScreenState::watchTogetherGuestInSession() const
{
    WatchTogetherProvider *provider = activeWatchTogetherSession();
    return provider && !provider->isHost();
}

QCoro::Task<void> VideoPlayerScreenState::leaveWatchTogetherSession()
{
    if (WatchTogetherProvider *provider = activeWatchTogetherSession())
        co_await provider->leaveSession();
}

void VideoPlayerScreenState::notifyWatchTogetherHostExited()
{
    WatchTogetherProvider *provider = activeWatchTogetherSession();
    if (provider && provider->isHost())
        provider->notifyHostExitedPlayer();
}

// Needs a provider but no open session, unlike the queries above, so the flag is passed on outside
// a session too.
void VideoPlayerScreenState::setWatchTogetherBackgrounded(bool backgrounded)
{
    if (WatchTogetherProvider *provider = m_watchTogetherProvider ? m_watchTogetherProvider : m_env.watchTogether)
        provider->setBackgrounded(backgrounded);
}

void VideoPlayerScreenState::attachToWatchTogetherAfterOpen(bool needsHold)
{
    // A pending hold is reused, so whoever already has its future still waits on the right
    // promise. A call with needsHold false creates none but still passes on a hold left pending by
    // an earlier call.
    if (needsHold && !m_watchTogetherStartupHold)
        m_watchTogetherStartupHold = std::make_shared<Promise<void>>();
    attachToWatchTogetherSession(m_watchTogetherStartupHold);
}

std::shared_ptr<Promise<void>> VideoPlayerScreenState::watchTogetherStartupHold() const
{
    return m_watchTogetherStartupHold;
}

void VideoPlayerScreenState::completeWatchTogetherStartupHold()
{
    // The move empties the member before the promise is fulfilled, so the promise is set at most
    // once and a second call does nothing. Code that runs in response to setValue() already sees
    // no pending hold, and a later attach passes none unless a new one is made.
    if (std::shared_ptr<Promise<void>> hold = std::move(m_watchTogetherStartupHold))
        hold->setValue();
}

void VideoPlayerScreenState::attachToWatchTogetherSession(const std::shared_ptr<Promise<void>> &startupHold)
{
    m_watchTogetherProvider = m_env.watchTogether;
    WatchTogetherProvider *provider = m_watchTogetherProvider;
    if (!provider)
        return;
    try {
        const std::optional<QString> serverId = m_currentMetadata.serverId();
        // An item without a server id is not attached, because the request identifies it by server
        // and rating key together.
        if (provider->isInSession() && m_player && serverId) {
            const std::optional<SharedFuture<void>> hold =
                    startupHold ? std::optional<SharedFuture<void>>(startupHold->future()) : std::nullopt;
            WatchTogetherProvider::AttachRequest request;
            request.player = m_player.get();
            request.videoReady = m_videoReady.value();
            request.title = m_currentMetadata.displayTitle();
            request.ratingKey = m_currentMetadata.id();
            // The provider keeps this callback beyond the call, so it carries its own share of the
            // liveness flag and tests that before using `this`. After the screen is gone a seek
            // request ends quietly.
            request.seek = [this, alive = liveness()](std::chrono::milliseconds position) -> QCoro::Task<void> {
                if (*alive)
                    co_await seekPlayback(position);
            };
            request.serverId = *serverId;
            // Points into the local optional above, which lives until the end of this block and so
            // covers the attachPlayer call; null means there is nothing to wait for.
            request.startupHold = hold ? &*hold : nullptr;
            provider->attachPlayer(request);
            appLogger(lcVideoPlayer()).debug(QStringLiteral("WatchTogether: Player attached for sync"));
        }
        // Sits outside the attach condition, so a non-host gets the handler even when the player
        // was not attached. A host gets none, since it sets the item instead of following it.
        if (!provider->isHost()) {
            provider->mediaSwitchHandler = [this, alive = liveness()](QString ratingKey, QString serverId,
                                                                      QString title) -> QCoro::Task<bool> {
                if (!*alive)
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

void VideoPlayerScreenState::detachFromWatchTogetherSession()
{
    WatchTogetherProvider *provider = m_watchTogetherProvider ? m_watchTogetherProvider : m_env.watchTogether;
    if (!provider)
        return;
    try {
        if (provider->isInSession()) {
            provider->detachPlayer(true);
            appLogger(lcVideoPlayer()).debug(QStringLiteral("WatchTogether: Player detached"));
        }
        // Cleared outside the session test, so a session that has already ended does not leave a
        // handler pointing at this screen.
        provider->mediaSwitchHandler = {};
    } catch (...) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Could not detach player from watch together"),
                       errorText(std::current_exception()));
    }
}

void VideoPlayerScreenState::notifyWatchTogetherMediaChange(const MediaItem &item)
{
    // Reads the environment's provider directly, so a host can announce an item before any attach
    // has filled m_watchTogetherProvider.
    WatchTogetherProvider *provider = m_env.watchTogether;
    if (!provider || !provider->isHost() || !provider->isInSession())
        return;
    try {
        provider->setCurrentMedia(item.displayTitle(), item.id(), item.serverId().value_or(QString()));
    } catch (...) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Could not notify watch together of media change"),
                       errorText(std::current_exception()));
    }
}

void VideoPlayerScreenState::notifyWatchTogetherSeek(PlayerDuration position)
{
    WatchTogetherProvider *provider = m_watchTogetherProvider ? m_watchTogetherProvider : m_env.watchTogether;
    if (!provider || !provider->isInSession())
        return;
    try {
        provider->onLocalSeek(position);
    } catch (...) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Could not notify watch together of seek"), errorText(std::current_exception()));
    }
}

void VideoPlayerScreenState::showSwitchFailureToastOnce(const QString &key, const QString &message)
{
    // Only the latest failed key is kept: repeated failures of "s1:42" show one toast, but a
    // failure of "s1:43" in between lets "s1:42" show again. A successful switch resets the key.
    if (m_lastMediaSwitchFailureKey == key)
        return;
    m_lastMediaSwitchFailureKey = key;
    if (isMounted())
        showMessage(message);
}

QCoro::Task<bool> VideoPlayerScreenState::handlePlayerMediaSwitch(QString ratingKey, QString serverId, QString title)
{
    if (!isMounted() || !m_env.app)
        co_return false;
    // Taken before the first co_await, while `this` is certain to exist; afterwards this local
    // copy can be read even if the screen has been destroyed.
    const std::shared_ptr<const bool> alive = liveness();
    const QString key = serverId + u':' + ratingKey;
    const auto isCurrentItem = [this, &ratingKey, &serverId] {
        return m_currentMetadata.id() == ratingKey && m_currentMetadata.serverId() == serverId;
    };
    // Matching metadata is not enough while a transition is running, so the shortcut also requires
    // an idle player. It reports success without a reload, which makes repeated requests for the
    // same item harmless.
    if (m_playbackTransition == PlaybackTransition::idle && m_player && isCurrentItem()) {
        m_lastMediaSwitchFailureKey.reset();
        co_return true;
    }
    appLogger(lcVideoPlayer()).debug(QStringLiteral("WatchTogether: Guest handling media switch to ") + title);
    const i18n::Translations &texts = *m_env.app->texts().current();
    const std::shared_ptr<MediaServerClient> client = m_env.app->serverProvider().getClientForServer(serverId);
    if (!client) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("WatchTogether: Server %1 not found for media switch").arg(serverId));
        showSwitchFailureToastOnce(key, texts.watchTogether()->guestSwitchUnavailable());
        co_return false;
    }
    std::optional<MediaItem> item;
    try {
        item = co_await client->fetchItem(ratingKey);
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("WatchTogether: Could not fetch metadata for ") + ratingKey,
                         errorText(std::current_exception()));
    }
    // The flag must be tested first: isMounted() reads the screen, which may have gone during the
    // fetch.
    if (!*alive || !isMounted())
        co_return false;
    if (!item) {
        appLogger(lcVideoPlayer()).warning(QStringLiteral("WatchTogether: Could not fetch metadata for ") + ratingKey);
        showSwitchFailureToastOnce(key, texts.watchTogether()->guestSwitchFailed());
        co_return false;
    }
    WatchTogetherProvider *provider = activeWatchTogetherSession();
    const std::optional<WatchSession> session = provider ? provider->session() : std::nullopt;
    // The room may have moved on during the fetch. If 42 was requested and the session now names
    // 43, this request ends without a toast, since 42 no longer matters.
    if (!session || session->mediaRatingKey != ratingKey || session->mediaServerId != serverId) {
        appLogger(lcVideoPlayer()).debug(QStringLiteral("WatchTogether: Skipping stale media switch to ") + ratingKey);
        co_return false;
    }
    if (!m_player || isLiveTv()) {
        // Replacing this route by a player for the item belongs to the route
        // replacement of the episode navigation, which this screen lacks.
        appLogger(lcVideoPlayer()).debug(QStringLiteral("WatchTogether: Skipping stale media switch to ") + ratingKey);
        co_return false;
    }
    std::optional<SavedMediaVersion> saved;
    if (SettingsService *settings = settingsOrNull())
        saved = resolveSavedMediaVersionFor(*settings, *item);
    MediaReloadRequest request{.item = *item};
    request.carryTracks = false;
    request.reason = QStringLiteral("watch together media switch");
    // Without a saved version for this item the first media index is used, and source and
    // signature stay empty.
    request.selectedMediaIndex = saved ? saved->index : 0;
    request.selectedMediaSourceId = saved ? saved->sourceId : std::nullopt;
    request.preferredVersionSignature = saved ? saved->signature : std::nullopt;
    request.qualityPreset = m_selectedQualityPreset;
    request.useCurrentAudioStreamSelection = false;
    request.showErrorUi = false;
    const MediaReloadOutcome outcome = co_await reloadMediaInPlace(std::move(request));
    if (!*alive || !isMounted())
        co_return false;
    // A rejected reload returns false without a toast and without recording a failure key. Other
    // outcomes are judged below by whether the requested item is now current.
    if (outcome == MediaReloadOutcome::rejected)
        co_return false;
    const bool success = isCurrentItem();
    if (success)
        m_lastMediaSwitchFailureKey.reset();
    else
        showSwitchFailureToastOnce(key, texts.watchTogether()->guestSwitchFailed());
    co_return success;
}

} // namespace zorvan
