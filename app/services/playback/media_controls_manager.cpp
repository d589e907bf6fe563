/*
 * Publishes the player's metadata, playback state, enabled controls and queue through the keelson
 * facade, and routes control events coming back to the player's callbacks. Enabled controls and
 * queue are compared with what was last sent successfully, so unchanged values cost no call;
 * clearing forgets that record and the next update sends everything again. Playback state instead
 * passes through a throttle unless the caller forces it. Errors from the facade calls are logged
 * and not passed on, so a failing media control does not interrupt playback code.
 */
#include "app/services/playback/media_controls_manager.h"

#include "app/media/media_server_client.h"
#include "app/services/platform/platform_bridges_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/async/throttle.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

using keelson::MediaControl;

AppLogger mediaControlsManagerLog()
{
    return appLogger(lcMediaControls());
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool presentMediaControlsManager(const std::optional<QString> &text)
{
    // Empty text counts as missing, which keeps blank parts and stray separators out of the artist
    // line.
    return text && !text->isEmpty();
}

} // namespace

MediaControlsManager::MediaControlsManager(keelson::Keelson keelson)
    : m_keelson(std::move(keelson)), m_throttledUpdate(std::make_unique<Throttle>(kPlaybackStateThrottleMs))
{}

// Defaulted here, where throttle.h is included, because destroying the unique_ptr needs the
// complete Throttle type.
MediaControlsManager::~MediaControlsManager() = default;

// Chooses the second line shown under the title by media kind; missing data gives an empty string,
// not a placeholder.
QString MediaControlsManager::buildArtist(const MediaItem &item)
{
    switch (item.kind()) {
    case MediaKind::track:
        return item.trackArtistTitle().value_or(QString());
    case MediaKind::episode: {
        QStringList parts;
        if (presentMediaControlsManager(item.grandparentTitle()))
            parts << *item.grandparentTitle();
        // Both numbers must be present, otherwise the parent title stands in. "Show" with parent
        // index 2 and index 5 gives "Show • S2 E5"; without the index and with parent title
        // "Season 2" it gives "Show • Season 2". The test is for presence, so a season 0 still
        // counts.
        if (item.parentIndex() && item.index())
            parts << QStringLiteral("S%1 E%2").arg(*item.parentIndex()).arg(*item.index());
        else if (presentMediaControlsManager(item.parentTitle()))
            parts << *item.parentTitle();
        return parts.join(QStringLiteral(" • "));
    }
    case MediaKind::movie:
        return item.year() ? QString::number(*item.year()) : QString();
    default:
        return QString();
    }
}

// The item is taken by value because it has to survive in the coroutine. The client is a plain
// pointer and is used only ahead of the first wait.
QCoro::Task<void> MediaControlsManager::updateMetadata(const MediaServerClient *client,
                                                       std::optional<Duration> duration, MediaItem item)
{
    std::optional<QString> artworkUrl;
    if (client && presentMediaControlsManager(item.thumbPath())) {
        try {
            artworkUrl = client->thumbnailUrl(*item.thumbPath());
            mediaControlsManagerLog().debug(QStringLiteral("Artwork URL for media controls: ") + *artworkUrl);
        } catch (...) {
            // Artwork is optional: if its URL cannot be built, the metadata is still sent without
            // it.
            artworkUrl.reset();
            mediaControlsManagerLog().warning(QStringLiteral("Failed to build artwork URL"),
                                              errorText(std::current_exception()));
        }
    }
    keelson::MediaMetadata metadata{
            .title = item.title().value_or(QString()),
            .artist = buildArtist(item),
            .album = item.kind() == MediaKind::track ? item.albumTitle() : std::nullopt,
            .duration = duration,
            .artworkUrl = artworkUrl,
    };
    // Copied before the metadata is moved into the call, since the log line afterwards still needs
    // it.
    const QString title = metadata.title;
    try {
        co_await m_keelson.setMetadata(std::move(metadata));
        mediaControlsManagerLog().debug(QStringLiteral("Updated media controls metadata: ") + title);
    } catch (...) {
        mediaControlsManagerLog().warning(QStringLiteral("Failed to update media controls metadata"),
                                          errorText(std::current_exception()));
    }
}

