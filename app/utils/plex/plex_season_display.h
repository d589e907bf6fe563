#pragma once

#include "app/utils/json.h"

#include <QMap>
#include <QString>

namespace zorvan {

// Whether a Plex show's episodes are listed without the season level. The
// show's own `flattenSeasons` (from its raw map) decides when it is 1 or 0;
// then its `skipChildren`; then the library's `flattenSeasons` preference (1:
// always; 2: when there is a single season); a show without seasons always.
bool shouldShowPlexEpisodesDirectly(const QMap<QString, QString> &libraryPreferences, qsizetype seasonCount,
                                    const Json &showRaw);

} // namespace zorvan
