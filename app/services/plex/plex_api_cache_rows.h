#pragma once

#include "app/database/sqlite_connection.h"

#include <QDateTime>
#include <QString>

// PlexApiCache's copy and deletions of an item's rows on a connection the
// caller holds, so that they join one of its transactions on the database
// worker. The same rows and rules as the cache's own operations.
namespace zorvan {

// copyPinnedMetadata: false when the source has no row; a row that is no JSON object fails.
bool copyPinnedPlexMetadataOn(db::Connection &c, const QString &targetScope, const QString &ratingKey,
                              const QString &sourceScope, bool stripProfileState, const QDateTime &now);
// deleteForItem: the item's metadata and children rows under the scope.
void deletePlexItemRowsOn(db::Connection &c, const QString &scope, const QString &ratingKey);
// deleteAllProfileRowsForItem: under every Plex profile scope of the server that has it pinned.
void deleteAllPlexProfileRowsForItemOn(db::Connection &c, const QString &serverId, const QString &ratingKey);

} // namespace zorvan
