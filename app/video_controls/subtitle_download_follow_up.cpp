/*
 * Polls the server's playback data until a subtitle stream with an unknown id appears, then hands
 * that id to the controls' switch hook. Playback can change while the coroutine is suspended, so
 * the playing item is compared with the requested one after the sleep and after the fetch. An
 * error inside a poll is logged and polling goes on, while one from the setup or the switch ends
 * with `failed`.
 */
#include "app/video_controls/subtitle_download_follow_up.h"

#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/video_controls_log.h"

#include <QSet>

namespace zorvan {

namespace {

bool isDeliveredSeparately(const MediaSubtitleTrack &track)
{
    return track.external || track.usesExternalDelivery || (track.key && !track.key->isEmpty());
}

// Needs `mediaInfo` to be set, which the caller tests first. With several new streams the first in
// server order wins.
std::optional<int> firstNewSeparateStream(const PlexVideoPlaybackData &data, const QSet<int> &knownIds)
{
    for (const MediaSubtitleTrack &track : data.mediaInfo->subtitleTracks) {
        if (isDeliveredSeparately(track) && !knownIds.contains(track.id))
            return track.id;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<SubtitleDownloadApplyOutcome> applyDownloadedSubtitle(SubtitleDownloadFollowUpHooks hooks,
                                                                  QString ratingKey, QString serverId)
{
    if (!hooks.isMounted() || !hooks.playingItem().isPlex())
        co_return SubtitleDownloadApplyOutcome::unavailable;
    const MediaItem item = hooks.playingItem();
    if (item.serverId() != serverId || item.id() != ratingKey)
        co_return SubtitleDownloadApplyOutcome::superseded;

    const QString globalKey = item.globalKey();
    // Capturing by reference holds across suspensions because the hooks and both ids are by-value
    // parameters, kept in the coroutine's frame.
    const auto targetIsCurrent = [&] {
        if (!hooks.isMounted())
            return false;
        const MediaItem playing = hooks.playingItem();
        return playing.globalKey() == globalKey && playing.serverId() == serverId && playing.id() == ratingKey;
    };

    try {
        const PlaybackDataFetch fetch = hooks.playbackDataFor(serverId);
        // Taken once before the first poll, so a stream that turns up later still counts as new.
        QSet<int> knownIds;
        for (const MediaSubtitleTrack &track : hooks.knownSubtitleTracks())
            knownIds.insert(track.id);
        const qint64 deadline = appClock().steadyMs() + kSubtitleDownloadDeadlineMs;

        std::optional<int> found;
        // The deadline is tested before the sleep, not after it. With instant fetches, rounds
        // start at 0, 2, ... 14 s, so the eighth and last poll comes at about 16 s.
        while (hooks.isMounted() && appClock().steadyMs() < deadline) {
            co_await sleepFor(kSubtitleDownloadPollMs);
            if (!hooks.isMounted() || !targetIsCurrent())
                co_return SubtitleDownloadApplyOutcome::superseded;
            try {
                const PlexVideoPlaybackData data = co_await fetch(ratingKey);
                if (!targetIsCurrent())
                    co_return SubtitleDownloadApplyOutcome::superseded;
                if (!data.mediaInfo)
                    continue;
                found = firstNewSeparateStream(data, knownIds);
                if (found)
                    break;
            } catch (...) {
                appLogger(lcVideoControls())
                        .warning(QStringLiteral("Subtitle download poll iteration failed"),
                                 errorText(std::current_exception()));
                // A throwing fetch skips the check after it, so the item is compared here before
                // another round starts.
                if (!targetIsCurrent())
                    co_return SubtitleDownloadApplyOutcome::superseded;
            }
        }
        // Comes before the timeout test because an unmounting also ends the loop, and that must
        // give `superseded` rather than `timedOut`.
        if (!targetIsCurrent())
            co_return SubtitleDownloadApplyOutcome::superseded;
        if (!found)
            co_return SubtitleDownloadApplyOutcome::timedOut;

        const PlaybackSourceSubtitleChoice choice{.off = false, .streamId = found};
        const PlaybackSourceChangeOutcome outcome = co_await hooks.switchSubtitle(choice);
        co_return subtitleDownloadApplyOutcomeFor(outcome);
    } catch (...) {
        appLogger(lcVideoControls())
                .warning(QStringLiteral("Failed to refresh subtitles after download"),
                         errorText(std::current_exception()));
    }
    co_return SubtitleDownloadApplyOutcome::failed;
}

} // namespace zorvan
