#pragma once

#include "app/utils/enum_traits.h"
#include "app/video_controls/playback_source_change.h"

namespace zorvan {

// How applying a subtitle the server has just downloaded ended.
ZORVAN_ENUM(SubtitleDownloadApplyOutcome, applied, busy, superseded, unavailable, failed, timedOut)

// `applied` and `unchanged` are both `applied`; the others keep their name.
constexpr SubtitleDownloadApplyOutcome subtitleDownloadApplyOutcomeFor(PlaybackSourceChangeOutcome outcome)
{
    switch (outcome) {
    case PlaybackSourceChangeOutcome::applied:
    case PlaybackSourceChangeOutcome::unchanged:
        return SubtitleDownloadApplyOutcome::applied;
    case PlaybackSourceChangeOutcome::busy:
        return SubtitleDownloadApplyOutcome::busy;
    case PlaybackSourceChangeOutcome::superseded:
        return SubtitleDownloadApplyOutcome::superseded;
    case PlaybackSourceChangeOutcome::unavailable:
        return SubtitleDownloadApplyOutcome::unavailable;
    case PlaybackSourceChangeOutcome::failed:
        break;
    }
    return SubtitleDownloadApplyOutcome::failed;
}

} // namespace zorvan
