#include "app/widgets/artwork/catalog_source_logo.h"

#include "app/widgets/artwork/tinted_svg.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zorvan {

CatalogSourceMark::CatalogSourceMark(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CatalogSourceMark::setSourceId(const QString &sourceId)
{
    if (sourceId == m_sourceId)
        return;
    m_sourceId = sourceId;
    update();
    Q_EMIT sourceIdChanged();
}

void CatalogSourceMark::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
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
    for (const auto &asset : assets) {
        if (sourceId == QLatin1String(asset.id))
            return QStringLiteral(":/Zorvan/assets/") + QLatin1String(asset.file);
    }
    return {};
}

void CatalogSourceMark::paint(QPainter *painter)
{
    const QByteArray svg = tintedSvgAsset(assetPath(m_sourceId), m_color);
    if (svg.isEmpty())
        return;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return;
    renderer.render(painter, QRectF(0, 0, width(), height()));
}

} // namespace zorvan
