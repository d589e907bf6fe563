#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_version.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;

// What deleting an item from its server would remove: exactly one file of its
// own (exclusive), several files or files other episodes share (broad), or an
// answer that could not be established (unverified).
ZORVAN_ENUM(DeleteImpactScope, exclusive, broad, unverified)
// Why the files could not be established: a request failed, timed out, found
// nothing or was cancelled (probeFailed), or the server gave no file path for
// every part (noFileInfo).
ZORVAN_ENUM(DeleteImpactUnverifiedReason, probeFailed, noFileInfo)

// The verdict of the delete impact probe; immutable.
struct DeleteImpact
{
    DeleteImpactScope scope = DeleteImpactScope::unverified;
    // The path of every part of every version of the item; empty when unverified.
    QSet<QString> files;
    // Other episodes of the season whose files overlap `files`, in the order the
    // server lists the season; empty when none or unverified.
    QList<MediaItem> sharedItems;
    // Present only for an unverified verdict.
    std::optional<DeleteImpactUnverifiedReason> unverifiedReason;

    // Unverified with probeFailed and nothing else: the answer on a time-out,
    // a cancelled probe and a probe that raised.
    static DeleteImpact fallback();
};

// The set of part file paths of `versions`; none when a part has no path or
// there is no part at all. Two parts naming one file count once.
std::optional<QSet<QString>> completePartFiles(const QList<MediaVersion> &versions);

// Which files deleting `item` (a movie or an episode) removes and which other
// episodes of its season share them, asked of `client`, the client of the
// item's server. Takes at most 10 s on the app clock and never fails: errors,
// a time-out and an unknown item give the fallback verdict. Siblings are
// probed one after another.
QCoro::Task<DeleteImpact> resolveDeleteImpact(std::shared_ptr<MediaServerClient> client, MediaItem item);

} // namespace zorvan
