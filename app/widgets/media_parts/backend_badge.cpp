#include "app/widgets/media_parts/backend_badge.h"

#include "app/widgets/artwork/tinted_svg.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zorvan {

BackendBadge::BackendBadge(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BackendBadge::setBackend(const QString &backend)
{
    if (backend == m_backend)
        return;
    m_backend = backend;
    update();
    Q_EMIT backendChanged();
}

void BackendBadge::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

QString BackendBadge::assetPath(const QString &backend)
{
    if (backend == QLatin1String("plex"))
        return QStringLiteral(":/Zorvan/assets/plex_chevron.svg");
    if (backend == QLatin1String("jellyfin"))
        return QStringLiteral(":/Zorvan/assets/jellyfin_icon.svg");
    if (backend == QLatin1String("emby"))
        return QStringLiteral(":/Zorvan/assets/emby_icon.svg");
    return {};
}

QByteArray BackendBadge::tintedSvg(const QString &backend, const QColor &tint)
{
    return tintedSvgAsset(assetPath(backend), tint);
}

void BackendBadge::paint(QPainter *painter)
{
    const QByteArray svg = tintedSvg(m_backend, m_color);
    if (svg.isEmpty())
        return;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return;
    renderer.render(painter, QRectF(0, 0, width(), height()));
}

} // namespace zorvan
