#pragma once

#include "app/widgets/artwork/tinted_svg_item.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The mark of a catalogue source by its id ("plex", "trakt", "mal",
// "anilist", "simkl", "seerr", "mdblist"), drawn from its vector asset with
// the asset's current colour set to `color` and scaled to the item's box
// (CatalogSourceLogo.qml makes it a square). An unknown id draws nothing.
class CatalogSourceMark : public TintedSvgItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sourceId READ sourceId WRITE setSourceId NOTIFY sourceIdChanged)
    Q_PROPERTY(bool hasMark READ hasMark NOTIFY hasMarkChanged)

public:
    explicit CatalogSourceMark(QQuickItem *parent = nullptr);

    QString sourceId() const { return m_sourceId; }
    void setSourceId(const QString &sourceId);
    bool hasMark() const { return !assetPath(m_sourceId).isEmpty(); }

    // The resource path of a source's asset; empty for an unknown id.
    static QString assetPath(const QString &sourceId);

Q_SIGNALS:
    void sourceIdChanged();
    void hasMarkChanged();

protected:
    QString currentAssetPath() const override { return assetPath(m_sourceId); }

private:
    QString m_sourceId;
};

} // namespace zorvan
