/*
 * Keeps a colour as HSV channels and as hex text, and carries an edit of one over to the other.
 * Channel setters rewrite the text, while typed text is parsed back into channels. Both report
 * through `changed`, whereas a new initial colour resets both without it.
 */
#include "app/widgets/controls/tv_color_picker.h"

#include <algorithm>

namespace zorvan {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

TvColorPickerState::TvColorPickerState(QObject *parent) : QObject(parent)
{
    m_channels = hsvChannelsOf(m_initialColor);
    // Written before the connection below, so the first fill never reaches hexFieldChanged.
    writeHexField(currentHex());
    connect(&m_hexController, &TextEditingController::valueChanged, this, &TvColorPickerState::hexFieldChanged);
    m_sections.remember();
}

void TvColorPickerState::setInitialColor(const QColor &color)
{
    if (color == m_initialColor)
        return;
    m_initialColor = color;
    m_channels = hsvChannelsOf(color);
    writeHexField(currentHex());
    Q_EMIT initialColorChanged();
    m_sections.notify();
}

void TvColorPickerState::setHue(int hue)
{
    setChannel(&HsvChannels::hue, hue);
}

void TvColorPickerState::setSaturation(int saturation)
{
    setChannel(&HsvChannels::saturation, saturation);
}

void TvColorPickerState::setValue(int value)
{
    setChannel(&HsvChannels::value, value);
}

void TvColorPickerState::setChannel(int HsvChannels::*channel, int value)
{
    if (m_channels.*channel == value)
        return;
    m_channels.*channel = value;
    m_sections.notify();
    writeHexField(currentHex());
    Q_EMIT changed(currentColor());
}

void TvColorPickerState::writeHexField(const QString &text)
{
    // The flag mutes hexFieldChanged while setText runs, since m_lastHexText still holds the old
    // text then.
    m_writingHex = true;
    m_hexController.setText(text);
    m_lastHexText = text;
    m_writingHex = false;
}

void TvColorPickerState::hexFieldChanged()
{
    // The picker's own writes and caret moves are no edits.
    if (m_writingHex || m_hexController.text() == m_lastHexText)
        return;
    m_lastHexText = m_hexController.text();
    const QString digits = QString(m_lastHexText).remove(u'#').trimmed();
    // Unfinished input such as `#FF80` leaves the channels and the field alone.
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return;
    // `#FF8000` becomes 0xFFFF8000, fully opaque.
    const QColor typed = QColor::fromRgb(QRgb(0xFF000000u | digits.toUInt(nullptr, 16)));
    const HsvChannels channels = hsvChannelsOf(typed);
    if (channels != m_channels) {
        m_channels = channels;
        m_sections.notify();
    }
    // Reports the typed colour itself, not one rebuilt from the channels, and does so even when
    // the channels stay equal.
    Q_EMIT changed(typed);
}

} // namespace zorvan