// Takes the facade and the parameters by value, so a detached run does not depend on the manager
// or on the call that started it. It handles its own errors, which serves both the awaited and the
// detached use.
QCoro::Task<void> MediaControlsManager::doUpdatePlaybackState(keelson::Keelson keelson, PlaybackStateParams params)
{
    const keelson::MediaPlaybackState state{
            .state = params.isPlaying ? keelson::PlaybackState::playing : keelson::PlaybackState::paused,
            .position = params.position,
            .speed = params.speed,
    };
    try {
        co_await keelson.setPlaybackState(state);
    } catch (...) {
        mediaControlsManagerLog().warning(QStringLiteral("Failed to update media controls playback state"),
                                          errorText(std::current_exception()));
    }
}

QCoro::Task<void> MediaControlsManager::updatePlaybackState(bool isPlaying, Duration position, double speed, bool force)
{
    const PlaybackStateParams params{.isPlaying = isPlaying, .position = position, .speed = speed};
    if (force) {
        // A held-back update carries an older state; left pending, it could go out after this one
        // and overwrite it.
        m_throttledUpdate->cancel();
        co_await doUpdatePlaybackState(m_keelson, params);
        co_return;
    }
    // The action may fire from the throttle's timer after this call has
    // returned: it holds its own handle of the facade.
    auto send = [keelson = m_keelson, params] {
        // Detached because the throttle's action is a plain function and nobody is left to await
        // the send.
        runDetached(doUpdatePlaybackState(keelson, params), QStringLiteral("Media controls playback state"));
    };
    // On this path the task completes without waiting for the send, so its completion does not
    // mean that the state has been delivered. Callers that need that must use force.
    m_throttledUpdate->run(send);
}

QCoro::Task<void> MediaControlsManager::setControlsEnabled(ControlsEnabled controls)
{
    // The order must follow the Group enumerators, because wanted and m_sent are both indexed by
    // group.
    const std::array<bool, groupCount> wanted{controls.canPlayPause, controls.canGoPrevious, controls.canGoNext,
                                              controls.canSeek,      controls.canSkip,       controls.canSetSpeed};
    QList<MediaControl> enable;
    QList<MediaControl> disable;
    const auto sort = [&](Group group, std::initializer_list<MediaControl> members) {
        // An unset entry in m_sent equals neither true nor false, so the first call after
        // construction or a clear sends each group. With only canSeek true, that call enables seek
        // and stop and disables play, pause, previous, next, both skips and speed.
        if (m_sent[group] == wanted[group])
            return;
        for (MediaControl control : members)
            (wanted[group] ? enable : disable).append(control);
    };
    sort(playPause, {MediaControl::play, MediaControl::pause});
    sort(previous, {MediaControl::previous});
    sort(next, {MediaControl::next});
    sort(seek, {MediaControl::seek});
    // Stop has no flag of its own: it is enabled with the first successful update and stays so
    // until the controls are cleared.
    if (!m_stopEnabled)
        enable.append(MediaControl::stop);
    sort(skip, {MediaControl::skipForward, MediaControl::skipBackward});
    sort(speed, {MediaControl::changeSpeed});
    // Repeating the same flags ends here without a call to the facade.
    if (enable.isEmpty() && disable.isEmpty())
        co_return;

    try {
        if (!enable.isEmpty())
            co_await m_keelson.enableControls(enable);
        if (!disable.isEmpty())
            co_await m_keelson.disableControls(disable);
    } catch (...) {
        mediaControlsManagerLog().warning(QStringLiteral("Failed to set media controls enabled state"),
                                          errorText(std::current_exception()));
        co_return;
    }
    // Recorded only after both calls have succeeded. If disabling fails after enabling went
    // through, nothing is recorded and the next call sends both lists again.
    for (int group = 0; group < groupCount; ++group)
        m_sent[group] = wanted[group];
    m_stopEnabled = true;
    mediaControlsManagerLog().debug(
            QStringLiteral("Media controls updated - Play/Pause: %1, Previous: %2, Next: %3, Seek: %4, "
                           "Stop: true, Skip: %5, Speed: %6")
                    .arg(flagText(controls.canPlayPause), flagText(controls.canGoPrevious),
                         flagText(controls.canGoNext), flagText(controls.canSeek), flagText(controls.canSkip),
                         flagText(controls.canSetSpeed)));
}

QCoro::Task<void> MediaControlsManager::setBackgroundMode(bool enabled)
{
    try {
        // The mode is not remembered, so repeated calls with the same value are passed on each
        // time.
        co_await m_keelson.setBackgroundMode(enabled);
        mediaControlsManagerLog().debug(QStringLiteral("Media controls background mode: ") + flagText(enabled));
    } catch (...) {
        mediaControlsManagerLog().warning(QStringLiteral("Failed to set media controls background mode"),
                                          errorText(std::current_exception()));
    }
}

