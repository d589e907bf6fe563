#pragma once

#include "app/media/items/media_version.h"
#include "app/utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// The version a user chose for an item, remembered so that the next playback
// starts with the same version even after the server renumbered its versions.
struct MediaVersionPreference
{
    std::optional<QString> id; // null when the version had an empty id
    std::optional<QString> sig; // MediaVersion::signature
    int idx = 0; // position in the version list at the time
    std::optional<qint64> at; // when chosen, ms since the epoch

    static MediaVersionPreference forVersion(const MediaVersion &version, int position);
    // A bare integer is the older stored position; any other non-object gives
    // position 0. An "id", "sig" or "at" of the wrong type raises FormatError.
    static MediaVersionPreference fromJson(const Json &value);
    Json toJson() const;

    // The position to play in the item's current versions: by id, then by
    // signature, then the stored position when still in range; else nullopt.
    std::optional<int> resolveIndex(const QList<MediaVersion> &versions) const;
};

} // namespace zorvan
