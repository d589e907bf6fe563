#include "app/services/plex_client/parts/metadata_edit.h"

namespace zorvan {

QueryParameters plexMetadataEditQuery(const PlexMetadataEdit &edit)
{
    QueryParameters query{{QStringLiteral("type"), edit.type}, {QStringLiteral("id"), edit.itemId}};
    const std::pair<const char *, const std::optional<QString> *> texts[] = {
            {"title", &edit.title},
            {"titleSort", &edit.titleSort},
            {"originalTitle", &edit.originalTitle},
            {"originallyAvailableAt", &edit.originallyAvailableAt},
            {"contentRating", &edit.contentRating},
            {"studio", &edit.studio},
            {"tagline", &edit.tagline},
            {"summary", &edit.summary},
    };
    for (const auto &[field, value] : texts) {
        if (!*value)
            continue;
        const QString name = QString::fromLatin1(field);
        query.append({name + QStringLiteral(".value"), **value});
        query.append({name + QStringLiteral(".locked"), QStringLiteral("1")});
    }
    for (const auto &[field, change] : edit.tagChanges) {
        for (qsizetype i = 0; i < change.current.size(); ++i)
            query.append({field + QStringLiteral("[%1].tag.tag").arg(i), change.current[i]});
        QByteArrayList removed;
        for (const QString &tag : change.original)
            if (!change.current.contains(tag))
                removed.append(encodeUriComponent(tag));
        if (!removed.isEmpty())
            query.append({field + QStringLiteral("[].tag.tag-"), QString::fromLatin1(removed.join(','))});
        query.append({field + QStringLiteral(".locked"), QStringLiteral("1")});
    }
    return query;
}

QString plexArtworkTarget(const QString &kind)
{
    return kind.endsWith(u's') ? kind.chopped(1) : kind;
}

} // namespace zorvan
