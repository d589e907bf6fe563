#pragma once

#include "app/profiles/media_server_user_profile.h"
#include "app/utils/json/json_view.h"

namespace zorvan {

// The playback settings of a Jellyfin or Emby user record ("Configuration"):
// PlayDefaultAudioTrack (true when absent), AudioLanguagePreference and
// SubtitleLanguagePreference (none when absent or empty), SubtitleMode. A
// value of the wrong JSON type fails with TypeError.
struct JellyfinUserProfile
{
    template <JsonTree V>
    static MediaServerUserProfile fromUserDto(const V &dto);
};

} // namespace zorvan
