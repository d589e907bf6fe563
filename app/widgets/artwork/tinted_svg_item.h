#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// A mark drawn from one of the program's vector assets with the asset's
// current colour set to `color`, scaled to the item's box. What to draw is
// the subclass's `currentAssetPath()`; an empty path draws nothing.
class TintedSvgItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit TintedSvgItem(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();

protected:
    virtual QString currentAssetPath() const = 0;

private:
    QColor m_color;
};

} // namespace zorvan
