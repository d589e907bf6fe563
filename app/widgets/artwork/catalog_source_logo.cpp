/*
 * Maps a source id to a bundled SVG and signals when the id, or whether it has a mark, changes.
 */
#include "app/widgets/artwork/catalog_source_logo.h"

namespace zorvan {

CatalogSourceMark::CatalogSourceMark(QQuickItem *parent) : TintedSvgItem(parent) {}

void CatalogSourceMark::setSourceId(const QString &sourceId)
{
    if (sourceId == m_sourceId)
        return;
    // Read before the id changes, because hasMark() derives from it: "plex" to "trakt" emits just
    // sourceIdChanged, "plex" to an unknown id emits both signals.
    const bool hadMark = hasMark();
    m_sourceId = sourceId;
    update();
    Q_EMIT sourceIdChanged();
    if (hasMark() != hadMark)
        Q_EMIT hasMarkChanged();
}

QString CatalogSourceMark::assetPath(const QString &sourceId)
{
    static constexpr struct
    {
        const char *id;
        const char *file;
    } assets[] = {{"plex", "plex_chevron.svg"},    {"trakt", "trakt_circlemark.svg"}, {"mal", "mal_mark.svg"},
                  {"anilist", "anilist_mark.svg"}, {"simkl", "simkl_mark.svg"},       {"seerr", "seerr_mark.svg"},
                  {"mdblist", "mdblist_mark.svg"}};
    // The match is exact and case-sensitive, so "Plex" finds nothing.
    for (const auto &asset : assets) {
        if (sourceId == QLatin1String(asset.id))
            return QStringLiteral(":/Zorvan/assets/") + QLatin1String(asset.file);
    }
    return {};
}

} // namespace zorvan
