#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_stream.h"
#include "app/models/plex/plex_video_playback_data.h"
#include "app/services/playback/playback_subtitle_resolver.h"
#include "app/video_controls/playback_source_outcomes.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// The item's playback data as its Plex server lists it now.
using PlaybackDataFetch = std::function<QCoro::Task<PlexVideoPlaybackData>(QString ratingKey)>;

// What applying a subtitle the server has just downloaded needs of the controls.
struct SubtitleDownloadFollowUpHooks
{
    std::function<bool()> isMounted;
    std::function<MediaItem()> playingItem;
    // The server subtitle streams offered now; the downloaded one is not among them.
    std::function<QList<MediaSubtitleTrack>()> knownSubtitleTracks;
    // The server's playback data source; throws when the server has no client.
    std::function<PlaybackDataFetch(const QString &serverId)> playbackDataFor;
    std::function<QCoro::Task<PlaybackSourceChangeOutcome>(PlaybackSourceSubtitleChoice choice)> switchSubtitle;
};

inline constexpr qint64 kSubtitleDownloadPollMs = 2000;
inline constexpr qint64 kSubtitleDownloadDeadlineMs = 15000;

// Waits until the Plex server lists a new subtitle stream delivered apart from
// the video for the playing item (polling every 2 s for 15 s), then switches
// playback to it. Any change of item, server or an unmounting meanwhile ends
// with `superseded` and switches nothing.
QCoro::Task<SubtitleDownloadApplyOutcome> applyDownloadedSubtitle(SubtitleDownloadFollowUpHooks hooks,
                                                                  QString ratingKey, QString serverId);

} // namespace zorvan
