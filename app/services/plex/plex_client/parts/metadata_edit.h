#pragma once

#include "app/utils/http/url_utils.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace zorvan {

// The tags an edited item should have for one tag field, and those it had
// when the editor loaded it.
struct PlexTagChange
{
    QStringList current;
    QStringList original;
};

// One edit of an item's metadata. A text field left absent is not touched; an
// empty one is cleared. Tag changes go in the order given.
struct PlexMetadataEdit
{
    int type = 0; // 1 movie, 2 show, 3 season, 4 episode, else 0
    QString itemId;
    int librarySectionId = 0;
    std::optional<QString> title;
    std::optional<QString> titleSort;
    std::optional<QString> originalTitle;
    std::optional<QString> originallyAvailableAt;
    std::optional<QString> contentRating;
    std::optional<QString> studio;
    std::optional<QString> tagline;
    std::optional<QString> summary;
    QList<std::pair<QString, PlexTagChange>> tagChanges;
};

// The query of an edit: "type", "id", then "<field>.value" and
// "<field>.locked" = 1 for each text field given, then per tag field the
// numbered current tags, the removed ones as "<field>[].tag.tag-" (each
// encoded, joined by ","; the whole is encoded once more on the wire) and the
// field's lock.
QueryParameters plexMetadataEditQuery(const PlexMetadataEdit &edit);

// The path segment an artwork kind is written to: "posters" gives "poster".
QString plexArtworkTarget(const QString &kind);

} // namespace zorvan