QCoro::Task<void> MediaControlsManager::updateQueueInfo(keelson::MediaQueueInfo info)
{
    // Compared with the last queue that was accepted; before any was sent the record is unset and
    // matches nothing.
    if (m_sentQueue == info)
        co_return;
    try {
        co_await m_keelson.setQueueInfo(info);
        // Assigned after the wait so that a failed send is tried again when the same queue comes
        // next.
        m_sentQueue = info;
    } catch (...) {
        mediaControlsManagerLog().warning(QStringLiteral("Failed to set media controls queue info"),
                                          errorText(std::current_exception()));
    }
}

QCoro::Task<void> MediaControlsManager::clear()
{
    try {
        co_await m_keelson.clear();
    } catch (...) {
        mediaControlsManagerLog().warning(QStringLiteral("Failed to clear media controls"),
                                          errorText(std::current_exception()));
        // The record is kept on failure, as the controls may still show what was sent before.
        co_return;
    }
    // A pending playback state would otherwise reach the controls after they were cleared.
    m_throttledUpdate->cancel();
    // Without this reset, a later update with the same flags would look unchanged and leave the
    // cleared controls without them.
    m_sent.fill(std::nullopt);
    m_stopEnabled = false;
    m_sentQueue.reset();
    mediaControlsManagerLog().debug(QStringLiteral("Media controls cleared"));
}

void MediaControlsManager::dispose()
{
    // Drops only the pending playback state; removing what is already shown takes a call to
    // clear().
    m_throttledUpdate->cancel();
}

// The result tells whether the event type is known, not whether anything ran: an event refused by
// its gate or lacking a callback still returns true.
bool MediaControlRouter::route(const keelson::MediaControlEvent &event) const
{
    using namespace keelson;
    const Callbacks &c = m_callbacks;
    // A gate that is not set permits the event.
    const auto allowed = [](const std::function<bool()> &gate) { return !gate || gate(); };
    const auto call = [](const auto &callback, auto &&...args) {
        if (callback)
            callback(std::forward<decltype(args)>(args)...);
    };

    if (event.as<PlayEvent>()) {
        if (allowed(c.canControlPlayback))
            call(c.onPlay);
    } else if (event.as<PauseEvent>()) {
        if (allowed(c.canControlPlayback))
            call(c.onPause);
    } else if (event.as<TogglePlayPauseEvent>()) {
        if (allowed(c.canControlPlayback))
            call(c.onTogglePlayPause);
    } else if (event.as<StopEvent>()) {
        // Stop passes no gate, so it reaches the player even while playback control is refused.
        call(c.onStop);
    } else if (event.as<NextTrackEvent>()) {
        // Track changes have their own gate, so they can be blocked while play, pause and seek
        // stay available, or the other way round.
        if (allowed(c.canNavigateTracks))
            call(c.onNext);
    } else if (event.as<PreviousTrackEvent>()) {
        if (allowed(c.canNavigateTracks))
            call(c.onPrevious);
    } else if (const auto *seek = event.as<SeekEvent>()) {
        // Events with a payload hand it on as received; range checks are left to the callback.
        if (allowed(c.canControlPlayback))
            call(c.onSeek, seek->position);
    } else if (const auto *skip = event.as<SkipForwardEvent>()) {
        if (allowed(c.canControlPlayback))
            call(c.onSkipForward, skip->interval);
    } else if (const auto *back = event.as<SkipBackwardEvent>()) {
        if (allowed(c.canControlPlayback))
            call(c.onSkipBackward, back->interval);
    } else if (const auto *speed = event.as<SetSpeedEvent>()) {
        if (allowed(c.canControlPlayback))
            call(c.onSetSpeed, speed->speed);
    } else if (const auto *shuffle = event.as<SetShuffleEvent>()) {
        if (allowed(c.canControlPlayback))
            call(c.onSetShuffle, shuffle->shuffle);
    } else if (const auto *repeat = event.as<SetRepeatEvent>()) {
        if (allowed(c.canControlPlayback))
            call(c.onSetRepeat, repeat->repeat);
    } else if (const auto *volume = event.as<SetVolumeEvent>()) {
        if (allowed(c.canControlPlayback))
            call(c.onSetVolume, volume->volume);
    } else {
        // A new event type needs its own branch above, or it ends up here as unhandled.
        return false;
    }
    return true;
}

} // namespace zorvan
