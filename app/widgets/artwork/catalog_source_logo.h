#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The mark of a catalogue source by its id ("plex", "trakt", "mal",
// "anilist", "simkl", "seerr", "mdblist"), drawn from its vector asset with
// the asset's current colour set to `color` and scaled to the item's box
// (CatalogSourceLogo.qml makes it a square). An unknown id draws nothing.
class CatalogSourceMark : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sourceId READ sourceId WRITE setSourceId NOTIFY sourceIdChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool hasMark READ hasMark NOTIFY sourceIdChanged)

public:
    explicit CatalogSourceMark(QQuickItem *parent = nullptr);

    QString sourceId() const { return m_sourceId; }
    void setSourceId(const QString &sourceId);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool hasMark() const { return !assetPath(m_sourceId).isEmpty(); }

    void paint(QPainter *painter) override;

    // The resource path of a source's asset; empty for an unknown id.
    static QString assetPath(const QString &sourceId);

Q_SIGNALS:
    void sourceIdChanged();
    void colorChanged();

private:
    QString m_sourceId;
    QColor m_color;
};

} // namespace zorvan
