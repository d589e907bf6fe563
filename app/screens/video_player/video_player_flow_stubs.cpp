// Stand-ins for methods of the errors, display matching, episodes, queue,
// prompts, reload and source switch areas that the rest of the screen calls
// before those areas exist: each answers as the screen would without the
// feature (no neighbours, no prompt, nothing reloaded). A stand-in goes away
// when its area defines the method for real; the file goes when it is empty.

#include "app/screens/video_player/video_player_screen_state.h"


namespace zorvan {

// ===== errors =====
// The 503 watchdog is the live TV area's helper; until it exists an open the
// server keeps refusing is left to the player's own error.
void VideoPlayerScreenState::armHttp503Watchdog() {}
void VideoPlayerScreenState::disarmHttp503Watchdog() {}
// The live state's retry bookkeeping belongs to the live TV area.
int VideoPlayerScreenState::liveRetryLevel() const
{
    return 0;
}
int VideoPlayerScreenState::beginLiveRetry()
{
    return 1;
}

// ===== episodes, queue and prompts =====
// Whether a watch-together session is open is the watch together area's to answer.
bool VideoPlayerScreenState::watchTogetherSessionActive() const
{
    return false;
}

// ===== source switch =====
// The live TV area restarts its stream for a subtitle; until it does, none can be picked.
QCoro::Task<PlaybackSourceChangeOutcome> VideoPlayerScreenState::switchLiveSubtitle(PlaybackSourceSubtitleChoice)
{
    co_return PlaybackSourceChangeOutcome::unavailable;
}

} // namespace zorvan
