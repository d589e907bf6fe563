#pragma once

#include "app/widgets/artwork/tinted_svg_item.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The logo of a media backend ("plex", "jellyfin" or "emby"), drawn from its
// vector asset with the asset's current colour set to `color`, so a badge
// inside a button takes the button's text colour. An unknown backend draws
// nothing.
class BackendBadge : public TintedSvgItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString backend READ backend WRITE setBackend NOTIFY backendChanged)

public:
    explicit BackendBadge(QQuickItem *parent = nullptr);

    QString backend() const { return m_backend; }
    void setBackend(const QString &backend);

    // The asset of a backend ("qrc:/…svg" path), empty for an unknown one.
    static QString assetPath(const QString &backend);
    // The asset's SVG with every "currentColor" replaced by `tint`; empty
    // for an unknown backend.
    static QByteArray tintedSvg(const QString &backend, const QColor &tint);

Q_SIGNALS:
    void backendChanged();

protected:
    QString currentAssetPath() const override { return assetPath(m_backend); }

private:
    QString m_backend;
};

} // namespace zorvan
