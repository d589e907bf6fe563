#pragma once

#include "app/utils/notify_sections.h"
#include "app/widgets/controls/color_values.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The state of a D-pad colour picker (TvColorPicker.qml): hue (degrees),
// saturation and value (percent) as whole numbers, the opaque colour they make
// and a hex field of six digits. `initialColor` starts it: the channels come
// from the colour's HSV form, rounded, and the field shows their colour's hex.
// A channel set from its spinner replaces the field's text with the new hex and
// reports the colour; six hexadecimal digits typed into the field (a "#" and
// blanks around them ignored) set the channels from the typed colour and
// report exactly that colour, leaving the text as typed. Any other text of the
// field changes nothing. UI thread only.
class TvColorPickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor initialColor READ initialColor WRITE setInitialColor NOTIFY initialColorChanged)
    Q_PROPERTY(int hue READ hue WRITE setHue NOTIFY hueChanged)
    Q_PROPERTY(int saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor currentColor READ currentColor NOTIFY currentColorChanged)
    Q_PROPERTY(zorvan::TextEditingController *hexController READ hexController CONSTANT)

public:
    explicit TvColorPickerState(QObject *parent = nullptr);

    QColor initialColor() const { return m_initialColor; }
    void setInitialColor(const QColor &color);
    int hue() const { return m_channels.hue; }
    int saturation() const { return m_channels.saturation; }
    int value() const { return m_channels.value; }
    void setHue(int hue);
    void setSaturation(int saturation);
    void setValue(int value);
    HsvChannels channels() const { return m_channels; }
    QColor currentColor() const { return colorFromHsvChannels(m_channels); }
    // The current colour's six digits, without "#".
    QString currentHex() const { return colorHexDigits(currentColor()); }
    TextEditingController *hexController() { return &m_hexController; }

Q_SIGNALS:
    void initialColorChanged();
    // Each channel, and the colour they make, only when it moved.
    void hueChanged();
    void saturationChanged();
    void valueChanged();
    void currentColorChanged();
    // The colour after every change.
    void changed(const QColor &color);

private:
    void setChannel(int HsvChannels::*channel, int value);
    void writeHexField(const QString &text);
    void hexFieldChanged();

    QColor m_initialColor = QColor(Qt::white);
    HsvChannels m_channels;
    TextEditingController m_hexController;
    QVariantList hueSection() const { return {hue()}; }
    QVariantList saturationSection() const { return {saturation()}; }
    QVariantList valueSection() const { return {value()}; }
    QVariantList currentColorSection() const { return {currentColor()}; }
    NotifySections<TvColorPickerState> m_sections{
            *this,
            {{&TvColorPickerState::hueSection, &TvColorPickerState::hueChanged},
             {&TvColorPickerState::saturationSection, &TvColorPickerState::saturationChanged},
             {&TvColorPickerState::valueSection, &TvColorPickerState::valueChanged},
             {&TvColorPickerState::currentColorSection, &TvColorPickerState::currentColorChanged}}};
    QString m_lastHexText;
    bool m_writingHex = false;
};

} // namespace zorvan
