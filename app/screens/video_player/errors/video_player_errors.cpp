// The screen's reaction to a failing stream: the player's error and log
// lines, the HTTP failures remembered for the current stream, the watch over
// an open the server keeps answering with 503, and the one action each error
// leads to (a dialog and leaving, a live retry or message, a fatal message).

#include "app/screens/video_player/video_player_errors.h"
#include "app/screens/video_player/playback_error_rules.h"
#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/playback/live_player_session.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

#include <QSet>

namespace zorvan {

// The screen state is also the QObject parent, so it owns this object and the m_screen reference
// holds for as long as the object lives.
VideoPlayerErrors::VideoPlayerErrors(VideoPlayerScreenState &screen) : QObject(&screen), m_screen(screen) {}

VideoPlayerErrors::~VideoPlayerErrors() = default;

// Both values shape how the current stream's failures are handled: the message is shown on a fatal
// error and the statuses enter the failure context. Left over, they would colour the next stream's
// errors. A 503 watchdog already armed is not touched here; disarmHttp503Watchdog does that.
void VideoPlayerErrors::forgetStreamErrors()
{
    m_lastPlayerErrorMessage.reset();
    m_httpErrorStatuses.clear();
}

void VideoPlayerErrors::onPlayerLog(const PlayerLog &log)
{
    // playerLogEffect judges the line against the state of playback at this moment. Its three
    // effects are independent, so one line may record a status, arm the watchdog and set the
    // message.
    const PlayerLogEffect effect = playerLogEffect(log,
                                                   {.isLive = m_screen.isLiveTv(),
                                                    .hasFirstFrame = m_screen.hasFirstFrame(),
                                                    .playbackStartFailed = m_screen.playbackStartFailed()});
    if (effect.recordedHttpStatus)
        m_httpErrorStatuses.insert(*effect.recordedHttpStatus);
    if (effect.armsOpenPhase503Watchdog)
        armHttp503Watchdog();
    // The line itself is in the log already: the player forwards every line
    // of libmpv's to the application log at its level ("[MPV:<prefix>] ...").
    if (effect.errorMessage)
        m_lastPlayerErrorMessage = effect.errorMessage;
}

void VideoPlayerErrors::onOpenHttp503Persistent()
{
    // The watchdog fires later than the log line that armed it, so the screen may since have
    // closed, shown a picture or failed for another reason. The application context is needed for
    // the message text.
    if (!m_screen.isOpen() || m_screen.isExiting() || m_screen.hasFirstFrame() || m_screen.playbackStartFailed()
        || !m_screen.environment().app)
        return;
    appLogger(lcVideoPlayer())
            .warning(QStringLiteral("Server kept answering the stream with HTTP 503 for 20s without a first frame — "
                                    "giving up on this open"));
    // Giving up goes through the normal error path with a known cause, so the same rules choose
    // the action as for an error from the player.
    onPlayerError(PlayerError{.message = m_screen.environment().app->texts().current()->messages()->serverBusyTitle(),
                              .cause = QString::fromLatin1(kServerHttp503Cause)});
}

void VideoPlayerErrors::onPlayerError(const PlayerError &error)
{
    appLogger(lcVideoPlayer()).error(QStringLiteral("[Player ERROR] ") + error.message);
    // The error is logged even when the screen is closing, but it leads to no action then, since a
    // dialog or a second exit would disturb the one in progress.
    if (!m_screen.isOpen() || m_screen.isExiting())
        return;
    PlaybackFailureContext context{.cause = error.cause, .isLive = m_screen.isLiveTv()};
    for (int status : m_httpErrorStatuses)
        context.httpStatuses.insert(status);
    // The live fields are filled in for live TV alone; other streams keep the context's defaults.
    if (context.isLive) {
        context.liveFallbackLevel = liveRetryLevel();
        context.liveRecoveryFailed = m_screen.liveTv()->isLiveStreamInterrupted();
        context.liveRetryInFlight = m_screen.liveTv()->isLiveRetryInFlight();
    }
    carryOutFailureAction(resolvePlaybackFailureAction(context), error);
}

void VideoPlayerErrors::carryOutFailureAction(PlaybackFailureAction action, const PlayerError &error)
{
    // Shared by the outcomes that end the attempt. The failed mark is read back in onPlayerLog and
    // onOpenHttp503Persistent, so a watchdog firing afterwards raises no second error. The tracker
    // may be null.
    const auto failStart = [this] {
        m_screen.markPlaybackStartFailed();
        if (m_screen.progressTracker())
            m_screen.progressTracker()->stopTracking();
    };
    switch (action) {
    case PlaybackFailureAction::serverLimitDialog:
    case PlaybackFailureAction::mediaUnreadableDialog:
    case PlaybackFailureAction::serverBusyDialog:
        failStart();
        runDetached(showFailureDialog(action), QStringLiteral("Playback failure dialog failed"));
        return;
    case PlaybackFailureAction::ignore:
        return;
    case PlaybackFailureAction::liveRetry: {
        // The level goes up before the retry starts. With a session at level 0, this error was
        // judged with 0, beginLiveRetry makes it 1 and the log says 1; the next error is then
        // judged with 1.
        const int level = beginLiveRetry();
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Live stream failed, retrying with fallback level %1").arg(level));
        runDetached(m_screen.liveTv()->retryLiveStream(), QStringLiteral("Live stream retry failed"));
        return;
    }
    // The screen stays open here: the start is not marked failed and no exit begins.
    case PlaybackFailureAction::liveInterrupted:
        if (m_screen.environment().app)
            m_screen.showMessage(m_screen.environment().app->texts().current()->messages()->liveStreamInterrupted(),
                                 true);
        return;
    case PlaybackFailureAction::fatal:
        failStart();
        // The last error line from the player's log wins over the text of the error itself, which
        // is used only when no such line was kept.
        m_screen.showMessage(m_lastPlayerErrorMessage.value_or(displaySafeErrorText(error.message)), true);
        runDetached(m_screen.exit()->handleBackButton(), QStringLiteral("Player exit failed"));
        return;
    }
}

QCoro::Task<void> VideoPlayerErrors::showFailureDialog(PlaybackFailureAction action)
{
    if (!m_screen.environment().app)
        co_return;
    const i18n::Translations &texts = *m_screen.environment().app->texts().current();
    const auto *messages = texts.messages();
    QString title;
    QString body;
    switch (action) {
    case PlaybackFailureAction::serverLimitDialog:
        title = messages->serverLimitTitle();
        body = messages->serverLimitBody();
        break;
    case PlaybackFailureAction::mediaUnreadableDialog:
        title = messages->mediaUnreadableTitle();
        body = messages->mediaUnreadableBody();
        break;
    // carryOutFailureAction passes just the three dialog actions, so this branch stands for
    // serverBusyDialog.
    default:
        title = messages->serverBusyTitle();
        body = messages->serverBusyBody();
        break;
    }
    // Taken before the first wait. After each wait the screen may be gone, and the token is a
    // local, so it can be asked without touching this object.
    const LifeGuard::Token alive = m_screen.screenLife().token();
    if (action == PlaybackFailureAction::serverBusyDialog && m_screen.sharedPlayer()) {
        // The local shared pointer keeps the player alive while the pause is awaited, even if the
        // screen lets go of it.
        const std::shared_ptr<Player> player = m_screen.sharedPlayer();
        try {
            co_await player->pause();
        } catch (...) {
            // The dialog still explains the failure; the player stops with the route.
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Pause before the busy dialog failed"), errorText(std::current_exception()));
        }
        if (!alive.alive())
            co_return;
    }
    if (m_screen.environment().showNotice) {
        // The copy lives in the coroutine's frame, so the callable lasts as long as the notice is
        // awaited.
        auto notice = m_screen.environment().showNotice;
        co_await notice(title, body, texts.common()->close());
    }
    // Reached once the notice is over, or at once when no notice can be shown. A screen closed in
    // the meantime is not closed again.
    if (alive.alive() && m_screen.isOpen())
        co_await m_screen.exit()->handleBackButton();
}

void VideoPlayerErrors::armHttp503Watchdog()
{
    // Created on the first 503 and reused for later ones. The callback checks the life token
    // first, because it must not touch this object once the screen is gone.
    if (!m_http503Watchdog) {
        m_http503Watchdog = std::make_shared<OpenHttp503Watchdog>(
                [this, alive = m_screen.screenLife().token()] {
                    if (alive.alive())
                        onOpenHttp503Persistent();
                },
                kOpenPhase503PeriodMs);
    }
    m_http503Watchdog->onOpenPhase503();
}

void VideoPlayerErrors::disarmHttp503Watchdog()
{
    if (m_http503Watchdog)
        m_http503Watchdog->disarm();
}

int VideoPlayerErrors::liveRetryLevel() const
{
    // Without a session the level is 0, the same as before any retry.
    return m_screen.liveSession() ? m_screen.liveSession()->fallbackLevel : 0;
}

// Marks the session as recovering and returns the level to try, already raised: 0 gives 1, then 1
// gives 2. Without a session it returns 1, the level a first retry would have.
int VideoPlayerErrors::beginLiveRetry()
{
    if (!m_screen.liveSession())
        return 1;
    m_screen.liveSession()->recovering = true;
    return ++m_screen.liveSession()->fallbackLevel;
}

QString VideoPlayerErrors::safePlaybackErrorMessage(const std::exception_ptr &error) const
{
    const QString text = describeError(error).text;
    if (!m_screen.environment().app)
        return displaySafeErrorText(text);
    // The namespace must be spelled out: inside the class the plain name finds this member, which
    // hides the free function of the same name.
    return zorvan::safePlaybackErrorMessage(*m_screen.environment().app->texts().current(), text);
}

} // namespace zorvan
