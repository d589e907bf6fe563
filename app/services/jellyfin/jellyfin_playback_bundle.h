#pragma once

#include "app/media/items/media_version.h"
#include "app/utils/json.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

// The source of one Jellyfin/Emby item chosen for playback, a download or an
// outside player, and the rules that pick a source from the server's lists.
namespace zorvan {

struct JellyfinPlaybackBundle
{
    QList<MediaVersion> versions;
    Json source; // the chosen "MediaSources" entry
    Json chapters = Json::array(); // the item's "Chapters", empty when not a list
    std::optional<QString> container;
    std::optional<QString> sourceId;
    int index = 0;
    Json trickplay; // the item's "Trickplay" as it came

    // The source id trimmed; none when absent or empty.
    std::optional<QString> pinnedSourceId() const;
};

// Trimmed, none when absent or empty.
std::optional<QString> normalizedJellyfinSourceId(const std::optional<QString> &id);

// The bundle of an item's raw record: the source whose "Id" equals the
// requested id exactly, else the one at `selectedIndex` (or the version
// matching `preferredSignature`), the first when that index is outside the
// list. None without a non-empty "MediaSources" list or when the chosen entry
// is not a map. A non-text "Container" or "Id" is a TypeError.
std::optional<JellyfinPlaybackBundle> jellyfinPlaybackBundleFromRaw(const Json &raw,
                                                                    const std::optional<QString> &requestedSourceId,
                                                                    int selectedIndex,
                                                                    const std::optional<QString> &preferredSignature);

// The negotiated source of a PlaybackInfo answer: without a requested id the
// first entry, else the first whose "Id" equals it ignoring case; none for
// an empty or missing list or no match. An entry that is not a map (or a
// first entry with a non-text "Id") is a FormatException.
template <JsonTree V>
std::optional<V> selectJellyfinNegotiatedMediaSource(const V &mediaSources, const std::optional<QString> &requestedId);

// The source a download takes from a PlaybackInfo answer: with a source id
// the first map whose "Id" equals it ignoring case, else the entry at the
// media index (the first when outside the list); none when that is not a map.
template <JsonTree V>
std::optional<V> selectJellyfinDownloadMediaSource(const V &mediaSources, const std::optional<QString> &sourceId,
                                                   int mediaIndex);

// Whether a failed negotiation may fall back to the static stream: not for a
// refused sign-in, a cancellation or HTTP 401/403; yes for anything else.
bool canUseJellyfinStaticStreamFallback(const std::exception_ptr &error);

} // namespace zorvan
