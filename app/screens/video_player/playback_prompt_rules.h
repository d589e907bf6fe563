#pragma once

#include "app/services/playback/playback_initialization_types.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/utils/enum_traits.h"

#include <optional>

namespace zorvan {

// What the end of an item leads to: the next item's prompt, one more load of
// the neighbours (their lookup failed), or leaving the player.
ZORVAN_ENUM(CompletionNavigationAction, presentNext, retryAdjacent, exit)

CompletionNavigationAction completionNavigationActionFor(bool hasNextItem, QueueNavigationStatus nextStatus);

// The prompt shown after a failed move to the next item: none, one counting
// down from 5, or one waiting for the user.
ZORVAN_ENUM(PlayNextRetryPresentation, none, countdown, manual)

struct PlayNextRetryInputs
{
    bool afterCompletion = false; // the move followed the end of the item
    bool hasNextItem = false;
    std::optional<PlaybackFailureReason> lastFailureReason;
    bool autoPlayNext = true; // "auto_play_next_episode"
    bool watchTogetherActive = false;
    int retryCount = 0; // counted retry prompts since the last successful open
};

// Only an unavailable server after the end of an item asks again; twice with
// a countdown, then by hand (also with auto-play off or in watch together).
PlayNextRetryPresentation playNextRetryPresentationFor(const PlayNextRetryInputs &inputs);

// The countdowns of the two prompts, in one-second ticks.
inline constexpr int kPlayNextCountdownSeconds = 5;
inline constexpr int kStillWatchingCountdownSeconds = 30;
inline constexpr int kPlayNextCountdownRetryLimit = 2;

} // namespace zorvan
