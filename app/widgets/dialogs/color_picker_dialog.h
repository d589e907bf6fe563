#pragma once

#include "app/widgets/controls/color_values.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace zorvan {

// The state of the pointer colour picker (ColorPickerDialog.qml): a row of
// primary colours, an HSV wheel (hue around it, saturation outwards) and a
// brightness slider, from the starting colour. Until the user picks something
// the answer is the starting colour itself, so opening and confirming changes
// nothing; Cancel and a dismissal answer it too.
class ColorPickerDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showColorPickerDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QColor initialColor READ initialColor CONSTANT)
    Q_PROPERTY(QVariantList primaries READ primaries CONSTANT)
    Q_PROPERTY(qreal hue READ hue NOTIFY hueChanged)
    Q_PROPERTY(qreal saturation READ saturation NOTIFY saturationChanged)
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
    Q_PROPERTY(QColor currentColor READ currentColor NOTIFY colorChanged)

public:
    ColorPickerDialogState(QString title, const QColor &initialColor, QObject *parent = nullptr);

    // The palette's colours, in their order.
    static QList<QColor> primaryColors();

    QString title() const { return m_title; }
    QColor initialColor() const { return m_initialColor; }
    QVariantList primaries() const;
    qreal hue() const { return m_hsv.hue; }
    qreal saturation() const { return m_hsv.saturation; }
    qreal value() const { return m_hsv.value; }
    // What the dialog shows and answers.
    QColor currentColor() const { return m_picked ? colorFromHsv(m_hsv) : m_initialColor; }

    // A point of the wheel of `radius`, relative to its centre (y down): the
    // hue is its angle counter-clockwise from the right, the saturation its
    // distance from the centre (1 at the rim and beyond).
    Q_INVOKABLE void pickOnWheel(qreal x, qreal y, qreal radius);
    // The brightness, 0 to 1.
    Q_INVOKABLE void setValue(qreal value);
    Q_INVOKABLE void choosePrimary(int index);

Q_SIGNALS:
    // Every pick; the parts of the colour only when they moved.
    void colorChanged();
    void hueChanged();
    void saturationChanged();
    void valueChanged();

private:
    void pick(const HsvColor &hsv);

    QString m_title;
    QColor m_initialColor;
    HsvColor m_hsv;
    bool m_picked = false;
};

struct ColorPickerRequest
{
    QString title;
    QColor initialColor;
};

// Shows the colour picker on the navigator nearest `context`: the colour the
// user confirmed, or the starting colour when the dialog was cancelled or
// dismissed.
QCoro::Task<QColor> showColorPickerDialog(QQuickItem *context, ColorPickerRequest request);

} // namespace zorvan
