/*
 * Keeps the colour picker's choice as one HSV value and shows the dialog that edits it. Wheel,
 * slider and palette picks all end in pick, which stores the value and signals what moved.
 * showColorPickerDialog pushes the dialog, gives it the state and waits for the route's result; an
 * answer that is not a valid colour becomes the starting colour.
 */
#include "app/widgets/dialogs/color_picker_dialog.h"

#include "app/navigation/navigator.h"
#include "app/utils/async/shared_future.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zorvan {

ColorPickerDialogState::ColorPickerDialogState(QString title, const QColor &initialColor, QObject *parent)
    : QObject(parent), m_title(std::move(title)), m_initialColor(initialColor), m_hsv(hsvOf(initialColor))
{}

QList<QColor> ColorPickerDialogState::primaryColors()
{
    return {QColor(0xFF, 0xFF, 0xFF), QColor(0x00, 0x00, 0x00), QColor(0xFF, 0x00, 0x00),
            QColor(0xFF, 0x80, 0x00), QColor(0xFF, 0xFF, 0x00), QColor(0x00, 0xFF, 0x00),
            QColor(0x00, 0xFF, 0xFF), QColor(0x00, 0x00, 0xFF), QColor(0xFF, 0x00, 0xFF)};
}

QVariantList ColorPickerDialogState::primaries() const
{
    QVariantList list;
    for (const QColor &color : primaryColors())
        list.push_back(color);
    return list;
}

void ColorPickerDialogState::pick(const HsvColor &hsv)
{
    // The value and m_picked are stored before the first signal, so a handler reading currentColor
    // gets the new colour. colorChanged is sent even for equal values, because the first pick
    // switches currentColor from the starting colour to m_hsv.
    const HsvColor old = m_hsv;
    m_hsv = hsv;
    m_picked = true;
    if (m_hsv.hue != old.hue)
        Q_EMIT hueChanged();
    if (m_hsv.saturation != old.saturation)
        Q_EMIT saturationChanged();
    if (m_hsv.value != old.value)
        Q_EMIT valueChanged();
    Q_EMIT colorChanged();
}

void ColorPickerDialogState::pickOnWheel(qreal x, qreal y, qreal radius)
{
    // Written as a negation so that a NaN radius is turned away too.
    if (!(radius > 0))
        return;
    // y grows downwards, so it is negated: (0, -10) is straight up and gives 90 degrees, while (0,
    // 10) gives -90, which becomes 270 below.
    double hue = qRadiansToDegrees(std::atan2(-y, x));
    if (hue < 0)
        hue += 360.0;
    const double saturation = std::min(1.0, std::hypot(x, y) / radius);
    // The wheel shows the colours at the current brightness; a dark pick
    // keeps it, a black start brightens to full so the pick shows.
    const double value = m_hsv.value > 0 ? m_hsv.value : 1.0;
    pick({.hue = hue, .saturation = saturation, .value = value});
}

void ColorPickerDialogState::setValue(qreal value)
{
    HsvColor hsv = m_hsv;
    hsv.value = std::clamp<double>(value, 0.0, 1.0);
    pick(hsv);
}

void ColorPickerDialogState::choosePrimary(int index)
{
    const QList<QColor> colors = primaryColors();
    if (index < 0 || index >= colors.size())
        return;
    pick(hsvOf(colors.at(index)));
}

QCoro::Task<QColor> showColorPickerDialog(QQuickItem *context, ColorPickerRequest request)
{
    const QColor initial = request.initialColor;
    auto state = std::make_unique<ColorPickerDialogState>(std::move(request.title), initial);
    const QVariantMap properties{{QStringLiteral("picker"), QVariant::fromValue<QObject *>(state.get())}};
    Route *route = pushScopedDialog(context, widgetsFile(QStringLiteral("dialogs/ColorPickerDialog.qml")), properties);
    // Until here the unique_ptr frees the state if the push throws; from now on the dialog's item
    // owns it.
    state.release()->setParent(route->item());
    const SharedFuture<QVariant> result = route->result();
    const QVariant answer = co_await result;
    if (answer.typeId() == QMetaType::QColor) {
        const QColor picked = answer.value<QColor>();
        if (picked.isValid())
            co_return picked;
    }
    co_return initial;
}

} // namespace zorvan
