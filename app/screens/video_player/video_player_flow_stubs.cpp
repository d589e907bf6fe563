// Stand-ins for methods of the errors, display matching, episodes, queue,
// prompts, reload and source switch areas that the rest of the screen calls
// before those areas exist: each answers as the screen would without the
// feature (no neighbours, no prompt, nothing reloaded). A stand-in goes away
// when its area defines the method for real; the file goes when it is empty.

#include "app/screens/video_player/video_player_screen_state.h"

namespace zorvan {

// ===== source switch =====
// The live TV area restarts its stream for a subtitle; until it does, none can be picked.
QCoro::Task<PlaybackSourceChangeOutcome> VideoPlayerScreenState::switchLiveSubtitle(PlaybackSourceSubtitleChoice)
{
    co_return PlaybackSourceChangeOutcome::unavailable;
}

} // namespace zorvan
