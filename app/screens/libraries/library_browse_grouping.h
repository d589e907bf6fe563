#pragma once

#include "app/media/items/media_hub.h"

#include <QString>
#include <QStringList>

namespace zorvan {

namespace i18n {
class Translations;
}

// The groupings a library's browse tab lists its content by, stored and
// compared as these names: "all", "movies", "shows", "seasons", "episodes",
// "artists", "albums", "tracks", "folders".

// Offered for the library, in order; "folders" only when available and the
// library is not shared.
QStringList libraryBrowseGroupingOptions(const MediaLibrary &library, bool foldersAvailable);
QString defaultLibraryBrowseGrouping(const MediaLibrary &library, bool foldersAvailable);
// The grouping when offered, else the default when offered, else the first offered.
QString normalizeLibraryBrowseGrouping(const MediaLibrary &library, const QString &grouping, bool foldersAvailable);

// The Plex type id sent as "type" ("1" movies ... "10" tracks); "" for "all",
// "folders" and any other text.
QString libraryGroupingTypeId(const QString &grouping);
// The label shown; "All" for any text that is no other grouping.
QString libraryGroupingLabel(const i18n::Translations &texts, const QString &grouping);
// The library type sort options are asked for: "album" and "track" for those
// groupings, else the name of the library's kind.
QString librarySortOptionsType(const MediaLibrary &library, const QString &grouping);

} // namespace zorvan
