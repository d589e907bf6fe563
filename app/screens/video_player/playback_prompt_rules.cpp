/*
 * Decides, from its arguments alone, what follows the end of an item and which retry prompt
 * appears.
 */
#include "app/screens/video_player/playback_prompt_rules.h"

namespace zorvan {

CompletionNavigationAction completionNavigationActionFor(bool hasNextItem, QueueNavigationStatus nextStatus)
{
    // A known next item wins even if the last lookup failed.
    if (hasNextItem)
        return CompletionNavigationAction::presentNext;
    if (nextStatus == QueueNavigationStatus::failed)
        return CompletionNavigationAction::retryAdjacent;
    return CompletionNavigationAction::exit;
}

PlayNextRetryPresentation playNextRetryPresentationFor(const PlayNextRetryInputs &inputs)
{
    if (!inputs.afterCompletion || !inputs.hasNextItem
        || inputs.lastFailureReason != PlaybackFailureReason::serverUnavailable)
        return PlayNextRetryPresentation::none;
    // Retry counts 0 and 1 give a countdown; from 2 on the prompt waits.
    if (inputs.autoPlayNext && !inputs.watchTogetherActive && inputs.retryCount < kPlayNextCountdownRetryLimit)
        return PlayNextRetryPresentation::countdown;
    return PlayNextRetryPresentation::manual;
}

} // namespace zorvan
