/*
 * Turns a backend's name into the resource path of its logo, and that path into SVG bytes tinted
 * with a colour. Names are compared exactly, in lower case.
 */
#include "app/widgets/media_parts/backend_badge.h"

#include "app/widgets/artwork/tinted_svg.h"

namespace zorvan {

BackendBadge::BackendBadge(QQuickItem *parent) : TintedSvgItem(parent) {}

void BackendBadge::setBackend(const QString &backend)
{
    // An equal name returns before the repaint and the signal, so writing the same value again
    // causes no work.
    if (backend == m_backend)
        return;
    m_backend = backend;
    update();
    Q_EMIT backendChanged();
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

} // namespace zorvan
